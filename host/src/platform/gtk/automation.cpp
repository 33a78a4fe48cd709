/*
 * Looks for test flags in the process's own command line and connects a WebDriver session to the
 * existing view. When a session starts, one handler describes the application to it and connects a
 * second, which answers the request for a web view with the one already built. Both handlers share
 * one AutomatedView, freed with the first connection.
 */
#include "platform/gtk/automation.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

#include "config/app_context.h"
#include "platform/gtk/gobject_ptr.h"

namespace ritmora::gtk {
namespace {

// Owns nothing: the view, the window and the package must last as long as the signal connections
// that use them.
struct AutomatedView {
    WebKitWebView* view;
    GtkWidget* window;
    const PackageInfo& package;
};

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
    const auto& target = *static_cast<AutomatedView*>(data);
    gtk_window_present(GTK_WINDOW(target.window));
    return target.view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& target = *static_cast<AutomatedView*>(data);
    const GOwned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), target.package.name.c_str());
    const auto& version = target.package.version;
    webkit_application_info_set_version(info.get(), version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
}

}  // namespace

bool testFlagGiven([[maybe_unused]] std::string_view flag) {
#ifdef RITMORA_WEBDRIVER
    // main() hands us no argv, and GTK must never see this flag.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // Each argument ends in a NUL, and starting at the first one skips the program name. With
    // "app", NUL, "--unique", NUL (13 bytes), at is 3 and end is 12, so 8 characters from index 4
    // are compared; if they differ, at becomes 12 and the loop stops.
    for (std::size_t at = all.find('\0'); at != std::string::npos && at + 1 < all.size();) {
        const std::size_t end = all.find('\0', at + 1);
        // The whole argument must match, so "--unique=1" is not "--unique". Without a closing NUL,
        // end is npos and compare stops at the end of the text.
        if (all.compare(at + 1, end - at - 1, flag) == 0) return true;
        at = end;
    }
#endif
    return false;
}

void allowAutomation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window, const PackageInfo& package) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(onAutomationStarted), new AutomatedView{view, window, package},
        [](gpointer data, GClosure*) { delete static_cast<AutomatedView*>(data); }, GConnectFlags{});
}

}  // namespace ritmora::gtk
