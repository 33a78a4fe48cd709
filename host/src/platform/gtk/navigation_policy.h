#pragma once

#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

// Keeps the view on the host's own pages: every other navigation and every new-window request
// is ignored, so the UI is never replaced by an outside page or an error page.
void keepViewOnLocalPages(WebKitWebView* view);

}  // namespace ritmora::gtk
