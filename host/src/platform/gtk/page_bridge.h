#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace ritmora {
class Dispatcher;
}

namespace ritmora::gtk {

// Adds the bridge's two scripts to a content manager and registers the message handler in
// the isolated world that only the relay script shares.
void addBridgeScripts(WebKitUserContentManager* scripts, const std::string& runKey, bool automation);

// Routes the messages of `view` (created with that content manager) to the dispatcher,
// which must outlive the view.
void connectBridge(WebKitWebView* view, const Dispatcher& dispatcher, std::string windowLabel);

// Injects one more page script into the page's own world, at document start, top frame only.
void addPageScript(WebKitUserContentManager* scripts, const char* source);

}  // namespace ritmora::gtk
