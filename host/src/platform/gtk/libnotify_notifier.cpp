#include "platform/gtk/libnotify_notifier.h"

#include <gio/gdesktopappinfo.h>
#include <libnotify/notify.h>

#include "platform/gtk/gobject_ptr.h"
#include "util/log.h"

namespace ritmora::gtk {
namespace {

// Notification servers look the sender up by its desktop entry; naming one that is not
// installed would attribute the notice to nothing.
std::string installedDesktopEntry(const std::string& identifier) {
    const auto info = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new((identifier + ".desktop").c_str()));
    return info ? identifier : std::string();
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string appName, std::string identifier)
    : desktopEntry_(installedDesktopEntry(identifier)) {
    notify_init(appName.c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() { notify_uninit(); }

void LibnotifyNotifier::deliver(const Notice& notice) {
    auto shown = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(notice.title.c_str(), notice.body.c_str(), nullptr));
    if (!desktopEntry_.empty())
        notify_notification_set_hint_string(shown.get(), "desktop-entry", desktopEntry_.c_str());
    GErrorPtr error;
    if (!notify_notification_show(shown.get(), error.out()))
        logError(std::string("failed to show a notice: ") + error.message());
}

}  // namespace ritmora::gtk
