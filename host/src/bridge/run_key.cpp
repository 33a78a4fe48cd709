#include "bridge/run_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ritmora {
namespace {

constexpr char kZ85Alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string encodeZ85(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) throw std::invalid_argument("Z85 needs a multiple of four bytes");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | bytes[at + i];
        char group[5];
        // The lowest digit comes out first, so the group is filled from the back: bytes 0, 0, 0,
        // 86 give 86 = 1 * 85 + 1 and the text "00011". Five digits suffice because 85^5 exceeds
        // 2^32.
        for (int i = 4; i >= 0; --i) {
            group[i] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

void fillRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::string generateRunKey() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    return encodeZ85(bytes);
}

}  // namespace ritmora
