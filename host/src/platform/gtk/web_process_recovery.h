#pragma once

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace ritmora::gtk {

// When the web process of `view` dies, logs why and reloads the UI: the host still holds the
// store's cache, so the page comes back with everything it had written. A second death soon
// after the first asks the user instead, so a page that keeps crashing never loops.
void reloadWhenWebProcessDies(WebKitWebView* view, GtkWindow* window);

}  // namespace ritmora::gtk
