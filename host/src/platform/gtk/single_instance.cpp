#include "platform/gtk/single_instance.h"

#include <gtk/gtk.h>

#include <string>

#include "startup/startup_failure.h"
#include "util/log.h"

namespace ritmora::gtk {
namespace {

// How long a start waits for the session bus, and then for a running instance, before it
// goes on without the one or gives up on the other: a hung peer must not stall a launch.
constexpr guint kAnswerMs = 3000;

GObjectPtr<GtkApplication> registered(const std::string& identifier, GApplicationFlags flags, GErrorPtr& error) {
    auto application = GObjectPtr<GtkApplication>::adopt(gtk_application_new(identifier.c_str(), flags));
    if (g_application_register(G_APPLICATION(application.get()), nullptr, error.out())) return application;
    return {};
}

// The session bus, or nothing when none answers in time: a stopped bus accepts the
// connection and then never completes its handshake, and GLib's own wait has no end.
GObjectPtr<GDBusConnection> sessionBus() {
    struct Wait {
        GObjectPtr<GDBusConnection> bus;
        bool done = false;
        bool timedOut = false;
    };
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* wait = new Wait;
    const auto cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_bus_get(
        G_BUS_TYPE_SESSION, cancel.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* waited = static_cast<Wait*>(data);
            waited->bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
            waited->done = true;
        },
        wait);
    GSource* deadline = g_timeout_source_new(kAnswerMs);
    g_source_set_callback(
        deadline,
        [](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->timedOut = true;
            return G_SOURCE_REMOVE;
        },
        wait, nullptr);
    g_source_attach(deadline, context);
    while (!wait->done && !wait->timedOut) g_main_context_iteration(context, TRUE);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    GObjectPtr<GDBusConnection> bus;
    if (wait->done) {
        bus = std::move(wait->bus);
        delete wait;
    } else {
        // The cancelled connection answers on this context, which nobody runs any more: the
        // little it holds is left for the process's end.
        g_cancellable_cancel(cancel.get());
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return bus;
}

enum class Running { none, answering, silent };

// Whether a process owns the application's name, and answers there through its main loop:
// the same call a second registration makes, with a deadline of our own.
Running runningInstance(GDBusConnection* bus, const std::string& identifier) {
    GErrorPtr error;
    GVariant* owner =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetNameOwner", g_variant_new("(s)", identifier.c_str()), G_VARIANT_TYPE("(s)"),
                                    G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kAnswerMs), nullptr, error.out());
    if (!owner)
        return g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Running::silent : Running::none;
    const char* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    GErrorPtr silence;
    GVariant* actions = g_dbus_connection_call_sync(bus, name, path.c_str(), "org.gtk.Actions", "DescribeAll", nullptr,
                                                    nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                    static_cast<int>(kAnswerMs), nullptr, silence.out());
    g_variant_unref(owner);
    if (actions) g_variant_unref(actions);
    return !actions && g_error_matches(*silence.out(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Running::silent
                                                                                         : Running::answering;
}

}  // namespace

GObjectPtr<GtkApplication> claimApplication(const std::string& identifier, bool unique) {
    GErrorPtr error;
    // Without the name on the bus this process always runs; the data-directory lock keeps it
    // the only host of its store.
    if (!unique) return registered(identifier, G_APPLICATION_NON_UNIQUE, error);
    const auto bus = sessionBus();
    if (!bus) return registered(identifier, G_APPLICATION_NON_UNIQUE, error);
    if (runningInstance(bus.get(), identifier) == Running::silent) {
        throw StartupError("Ritmora is already running but has not answered for " + std::to_string(kAnswerMs / 1000) +
                           " seconds; end it, or wait and try again");
    }
    auto application = registered(identifier, G_APPLICATION_DEFAULT_FLAGS, error);
    if (!application) {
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
