#pragma once

#include <optional>
#include <string_view>

namespace ritmora {

enum class NavigationRequest {
    Navigate,   // the view itself would load the address
    NewWindow,  // a link or script asks for another window
    Response,   // a response arrived for a load already allowed
};

enum class NavigationDecision { Allow, Ignore };

// Keeps the view on the host's own pages, so the UI is never replaced by an outside page or
// an error page; outside addresses open only through the link operations.
NavigationDecision decideNavigation(NavigationRequest request, std::optional<std::string_view> uri);

}  // namespace ritmora
