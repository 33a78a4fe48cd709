#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ritmora {

// The bytes as UTF-8 with every maximal ill-formed subsequence replaced by one U+FFFD,
// the substitution browsers apply, so the page sees what it would see from a server.
std::string repairUtf8(std::span<const std::uint8_t> bytes);

}  // namespace ritmora
