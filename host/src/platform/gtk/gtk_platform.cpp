#include "platform/gtk/gtk_platform.h"

#include <glib.h>

#include "app/data_directory.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/dbus_notifier.h"
#include "platform/gtk/main_window.h"

namespace ritmora::gtk {

GtkPlatform::GtkPlatform() : automation_(automationRequested()) {
    if (automation_) return;
    // WebKit opens an inspector port whenever these are set.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

std::optional<std::filesystem::path> GtkPlatform::userDataDirectory() const {
    // Not g_get_user_data_dir: GLib passes a relative XDG_DATA_HOME on.
    return ritmora::userDataDirectory(g_getenv("XDG_DATA_HOME"), g_get_home_dir());
}

std::unique_ptr<Notifier> GtkPlatform::createNotifier(const std::string& appName, const std::string& identifier) {
    return std::make_unique<DbusNotifier>(appName, identifier);
}

void GtkPlatform::runMainWindow(MainWindowSetup setup) {
    gtk::runMainWindow(
        {.window = std::move(setup), .automation = automation_, .compositing = automation_ && compositingRequested()});
}

}  // namespace ritmora::gtk
