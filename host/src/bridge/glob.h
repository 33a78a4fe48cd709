#pragma once

#include <string_view>

namespace ritmora {

// Glob match where "*" stands for any run of characters ("/" included) and every other
// character stands for itself.
bool globMatches(std::string_view pattern, std::string_view text);

}  // namespace ritmora
