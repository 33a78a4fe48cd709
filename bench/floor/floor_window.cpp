// The floors for start-up and memory: one GTK 3 window of the app's size whose web view loads
// from a custom scheme, in the app's rendering mode.
//
//   floor_window          a page of one colour: what the engine alone costs
//   floor_window DIR      the files of DIR as they are, with DIR/index.html first: the same UI
//                         and data as the app, without the app's host (bridge, page scripts,
//                         asset decoding, store), so the gap to it is what the host adds
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace {

using ritmora::gtk::GObjectPtr;

// The colour the paint watch waits for; it must not occur anywhere else on the screen.
constexpr std::string_view kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>floor</title></head>"
    "<body style=\"margin:0;background:#1e90c8;height:100vh\"></body></html>";

std::filesystem::path servedDirectory;

const char* mimeType(const std::filesystem::path& file) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},     {".svg", "image/svg+xml"},
        {".webp", "image/webp"}, {".png", "image/png"},      {".woff2", "font/woff2"}, {".json", "application/json"},
    };
    const auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

void finish(WebKitURISchemeRequest* request, std::string_view body, const char* type) {
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(body.size()), type);
}

void answer(WebKitURISchemeRequest* request, gpointer) {
    if (servedDirectory.empty()) {
        finish(request, kPage, "text/html");
        return;
    }
    const std::filesystem::path file =
        servedDirectory / std::string(webkit_uri_scheme_request_get_path(request)).substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        auto error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string body(std::istreambuf_iterator<char>(in), {});
    finish(request, body, mimeType(file));
}

}  // namespace

int main(int argc, char** argv) {
    // The app's rendering mode: painted on the CPU, without the DMA-BUF renderer's GL set-up.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    gtk_init(&argc, &argv);
    if (argc > 1) servedDirectory = argv[1];

    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context.get(), "floor", answer, nullptr, nullptr);
    // As the app registers its own scheme, so module scripts and fetch behave alike.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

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
