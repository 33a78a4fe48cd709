/*
 * Decides from the request kind and address alone and keeps no state; whatever is not expressly
 * allowed ends as Ignore.
 */
#include "app/navigation.h"

#include "app/local_origin.h"

namespace ritmora {

NavigationDecision decideNavigation(NavigationRequest request, std::optional<std::string_view> uri) {
    switch (request) {
        case NavigationRequest::Response:
            return NavigationDecision::Allow;
        case NavigationRequest::Navigate:
            // A missing address counts as outside, and is tested before the dereference.
            return uri && isLocalPage(*uri) ? NavigationDecision::Allow : NavigationDecision::Ignore;
        case NavigationRequest::NewWindow:
            break;
    }
    return NavigationDecision::Ignore;
}

}  // namespace ritmora
