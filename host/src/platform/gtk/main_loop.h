#pragma once

#include <functional>

namespace ritmora::gtk {

// Runs `task` on the GTK main loop: at once when called there, else from an idle source.
// WebKit objects may only be touched on that thread.
void onMainLoop(std::function<void()> task);

}  // namespace ritmora::gtk
