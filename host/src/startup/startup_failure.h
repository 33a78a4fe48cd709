#pragma once

#include <string_view>

namespace ritmora {

// Writes the one line on stderr and ends the process with status 101.
[[noreturn]] void failStartup(std::string_view message);

}  // namespace ritmora
