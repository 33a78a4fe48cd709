#pragma once

#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

// When the web process of `view` dies, logs why and reloads the UI: the host still holds the
// store's cache, so the page comes back with everything it had written. A second death soon
// after the first asks the user instead, so a page that keeps crashing never loops.
// Once the host is closing, a death reloads nothing: a logout or `timeout` sends the end signal
// to the whole process group, the web process included, at the moment the host closes.
void reloadWhenWebProcessDies(WebKitWebView* view, GtkWindow* window);

// The host has begun to close `view`'s window.
void markClosing(WebKitWebView* view);

}  // namespace ritmora::gtk
