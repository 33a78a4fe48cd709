#pragma once

#include <span>

#include "config/window_icon.h"

namespace ritmora {

class AssetTable;
class Platform;
struct EmbeddedFile;

// What the host serves and injects: the UI built into the program, or a test's fixtures.
struct HostContent {
    const AssetTable& assets;
    WindowIcon icon;
    std::span<const EmbeddedFile> pageScripts;
};

// The composition root: takes the data directory's lock, claims the single instance, builds
// the services on `platform`, runs its main window until it closes, then saves every open
// store. Throws StartupError when the host cannot start.
void runHost(Platform& platform, const HostContent& content);

// runHost with the UI built into the program.
void runHost(Platform& platform);

}  // namespace ritmora
