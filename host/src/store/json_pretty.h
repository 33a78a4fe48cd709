#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ritmora {

// The store file's indented layout, written from canonical compact text (json_canonical.h).

// A name as the store file writes it: quoted, escaped as little as JSON allows.
std::string quotedName(std::string_view name);

// Writes a canonical value in the store file's indented layout at nesting `level`, in pieces.
void writeIndented(std::string_view canonical, int level, const std::function<void(std::string_view)>& write);

}  // namespace ritmora
