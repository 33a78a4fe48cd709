#pragma once

#include <memory>
#include <string>

#include "platform/gtk/gtk_types.h"

namespace ritmora {
class Dispatcher;
class HeldReplies;
class SerialQueue;
}  // namespace ritmora

namespace ritmora::gtk {

// Adds the bridge's two scripts to a content manager and registers the message handler in
// the isolated world that only the relay script shares.
void addBridgeScripts(WebKitUserContentManager* scripts, const std::string& runKey, bool automation);

// Routes the messages of `view` (created with that content manager) to the dispatcher, one
// at a time and in order on `calls`; both must outlive the view, and `calls` must be drained
// before the exit save so that the page's last writes are in it. Large answers wait in `held`
// for the page to fetch them from the host's scheme.
void connectBridge(WebKitWebView* view, const Dispatcher& dispatcher, SerialQueue& calls,
                   std::shared_ptr<HeldReplies> held, std::string windowLabel);

// Injects one more page script into the page's own world, at document start, top frame only.
void addPageScript(WebKitUserContentManager* scripts, const char* source);

}  // namespace ritmora::gtk
