#include "notifications/notification_operations.h"

#include <exception>
#include <memory>
#include <string>

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "notifications/notifier.h"
#include "util/log.h"
#include "util/worker_pool.h"

namespace ritmora {

void registerNotificationOperations(Dispatcher& dispatcher, Notifier& notifier) {
    // The desktop asks nobody for permission, so the answers are fixed.
    dispatcher.addOperation("notificationPermissionQuery", fixedAnswer(true));
    for (const char* name :
         {"notificationPermissionRequest", "notificationPermissionState", "notificationCheckPermissions"})
        dispatcher.addOperation(name, fixedAnswer("granted"));
    // Notices are fire-and-forget here: none is scheduled, kept or put in a channel.
    for (const char* name : {"notificationPending", "notificationActive", "notificationListChannels"})
        dispatcher.addOperation(name, fixedAnswer(Json::array()));

    // A thread of its own, so a slow notification daemon never holds up asset or store work;
    // owned by the operations, so it lives as long as the dispatcher can reach it.
    auto delivery = std::make_shared<WorkerPool>(1);
    for (const char* name : {"notificationShow", "notificationNotify"}) {
        dispatcher.addOperation(name, [delivery, &notifier, name](const Json& args, const CallerInfo&, Reply reply) {
            const Json& options = requireObject(args, "options", name);
            Notice notice{.title = requireString(options, "title", name),
                          .body = optionalString(options, "body", name).value_or("")};
            delivery->post([&notifier, notice = std::move(notice)] {
                // The page never hears about a refused notice, so the log is the only trace.
                try {
                    notifier.deliver(notice);
                } catch (const std::exception& e) {
                    logDebug(std::string("notice not delivered: ") + e.what());
                }
            });
            reply.resolve();
        });
    }
}

}  // namespace ritmora
