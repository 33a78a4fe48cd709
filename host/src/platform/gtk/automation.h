#pragma once

#include <string_view>

#include "platform/gtk/gtk_types.h"

namespace ritmora {
struct PackageInfo;
}

namespace ritmora::gtk {

// True when this build may be driven by WebDriver and was started with `flag`; release builds
// take no arguments at all.
bool testFlagGiven(std::string_view flag);

inline bool automationRequested() { return testFlagGiven("--automation"); }

// Screenshots through WebDriver wait for a compositor frame, which a page painted on the CPU
// sends only when it changes; the tests that take them ask for compositing with this flag.
inline bool compositingRequested() { return testFlagGiven("--compositing"); }

// Lets a WebDriver session drive `view` (created with is-controlled-by-automation) inside
// `window`; the session's "close window" closes that window.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window, const PackageInfo& package);

}  // namespace ritmora::gtk
