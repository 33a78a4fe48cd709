// Arbitrary message text from callers of every kind: each message gets exactly one answer,
// an operation runs only for a caller the grant table admits, and every answer can be sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/access_rights.h"
#include "bridge/dispatcher.h"
#include "program/greet.h"

namespace {

using ritmora::AccessRights;
using ritmora::CallerInfo;
using ritmora::Dispatcher;
using ritmora::Json;
using ritmora::Reply;

constexpr std::string_view kRunKey = "k";

// Who sent it: the first byte picks the page kind and the window and view labels.
CallerInfo callerFrom(std::uint8_t selector) {
    static const char* const kLabels[] = {"main", "other", "", "main*"};
    return {.isLocalPage = (selector & 1) != 0,
            .windowLabel = kLabels[(selector >> 1) & 3],
            .webviewLabel = kLabels[(selector >> 3) & 3]};
}

struct Harness {
    Harness() : dispatcher(ritmora::resolvedAccessRights(), std::string(kRunKey)) {
        ritmora::registerProgramCommands(dispatcher);
        dispatcher.addProgramCommand("echo",
                                     [](const Json& args, const CallerInfo&, Reply reply) { reply.resolve(args); });
        // Every service operation, granted or not, answers at once and notes that it ran.
        const AccessRights& rights = ritmora::resolvedAccessRights();
        for (const auto& names : {rights.grantedOperations(), rights.refusedOperations()}) {
            for (const auto& name : names) {
                dispatcher.addOperation(name, [this, name](const Json&, const CallerInfo& caller, Reply reply) {
                    if (!ritmora::resolvedAccessRights().admits(name, caller)) std::abort();
                    ++ran;
                    reply.resolve();
                });
            }
        }
    }
    Dispatcher dispatcher;
    int ran = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    const CallerInfo caller = callerFrom(data[0]);
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);

    int answers = 0;
    harness.dispatcher.dispatch(message, caller, Reply([&answers](bool, const std::string&) { ++answers; }));
    if (answers != 1) std::abort();
    return 0;
}
