#include "notifications/notification_operations.h"

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "notifications/notice_delivery.h"

namespace ritmora {

void registerNotificationOperations(Dispatcher& dispatcher, NoticeDelivery& delivery) {
    // The desktop asks nobody for permission, so the answers are fixed.
    dispatcher.addOperation("notificationPermissionQuery", fixedAnswer(true));
    for (const char* name :
         {"notificationPermissionRequest", "notificationPermissionState", "notificationCheckPermissions"})
        dispatcher.addOperation(name, fixedAnswer("granted"));
    // Notices are fire-and-forget here: none is scheduled, kept or put in a channel.
    for (const char* name : {"notificationPending", "notificationActive", "notificationListChannels"})
        dispatcher.addOperation(name, fixedAnswer(Json::array()));

    for (const char* name : {"notificationShow", "notificationNotify"}) {
        dispatcher.addOperation(name, [&delivery, name](const Json& args, const CallerInfo&, Reply reply) {
            const Json& options = requireObject(args, "options", name);
            delivery.post({.title = requireString(options, "title", name),
                           .body = optionalString(options, "body", name).value_or("")});
            reply.resolve();
        });
    }
}

}  // namespace ritmora
