#pragma once

#include <string>

#include "platform/gtk/gtk_types.h"

namespace ritmora {
class Dispatcher;
}

namespace ritmora::gtk {

// Registers the read-only window operations that GTK answers at once, plus the maximise
// toggle, all about the one window `label`. Window and view must outlive the dispatcher's use.
void registerWindowQueries(Dispatcher& dispatcher, GtkWindow* window, WebKitWebView* view, std::string label);

}  // namespace ritmora::gtk
