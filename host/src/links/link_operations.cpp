/*
 * Registers two operations that open an address through the launcher, each behind its own scope
 * check. A refused address is rejected at once, while an allowed one is answered from the
 * launcher's callback. The handlers keep a reference to the launcher, so it must outlive them.
 */
#include "links/link_operations.h"

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "links/url_launcher.h"
#include "links/url_scope.h"

namespace ritmora {
namespace {

// url is taken by value because the launch may end after the handler's arguments are gone. The
// captured copy of reply keeps the call open until the callback answers it.
void launchAndReply(UrlLauncher& launcher, std::string url, Reply reply) {
    launcher.launch(std::move(url), [reply](std::optional<std::string> error) {
        if (error)
            reply.reject(*error);
        else
            reply.resolve();
    });
}

}  // namespace

void registerLinkOperations(Dispatcher& dispatcher, UrlLauncher& launcher) {
    dispatcher.addOperation("linkOpen", [&launcher](const Json& args, const CallerInfo&, Reply reply) {
        const std::string& url = requireString(args, "url", "linkOpen");
        // Only the presence of a program counts, not its name: with one given, the scope check
        // refuses every URL.
        const bool programGiven = optionalString(args, "program", "linkOpen").has_value();
        if (!linkScopeAllows(url, programGiven)) return reply.reject("Not allowed to open url " + url);
        launchAndReply(launcher, url, reply);
    });
    dispatcher.addOperation("shellOpen", [&launcher](const Json& args, const CallerInfo&, Reply reply) {
        const std::string& path = requireString(args, "path", "shellOpen");
        // The launcher only knows the default application, so a named program cannot be honoured.
        if (optionalString(args, "program", "shellOpen"))
            return reply.reject("Not allowed to open path " + path + " with a named program");
        if (!shellScopeAllows(path)) return reply.reject("Not allowed to open path " + path);
        launchAndReply(launcher, path, reply);
    });
}

}  // namespace ritmora
