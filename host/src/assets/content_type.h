#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ritmora {

// The Content-Type for a requested name and the bytes served for it. The name decides
// first, so a missing script that falls back to the document is still labelled a script.
std::string_view contentTypeFor(std::string_view requestedName, std::span<const std::uint8_t> bytes);

}  // namespace ritmora
