#include "platform/gtk/dbus_notifier.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "util/log.h"

namespace ritmora::gtk {
namespace {

// Long enough for a daemon started on demand by the bus, short enough that a stuck one
// costs the queue little.
constexpr int kCallTimeoutMs = 5000;

// Notification servers look the sender up by its desktop entry; naming one that is not
// installed would attribute the notice to nothing.
std::string installedDesktopEntry(const std::string& identifier) {
    const auto info = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new((identifier + ".desktop").c_str()));
    return info ? identifier : std::string();
}

}  // namespace

DbusNotifier::DbusNotifier(std::string appName, const std::string& identifier)
    : appName_(std::move(appName)),
      desktopEntry_(installedDesktopEntry(identifier)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

void DbusNotifier::deliver(const Notice& notice) {
    GErrorPtr error;
    const auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable_.get(), error.out()));
    if (!bus) return logError(std::string("failed to show a notice: ") + error.message());

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    if (!desktopEntry_.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry_.c_str()));
    g_variant_builder_add(&hints, "{sv}", "sender-pid", g_variant_new_int64(getpid()));
    const char* const noActions[] = {nullptr};
    // app name, id to replace (none), icon (none), summary, body, actions, hints, expiry (the server's)
    GVariant* arguments = g_variant_new("(susss^asa{sv}i)", appName_.c_str(), 0U, "", notice.title.c_str(),
                                        notice.body.c_str(), noActions, &hints, -1);
    const GOwned<GVariant, g_variant_unref> answer(
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "Notify", arguments, G_VARIANT_TYPE("(u)"),
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(), error.out()));
    if (!answer) logError(std::string("failed to show a notice: ") + error.message());
}

void DbusNotifier::cancel() { g_cancellable_cancel(cancellable_.get()); }

}  // namespace ritmora::gtk
