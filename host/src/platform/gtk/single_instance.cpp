#include "platform/gtk/single_instance.h"

#include <gtk/gtk.h>

#include "startup/startup_failure.h"
#include "util/log.h"

namespace ritmora::gtk {
namespace {

GObjectPtr<GtkApplication> registered(const std::string& identifier, GApplicationFlags flags, GErrorPtr& error) {
    auto application = GObjectPtr<GtkApplication>::adopt(gtk_application_new(identifier.c_str(), flags));
    if (g_application_register(G_APPLICATION(application.get()), nullptr, error.out())) return application;
    return {};
}

}  // namespace

GObjectPtr<GtkApplication> claimApplication(const std::string& identifier, bool unique) {
    GErrorPtr error;
    auto application = registered(identifier, unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE, error);
    if (!application) {
        // A bus that refuses the name still leaves the data-directory lock to keep one host.
        logError(std::string("cannot register the application on the session bus: ") + error.message());
        GErrorPtr again;
        application = registered(identifier, G_APPLICATION_NON_UNIQUE, again);
        if (!application) throw StartupError(std::string("error while running the application: ") + again.message());
    }
    if (!g_application_get_is_remote(G_APPLICATION(application.get()))) return application;
    // Forwards "activate" to the running instance and returns once the bus has it.
    g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    return {};
}

}  // namespace ritmora::gtk
