// The floor for start-up and memory: one GTK 3 window of the app's size whose web view loads
// a page of one colour from a custom scheme. Nothing the app adds (bridge, page scripts, asset
// decoding, store) is here, so the gap to it is what the app itself costs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace {

using ritmora::gtk::GObjectPtr;

// The colour the paint watch waits for; it must not occur anywhere else on the screen.
constexpr std::string_view kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>floor</title></head>"
    "<body style=\"margin:0;background:#1e90c8;height:100vh\"></body></html>";

void answerPage(WebKitURISchemeRequest* request, gpointer) {
    auto stream = GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(kPage.data(), static_cast<gssize>(kPage.size()), nullptr));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(kPage.size()), "text/html");
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);

    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context.get(), "floor", answerPage, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 850);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new_with_context(context.get());
    // The same rendering mode as the app, so the gap measured is the app's own work.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");

    gtk_main();
    return 0;
}
