#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight bytes at a time: the JSON reader and writer skip string bodies this way.
namespace ritmora {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t load8(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Non-zero when one of the eight bytes of `word` is `byte`.
inline std::uint64_t hasByte(std::uint64_t word, std::uint64_t byte) {
    const std::uint64_t x = word ^ (byte * kOnes);
    return (x - kOnes) & ~x & kHighBits;
}

// Word-at-a-time scanning finds bytes in memory order only when the low byte comes first.
static_assert(std::endian::native == std::endian::little);

// The index of the first byte in memory order that is not zero.
inline std::size_t firstNonZeroByte(std::uint64_t word) { return static_cast<std::size_t>(std::countr_zero(word)) / 8; }

}  // namespace ritmora
