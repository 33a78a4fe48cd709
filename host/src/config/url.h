#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ritmora {

// An absolute URL with an authority, the only kind the window is ever pointed at.
struct Url {
    std::string scheme;  // lower case
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;  // "/" when empty; query and fragment are not kept
};

// Throws std::runtime_error when `text` is not "scheme://host[:port][/path][?query][#fragment]".
Url parseUrl(std::string_view text);

}  // namespace ritmora
