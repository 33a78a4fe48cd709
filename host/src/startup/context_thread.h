#pragma once

#include <functional>

namespace ritmora {

struct AppContext;

// Runs `build` on a thread of its own with an 8 MiB stack, as the context is one large value
// built in one piece, and answers its result. Throws StartupError when the thread cannot be
// created or `build` throws.
AppContext buildOnContextThread(const std::function<AppContext()>& build);

}  // namespace ritmora
