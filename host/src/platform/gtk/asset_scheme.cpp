#include "platform/gtk/asset_scheme.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "assets/serve_asset.h"
#include "bridge/held_replies.h"
#include "config/page_origin.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "util/worker_pool.h"

namespace ritmora::gtk {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeService {
    const AssetTable& assets;
    WorkerPool& pool;
    HeldReplies& held;
};

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        default:
            return "Internal Server Error";
    }
}

// The bytes own what they hold; the stream reads them where they are.
template <typename Body>
GOwned<GBytes, g_bytes_unref> bytesOwning(Body body) {
    auto owned = std::make_unique<Body>(std::move(body));
    const void* data = owned->data();
    const gsize length = owned->size();
    return GOwned<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
        data, length, [](gpointer kept) { delete static_cast<Body*>(kept); }, owned.release()));
}

void finish(WebKitURISchemeRequest* request, int status, const Headers& headers, GBytes* body) {
    expectMainLoop("an asset answer");
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(answer.get(), status, reasonPhrase(status));
    SoupMessageHeaders* soupHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(soupHeaders, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), soupHeaders);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

bool fromHostPage(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/");
}

// Held answers are fetched on the main loop, where they were put: no worker needed, and the
// text goes to the engine without another copy.
void serveHeld(WebKitURISchemeRequest* request, std::string_view token, HeldReplies& held) {
    auto text = fromHostPage(request) ? held.take(token, HeldReplies::Clock::now()) : std::nullopt;
    const Headers headers{{"Content-Type", text ? "application/json" : "text/plain"}, {"Cache-Control", "no-store"}};
    const auto body = bytesOwning(text ? std::move(*text) : std::string("no such answer"));
    finish(request, text ? 200 : 404, headers, body.get());
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto& service = *static_cast<SchemeService*>(data);
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with(kHeldReplyPath)) return serveHeld(request, path.substr(kHeldReplyPath.size()), service.held);
    // The request must stay alive until the worker's answer reaches the main loop.
    auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    service.pool.post([&assets = service.assets, held, uri = std::move(uri)]() mutable {
        auto response = std::make_shared<AssetResponse>(serveAsset(assets, uri));
        onMainLoop([held = std::move(held), response] {
            const auto body = bytesOwning(std::move(response->body));
            finish(held.get(), response->status, response->headers, body.get());
        });
    });
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets, WorkerPool& pool, HeldReplies& held) {
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, new SchemeService{assets, pool, held},
                                           [](gpointer data) { delete static_cast<SchemeService*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ritmora::gtk
