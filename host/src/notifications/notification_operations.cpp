#include "notifications/notification_operations.h"

#include <memory>

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "notifications/notice_delivery.h"

namespace ritmora {

void registerNotificationOperations(Dispatcher& dispatcher, Notifier& notifier) {
    // The desktop asks nobody for permission, so the answers are fixed.
    dispatcher.addOperation("notificationPermissionQuery", fixedAnswer(true));
    for (const char* name : {"notificationPermissionRequest", "notificationPermissionState",
                             "notificationCheckPermissions"})
        dispatcher.addOperation(name, fixedAnswer("granted"));
    // Notices are fire-and-forget here: none is scheduled, kept or put in a channel.
    for (const char* name : {"notificationPending", "notificationActive", "notificationListChannels"})
        dispatcher.addOperation(name, fixedAnswer(Json::array()));

    // Owned by the operations, so the thread lives as long as the dispatcher can reach it.
    auto delivery = std::make_shared<NoticeDelivery>(notifier);
    for (const char* name : {"notificationShow", "notificationNotify"}) {
        dispatcher.addOperation(name, [delivery, name](const Json& args, const CallerInfo&, Reply reply) {
            const Json& options = requireObject(args, "options", name);
            Notice notice{.title = requireString(options, "title", name),
                          .body = optionalString(options, "body", name).value_or("")};
            delivery->enqueue(std::move(notice));
            reply.resolve();
        });
    }
}

}  // namespace ritmora
