#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ritmora {

// The media type that the leading bytes identify (images, fonts, audio, video, archives,
// documents, executables, HTML and marked text), or nothing.
std::optional<std::string_view> detectFileType(std::span<const std::uint8_t> bytes);

}  // namespace ritmora
