#pragma once

#include <string>

#include "config/semantic_version.h"
#include "config/window_icon.h"

namespace ritmora {

class AccessRights;
class AssetTable;

struct PackageInfo {
    std::string name;
    SemanticVersion version;
};

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    std::string startUrl;  // under the host's own scheme, or the dev server in development builds
};

struct AppConfig {
    std::string productName;
    std::string identifier;  // reverse-DNS; names the user's data directory, never changes
    SemanticVersion version;
    WindowConfig mainWindow;
};

// Everything the host needs, compiled in and read-only once built.
struct AppContext {
    AppConfig config;
    PackageInfo package;
    const AccessRights* accessRights = nullptr;
    const AssetTable* assets = nullptr;
    WindowIcon icon;
};

// Builds the context; throws std::runtime_error when a compiled-in value does not parse.
// The asset table and icon come from generated code, so the caller passes them in.
AppContext buildAppContext(const AssetTable& assets, WindowIcon icon);

}  // namespace ritmora
