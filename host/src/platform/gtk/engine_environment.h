#pragma once

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace ritmora::gtk {

// Sets, before GTK and the engine start, what the engine's libraries read from the
// environment: nothing written under the user's folders, and no GL set-up for a view painted
// on the CPU (all but `compositing` runs). Their processes inherit it; a variable the user set
// is left as it is.
void setEngineEnvironment(bool compositing);

// A launch context for the programs we start (a browser for a link), without what
// setEngineEnvironment set for the engine alone.
GObjectPtr<GAppLaunchContext> launchContextWithoutEngineSettings();

}  // namespace ritmora::gtk
