#pragma once

namespace ritmora {

class Platform;

// The composition root: takes the data directory's lock, claims the single instance, builds
// the services on `platform`, runs its main window until it closes, then saves every open
// store. Throws StartupError when the host cannot start.
void runHost(Platform& platform);

}  // namespace ritmora
