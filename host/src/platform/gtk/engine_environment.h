#pragma once

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace ritmora::gtk {

// Sets, before GTK and the engine start, what keeps the engine's libraries from writing under
// the user's folders. Their processes inherit it.
void keepEngineOffDisk();

// A launch context for the programs we start (a browser for a link), without what
// keepEngineOffDisk set for the engine alone.
GObjectPtr<GAppLaunchContext> launchContextWithoutEngineSettings();

}  // namespace ritmora::gtk
