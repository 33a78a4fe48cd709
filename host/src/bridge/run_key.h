#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ritmora {

// Z85 text of bytes whose count is a multiple of four (ZeroMQ RFC 32).
std::string encodeZ85(std::span<const std::uint8_t> bytes);

// Fills `bytes` from getrandom; throws std::runtime_error when the kernel cannot supply them.
void fillRandom(std::span<std::uint8_t> bytes);

// A fresh per-run bridge key: 16 bytes from getrandom, 20 characters of Z85.
// Throws std::runtime_error when the kernel cannot supply randomness.
std::string generateRunKey();

}  // namespace ritmora
