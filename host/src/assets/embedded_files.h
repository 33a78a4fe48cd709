#pragma once

#include <span>
#include <string_view>

namespace ritmora {

// A text file compiled into the program. The text is followed by a NUL byte,
// so it can be handed to C interfaces as it is.
struct EmbeddedFile {
    std::string_view name;  // file name, e.g. "bridge.js"
    std::string_view text;
};

// The scripts injected into every page (generated code).
std::span<const EmbeddedFile> pageScripts();

// Throws std::out_of_range when `name` is not among `files`.
std::string_view pageScript(std::span<const EmbeddedFile> files, std::string_view name);

inline std::string_view pageScript(std::string_view name) { return pageScript(pageScripts(), name); }

}  // namespace ritmora
