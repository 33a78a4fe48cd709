/*
 * Assembles the application context from compiled-in constants and the caller's assets and icon.
 * The version and the start URL are parsed while it is built, so a malformed constant throws here
 * and no context is returned.
 */
#include "config/app_context.h"

#include <optional>
#include <string_view>

#include "bridge/access_rights.h"
#include "config/page_origin.h"
#include "config/url.h"

namespace ritmora {
namespace {

constexpr std::string_view kProductName = "Ritmora";
// Names the user's data directory: changing it would strand every existing store file.
constexpr std::string_view kIdentifier = "app.ritmora.tracker";
constexpr std::string_view kVersion = "1.0.0";

#ifdef RITMORA_DEV_SERVER
constexpr std::optional<std::string_view> kDevStartUrl = kDevServerUrl;
#else
// Empty without a development server, which makes mainWindow fall back to kStartUrl.
constexpr std::optional<std::string_view> kDevStartUrl;
#endif

WindowConfig mainWindow() {
    WindowConfig window;
    window.label = "main";
    window.title = "Ritmora";
    window.width = 600;
    window.height = 850;
    window.startUrl = kDevStartUrl.value_or(kStartUrl);
    // Called only for its check: it throws on a malformed URL, and the parsed parts are not used.
    parseUrl(window.startUrl);
    return window;
}

}  // namespace

AppContext buildAppContext(const AssetTable& assets, WindowIcon icon) {
    AppContext context;
    const SemanticVersion version = parseSemanticVersion(kVersion);

    context.config.productName = kProductName;
    context.config.identifier = kIdentifier;
    context.config.version = version;
    context.config.mainWindow = mainWindow();

    context.package.name = kProductName;
    context.package.version = version;

    context.accessRights = &resolvedAccessRights();
    // Only the address is kept, so the table must outlive the context; the icon likewise holds a
    // span, not its own pixels.
    context.assets = &assets;
    context.icon = icon;
    return context;
}

}  // namespace ritmora
