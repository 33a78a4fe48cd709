#pragma once

#include <cstdint>
#include <span>

namespace ritmora {

// Straight (not premultiplied) RGBA rows, top to bottom, no padding.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

// The first packaging icon, decoded when the program was built (generated code).
WindowIcon defaultWindowIcon();

}  // namespace ritmora
