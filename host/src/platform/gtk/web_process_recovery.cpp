#include "platform/gtk/web_process_recovery.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "util/log.h"

namespace ritmora::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// Two deaths this close are a page that crashes as it loads, not bad luck.
constexpr auto kCrashLoopWindow = std::chrono::seconds(30);

// The end signal reaches the host and its web process at once, and either may be noticed
// first: a death waits this long, behind every waiting event, before it counts as a crash.
constexpr guint kDeathSettleMs = 100;

constexpr const char* kClosingKey = "ritmora-closing";

bool closing(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kClosingKey) != nullptr; }

// Positive values stay clear of GTK's built-in responses, which are negative, so Escape or the
// close button can never read as kReload.
enum Choice { kReload = 1, kQuit = 2 };

struct Recovery {
    WebKitWebView* view;
    GtkWindow* window;
    // Empty means the next death counts as a first one.
    std::optional<Clock::time_point> lastDeath;
    GtkWidget* dialog = nullptr;
};

const char* describe(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "was ended by the host";
    }
    return "ended";
}

void onChoice(GtkDialog* dialog, int response, gpointer data) {
    auto& recovery = *static_cast<Recovery*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    recovery.dialog = nullptr;
    if (response == kReload) {
        // Forgetting the last death gives the user's reload a fresh start: if the page dies 10
        // seconds later, it is reloaded once more before the dialog returns.
        recovery.lastDeath.reset();
        webkit_web_view_reload(recovery.view);
        return;
    }
    // Quit, Escape or the dialog's close button: closing the window runs the exit save.
    gtk_widget_destroy(GTK_WIDGET(recovery.window));
}

constexpr const char* kHeading = "Ritmora's window stopped working";
constexpr const char* kExplanation =
    "The page ended twice in a short time. Your habits are kept and are saved when Ritmora closes.";

void askTheUser(Recovery& recovery) {
    if (recovery.dialog) return;
    GtkWidget* dialog =
        gtk_message_dialog_new(recovery.window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", kHeading);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kExplanation);
    // A message dialog is named after its kind ("Error"); a screen reader should say what happened.
    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    atk_object_set_name(accessible, kHeading);
    atk_object_set_description(accessible, kExplanation);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Reload", kReload, "_Quit", kQuit, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kQuit);
    g_signal_connect(dialog, "response", G_CALLBACK(onChoice), &recovery);
    recovery.dialog = dialog;
    gtk_widget_show(dialog);
}

struct Death {
    Recovery& recovery;
    WebKitWebProcessTerminationReason reason;
    GObjectPtr<WebKitWebView> view;  // keeps the recovery, which lives as long as the view
};

gboolean recover(gpointer data) {
    const std::unique_ptr<Death> death(static_cast<Death*>(data));
    auto& recovery = death->recovery;
    if (closing(recovery.view)) return G_SOURCE_REMOVE;
    const auto now = Clock::now();
    const bool again = recovery.lastDeath && now - *recovery.lastDeath < kCrashLoopWindow;
    recovery.lastDeath = now;
    logError(std::string("the web process ") + describe(death->reason) + (again ? " again" : "; reloading the UI"));
    if (again) {
        askTheUser(recovery);
    } else {
        webkit_web_view_reload(recovery.view);
    }
    return G_SOURCE_REMOVE;
}

void onTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (closing(view)) return;
    auto* death = new Death{*static_cast<Recovery*>(data), reason, GObjectPtr<WebKitWebView>::retain(view)};
    g_timeout_add_full(G_PRIORITY_LOW, kDeathSettleMs, recover, death, nullptr);
}

}  // namespace

void markClosing(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), kClosingKey, GINT_TO_POINTER(1)); }

void reloadWhenWebProcessDies(WebKitWebView* view, GtkWindow* window) {
    // The signal connection owns the Recovery and frees it through the destroy callback when the
    // handler is disconnected, at the latest with the view.
    g_signal_connect_data(
        view, "web-process-terminated", G_CALLBACK(onTerminated), new Recovery{view, window, std::nullopt},
        [](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags{});
}

}  // namespace ritmora::gtk
