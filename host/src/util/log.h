#pragma once

#include <string_view>

namespace ritmora {

// Host diagnostics on stderr, one "ritmora: " line each. Debug lines exist only in builds
// without NDEBUG, so release builds stay quiet about routine misses.
void logDebug(std::string_view message);
void logError(std::string_view message);

}  // namespace ritmora
