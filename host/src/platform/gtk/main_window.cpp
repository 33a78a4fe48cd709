#include "platform/gtk/main_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/zoom_levels.h"
#include "bridge/held_replies.h"
#include "config/app_context.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/web_process_recovery.h"
#include "platform/gtk/window_queries.h"
#include "startup/startup_failure.h"
#include "store/serial_queue.h"

namespace ritmora::gtk {
namespace {

void setIcon(GtkWindow* window, const WindowIcon& icon) {
    const auto rowBytes = static_cast<std::size_t>(icon.width) * 4;
    if (icon.width <= 0 || icon.rgba.size() != rowBytes * static_cast<std::size_t>(icon.height)) return;
    const GOwned<GBytes, g_bytes_unref> pixels(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    auto image = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, static_cast<int>(rowBytes)));
    gtk_window_set_icon(window, image.get());
}

// A page that does not answer a close in this time (hung, or busy for good) is closed anyway.
constexpr guint kPageCloseWaitMs = 1000;

WebKitWebView* viewOf(GtkWindow* window) { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))); }

// Every way out asks the page first. Its beforeunload sends a write still waiting for its
// frame, and that message arrives before the page's answer, whose "close" then destroys the
// window; leaving the main loop runs the exit save, which thereby holds the write.
void closeThroughPage(GtkWindow* window) {
    markClosing(viewOf(window));
    g_timeout_add(
        kPageCloseWaitMs,
        [](gpointer) -> gboolean {
            g_application_quit(g_application_get_default());
            return G_SOURCE_REMOVE;
        },
        nullptr);
    webkit_web_view_try_close(viewOf(window));
}

void closeOnPageAnswer(GtkWindow* window) {
    g_signal_connect(viewOf(window), "close", G_CALLBACK(+[](WebKitWebView*, GtkWidget* w) { gtk_widget_destroy(w); }),
                     window);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWindow* w, GdkEvent*, gpointer) -> gboolean {
                         closeThroughPage(w);
                         return TRUE;
                     }),
                     nullptr);
}

gboolean zoomPage(GtkWindow* window, double (*step)(double)) {
    WebKitWebView* view = viewOf(window);
    webkit_web_view_set_zoom_level(view, step(webkit_web_view_get_zoom_level(view)));
    return TRUE;
}

// GTK 3 gives a window no menu and no shortcuts of its own; these are the usual ones of a
// window and of a web view's page zoom.
void addShortcuts(GtkWindow* window) {
    const auto shortcuts = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    const auto bind = [&](guint key, GCallback action) {
        gtk_accel_group_connect(shortcuts.get(), key, GDK_CONTROL_MASK, GtkAccelFlags{},
                                g_cclosure_new_swap(action, window, nullptr));
    };
    bind(GDK_KEY_q, G_CALLBACK(+[](GtkWindow* w) -> gboolean {
             closeThroughPage(w);
             return TRUE;
         }));
    bind(GDK_KEY_w, G_CALLBACK(+[](GtkWindow* w) -> gboolean {
             gtk_window_close(w);
             return TRUE;
         }));
    // Plus is Shift+Equals on many layouts; GTK matches it with Shift taken as part of the key.
    const auto bindAll = [&](std::initializer_list<guint> keys, GCallback action) {
        for (const guint key : keys) bind(key, action);
    };
    bindAll({GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add},
            G_CALLBACK(+[](GtkWindow* w) -> gboolean { return zoomPage(w, zoomedIn); }));
    bindAll({GDK_KEY_minus, GDK_KEY_KP_Subtract},
            G_CALLBACK(+[](GtkWindow* w) -> gboolean { return zoomPage(w, zoomedOut); }));
    bindAll({GDK_KEY_0, GDK_KEY_KP_0},
            G_CALLBACK(+[](GtkWindow* w) -> gboolean { return zoomPage(w, [](double) { return kDefaultZoom; }); }));
    gtk_window_add_accel_group(window, shortcuts.get());
}

// A logout or a kill asks politely first and leaves the way a closed window does, where the
// default action would lose the writes of the last 100 ms.
void closeOnTerminationSignals(GtkWindow* window) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        g_unix_signal_add(
            signal,
            [](gpointer w) -> gboolean {
                closeThroughPage(GTK_WINDOW(w));
                return G_SOURCE_CONTINUE;
            },
            window);
    }
}

GObjectPtr<WebKitWebContext> createWebContext(const WindowSetup& setup, HeldReplies& held) {
    // The store file is the user's only data: the engine keeps nothing on disk.
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    registerAssetScheme(context.get(), *setup.window.context.assets, setup.window.pool, held);
    return context;
}

GObjectPtr<WebKitSettings> createSettings(bool compositing) {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    // GPU compositing costs its GL set-up and shader compiles before the first frame (over
    // 100 ms a frame on a software renderer); the UI is flat 2D that the CPU paints at once.
    if (!compositing)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

GObjectPtr<WebKitUserContentManager> createPageScripts(const WindowSetup& setup) {
    auto scripts = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    addBridgeScripts(scripts.get(), setup.window.runKey, setup.automation);
    for (const std::string_view source : setup.window.serviceScripts) addPageScript(scripts.get(), source.data());
    return scripts;
}

}  // namespace

void runMainWindow(const WindowSetup& setup) {
    const AppContext& context = setup.window.context;
    const WindowConfig& config = context.config.mainWindow;
    g_set_application_name(context.config.productName.c_str());

    // Outlives the web context that serves its answers.
    const auto heldReplies = std::make_shared<HeldReplies>();
    // Declared before the view, so it is drained last: the calls still queued when the loop
    // ends reach their services before the exit save that follows.
    SerialQueue pageCalls(setup.window.pool);
    const auto webContext = createWebContext(setup, *heldReplies);
    const auto scripts = createPageScripts(setup);
    const auto settings = createSettings(setup.compositing);
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", webContext.get(), "user-content-manager", scripts.get(), "settings",
        settings.get(), "is-controlled-by-automation", static_cast<gboolean>(setup.automation), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!view || !window) throw StartupError("error while running the application: cannot create the main window");

    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    setIcon(GTK_WINDOW(window), context.icon);
    addShortcuts(GTK_WINDOW(window));
    gtk_container_add(GTK_CONTAINER(window), view);
    // The application's run ends with its last window.
    gtk_window_set_application(GTK_WINDOW(window), setup.application);
    // A second launch activates this instance instead of starting a host of its own.
    g_signal_connect_swapped(setup.application, "activate", G_CALLBACK(gtk_window_present), window);
    closeOnPageAnswer(GTK_WINDOW(window));
    closeOnTerminationSignals(GTK_WINDOW(window));

    auto* webView = WEBKIT_WEB_VIEW(view);
    keepViewOnLocalPages(webView);
    connectBridge(webView, setup.window.dispatcher, pageCalls, heldReplies, config.label);
    registerWindowQueries(setup.window.dispatcher, GTK_WINDOW(window), webView, config.label);
    reloadWhenWebProcessDies(webView, GTK_WINDOW(window));
    if (setup.automation) allowAutomation(webContext.get(), webView, window, context.package);

    webkit_web_view_load_uri(webView, config.startUrl.c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    g_application_run(G_APPLICATION(setup.application), 0, nullptr);
    endMainLoop();
}

}  // namespace ritmora::gtk
