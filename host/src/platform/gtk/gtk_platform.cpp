#include "platform/gtk/gtk_platform.h"

#include <glib.h>
#include <gtk/gtk.h>

#include "app/data_directory.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/dbus_notifier.h"
#include "platform/gtk/engine_environment.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/single_instance.h"
#include "startup/startup_failure.h"

namespace ritmora::gtk {

GtkPlatform::GtkPlatform() : automation_(automationRequested()), compositing_(automation_ && compositingRequested()) {
    setEngineEnvironment(compositing_);
    if (automation_) return;
    // WebKit opens an inspector port whenever these are set.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

bool GtkPlatform::claimSingleInstance(const std::string& identifier) {
    // The window's class (X11) and app id (Wayland) come from the program name; naming the
    // desktop entry there lets launchers group the window under its entry and icon.
    g_set_prgname(identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        throw StartupError("error while running the application: cannot open display");
    // Tests run apps side by side on one bus; they ask for uniqueness where they test it.
    application_ = claimApplication(identifier, !automation_ || testFlagGiven("--unique"));
    return static_cast<bool>(application_);
}

std::optional<std::filesystem::path> GtkPlatform::userDataDirectory() const {
    // Not g_get_user_data_dir: GLib passes a relative XDG_DATA_HOME on.
    return ritmora::userDataDirectory(g_getenv("XDG_DATA_HOME"), g_get_home_dir());
}

std::unique_ptr<Notifier> GtkPlatform::createNotifier(const std::string& appName, const std::string& identifier) {
    return std::make_unique<DbusNotifier>(appName, identifier);
}

void GtkPlatform::runMainWindow(MainWindowSetup setup) {
    gtk::runMainWindow({.window = std::move(setup),
                        .application = application_.get(),
                        .automation = automation_,
                        .compositing = compositing_});
}

}  // namespace ritmora::gtk
