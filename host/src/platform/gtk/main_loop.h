#pragma once

#include <functional>

namespace ritmora::gtk {

// Runs `task` on the GTK main loop: at once when called there, else from an idle source.
// WebKit and GTK may only be called on that thread, and only while the loop runs: once it
// has ended, tasks are kept unrun until releaseLateMainLoopTasks.
void onMainLoop(std::function<void()> task);

// Called by the main thread when its loop has returned.
void endMainLoop();

// Destroys, on the main thread, the tasks that came after the loop ended, with the WebKit
// references they hold. Call once nothing can post any more (the worker pools are gone).
void releaseLateMainLoopTasks();

// Test builds stop the process when `what` is about to call WebKit or GTK from anywhere but
// the running main loop, so the end-to-end tests see the fault; release builds do not check.
void expectMainLoop(const char* what);

}  // namespace ritmora::gtk
