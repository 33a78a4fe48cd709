#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace ritmora {
struct PackageInfo;
}

namespace ritmora::gtk {

// True when this build may be driven by WebDriver and was started with --automation.
bool automationRequested();

// Lets a WebDriver session drive `view` (created with is-controlled-by-automation) inside
// `window`; the session's "close window" closes that window.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window, const PackageInfo& package);

}  // namespace ritmora::gtk
