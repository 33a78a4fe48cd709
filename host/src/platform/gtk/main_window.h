#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ritmora {
struct AppContext;
class Dispatcher;
class WorkerPool;
}  // namespace ritmora

namespace ritmora::gtk {

struct WindowSetup {
    const AppContext& context;
    Dispatcher& dispatcher;  // gains the window operations before the page loads
    WorkerPool& pool;
    std::string runKey;
    std::vector<std::string_view> serviceScripts;  // injected after the bridge, in this order
    bool automation = false;
    bool compositing = false;  // GPU compositing, for tests that take screenshots
};

// Opens the main window on the UI's start page and runs the GTK main loop until the window
// is closed or the user quits. Ends the process with status 101 when GTK cannot start.
void runMainWindow(const WindowSetup& setup);

}  // namespace ritmora::gtk
