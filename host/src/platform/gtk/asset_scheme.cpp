#include "platform/gtk/asset_scheme.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "assets/serve_asset.h"
#include "config/page_origin.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "util/worker_pool.h"

namespace ritmora::gtk {
namespace {

struct SchemeService {
    const AssetTable& assets;
    WorkerPool& pool;
};

const char* reasonPhrase(int status) { return status == 200 ? "OK" : "Internal Server Error"; }

void finish(WebKitURISchemeRequest* request, AssetResponse response) {
    expectMainLoop("an asset answer");
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(response.body));
    const auto size = static_cast<gint64>(body->size());
    const void* data = body->data();
    const gsize length = body->size();
    // The bytes own the body from here.
    const GOwned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        data, length, [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body.release()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

    auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(answer.get(), response.status, reasonPhrase(response.status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
    const auto& service = *static_cast<SchemeService*>(data);
    // The request must stay alive until the worker's answer reaches the main loop.
    auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    service.pool.post([&assets = service.assets, held, uri = std::move(uri)]() mutable {
        auto response = std::make_shared<AssetResponse>(serveAsset(assets, uri));
        onMainLoop([held = std::move(held), response] { finish(held.get(), std::move(*response)); });
    });
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets, WorkerPool& pool) {
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, new SchemeService{assets, pool},
                                           [](gpointer data) { delete static_cast<SchemeService*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ritmora::gtk
