/*
 * Settles where a web view may go. For a policy question from WebKit, the handler turns the
 * decision type into a request kind, reads the target address if there is one, and asks
 * decideNavigation. An allowed request is left to WebKit's default handling, while a refused one
 * is logged and ignored.
 */
#include "platform/gtk/navigation_policy.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/navigation.h"
#include "util/log.h"

namespace ritmora::gtk {
namespace {

NavigationRequest requestOf(WebKitPolicyDecisionType type) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return NavigationRequest::Navigate;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            return NavigationRequest::NewWindow;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            break;
    }
    return NavigationRequest::Response;
}

// Only navigation and new-window decisions carry an action; a response decision is another type.
std::optional<std::string_view> requestedUri(WebKitPolicyDecision* decision, NavigationRequest request) {
    if (request == NavigationRequest::Response) return std::nullopt;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) return std::nullopt;
    // The view points into text owned by the request, so it is good only while the decision lives,
    // here for the length of the handler.
    return uri;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    const NavigationRequest request = requestOf(type);
    const auto uri = requestedUri(decision, request);
    // FALSE passes the decision on to WebKit's default; TRUE claims it, so the ignore call has to
    // come before that return.
    if (decideNavigation(request, uri) == NavigationDecision::Allow) return FALSE;
    logDebug("ignored navigation to " + (uri ? std::string(*uri) : std::string("(none)")));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void keepViewOnLocalPages(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
}

}  // namespace ritmora::gtk
