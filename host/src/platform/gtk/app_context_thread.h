#pragma once

namespace ritmora {
struct AppContext;
}

namespace ritmora::gtk {

// Builds the application context on a thread of its own with an 8 MiB stack, as the context
// is one large value built in one piece. Ends the process with status 101 when it fails.
AppContext buildAppContextOnLargeStack();

}  // namespace ritmora::gtk
