#pragma once

#include "app/platform.h"
#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

struct WindowSetup {
    MainWindowSetup window;
    GtkApplication* application;  // registered, and the one instance
    bool automation = false;
    bool compositing = false;  // GPU compositing, for tests that take screenshots
};

// Opens the main window on the UI's start page and runs the GTK main loop until the window
// is closed or the user quits. Throws StartupError when GTK cannot start.
void runMainWindow(const WindowSetup& setup);

}  // namespace ritmora::gtk
