#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace ritmora {
class Dispatcher;
}

namespace ritmora::gtk {

// Registers the read-only window operations that GTK answers at once, plus the maximise
// toggle, all about the one window `label`. Window and view must outlive the dispatcher's use.
void registerWindowQueries(Dispatcher& dispatcher, GtkWindow* window, WebKitWebView* view, std::string label);

}  // namespace ritmora::gtk
