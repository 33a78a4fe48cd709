#include "platform/gtk/window_queries.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "bridge/dispatcher.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"

namespace ritmora::gtk {
namespace {

// Window and view are borrowed pointers, to be used only on the main loop and only while `alive`
// is true.
struct QueriedWindow {
    GtkWindow* window;
    WebKitWebView* view;
    std::string label;
    bool alive = true;  // read and cleared on the main loop only
};

// A window that is not realised has no GDK window yet, and every state then reads as false. The
// state is a set of bits, so the mask picks out one.
bool hasState(GtkWindow* window, GdkWindowState state) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface && (gdk_window_get_state(surface) & state);
}

// Sizes and positions go out in device pixels, as the page's window interface expects.
Json physicalSize(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }
// At scale 2, a GTK position of 100, 50 goes out as 200, 100.
Json physicalPosition(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// Frame extents include the window manager's title bar and borders, which makes this the outer
// rectangle; `position` selects which half of it to return. Before the window is realised the
// answer is zeros.
Json frameRect(GtkWindow* window, bool position) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (!surface) return position ? physicalPosition(0, 0, scale) : physicalSize(0, 0, scale);
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    return position ? physicalPosition(frame.x, frame.y, scale) : physicalSize(frame.width, frame.height, scale);
}

// The origin is in root-window coordinates and leaves out the window manager's frame. It stays 0,
// 0 until the window is realised.
Json innerPosition(const QueriedWindow& w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
    int x = 0, y = 0;
    if (surface) gdk_window_get_origin(surface, &x, &y);
    return physicalPosition(x, y, scale);
}

// Measures the web view rather than the window, so the result is the area the page itself gets.
Json innerSize(const QueriedWindow& w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view));
    GtkAllocation content;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &content);
    return physicalSize(content.width, content.height, scale);
}

// The explicit dark preference wins; otherwise the theme's name decides, so "Adwaita-dark" gives
// dark, while "Adwaita" or no name gives light.
const char* theme() {
    gboolean preferDark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, nullptr);
    if (preferDark) return "dark";
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    // g_object_get hands over a copy of the string, which this owner frees on return.
    const GCharPtr owned(name);
    return name && g_str_has_suffix(name, "-dark") ? "dark" : "light";
}

using Query = std::function<Json(const QueriedWindow&)>;

}  // namespace

void registerWindowQueries(Dispatcher& dispatcher, GtkWindow* window, WebKitWebView* view, std::string label) {
    const auto target = std::make_shared<QueriedWindow>(QueriedWindow{window, view, std::move(label)});
    // A query may still be on its way to the main loop when the window goes.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, QueriedWindow* w) { w->alive = false; }),
                     target.get());
    const auto add = [&](const char* name, const Query& query) {
        dispatcher.addOperation(name, [target, query](const Json& args, const CallerInfo& caller, Reply reply) {
            // Operations name their window; absent, they mean the caller's own.
            const auto named = args.find("label");
            const bool other = named != args.end() && named->is_string() ? named->get<std::string>() != target->label
                                                                         : caller.windowLabel != target->label;
            if (other) return reply.reject("window not found");
            // Calls are dispatched on a worker; GTK answers only on the main loop.
            onMainLoop([target, query, reply] {
                if (!target->alive) return reply.reject("window not found");
                reply.resolve(query(*target));
            });
        });
    };
    const auto flag = [&](const char* name, const std::function<bool(GtkWindow*)>& test) {
        add(name, [test](const QueriedWindow& w) { return Json(test(w.window)); });
    };

    add("windowList", [](const QueriedWindow& w) { return Json::array({w.label}); });
    add("windowTitle", [](const QueriedWindow& w) {
        const char* title = gtk_window_get_title(w.window);
        return Json(title ? title : "");
    });
    add("windowScaleFactor",
        [](const QueriedWindow& w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w.window))); });
    add("windowInnerSize", innerSize);
    add("windowOuterSize", [](const QueriedWindow& w) { return frameRect(w.window, false); });
    add("windowInnerPosition", innerPosition);
    add("windowOuterPosition", [](const QueriedWindow& w) { return frameRect(w.window, true); });
    add("windowTheme", [](const QueriedWindow&) { return Json(theme()); });
    flag("windowIsFullscreen", [](GtkWindow* w) { return hasState(w, GDK_WINDOW_STATE_FULLSCREEN); });
    flag("windowIsMinimized", [](GtkWindow* w) { return hasState(w, GDK_WINDOW_STATE_ICONIFIED); });
    flag("windowIsMaximized", [](GtkWindow* w) { return gtk_window_is_maximized(w) == TRUE; });
    flag("windowIsFocused", [](GtkWindow* w) { return gtk_window_is_active(w) == TRUE; });
    flag("windowIsDecorated", [](GtkWindow* w) { return gtk_window_get_decorated(w) == TRUE; });
    flag("windowIsResizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) == TRUE; });
    flag("windowIsMaximizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) == TRUE; });
    flag("windowIsMinimizable", [](GtkWindow*) { return true; });
    flag("windowIsClosable", [](GtkWindow* w) { return gtk_window_get_deletable(w) == TRUE; });
    flag("windowIsVisible", [](GtkWindow* w) { return gtk_widget_is_visible(GTK_WIDGET(w)) == TRUE; });
    flag("windowIsEnabled", [](GtkWindow* w) { return gtk_widget_is_sensitive(GTK_WIDGET(w)) == TRUE; });
    flag("windowIsAlwaysOnTop", [](GtkWindow* w) { return hasState(w, GDK_WINDOW_STATE_ABOVE); });
    add("windowInternalToggleMaximize", [](const QueriedWindow& w) {
        if (gtk_window_get_resizable(w.window)) {
            if (gtk_window_is_maximized(w.window))
                gtk_window_unmaximize(w.window);
            else
                gtk_window_maximize(w.window);
        }
        return Json(nullptr);
    });
}

}  // namespace ritmora::gtk
