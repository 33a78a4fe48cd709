#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace ritmora {

// nlohmann's dump recurses, so every JSON text that reaches the host is held to this depth.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The text with every lone UTF-16 surrogate escape ("\ud800" without its partner) turned into
// "\ufffd": JavaScript's JSON.stringify writes them, nlohmann refuses them.
std::string repairLoneSurrogates(std::string_view text);

// Deepest nesting of arrays and objects in the text, not counting brackets inside strings.
std::size_t nestingDepth(std::string_view text);

// Parses untrusted JSON text: lone surrogates repaired, nesting capped at kMaxJsonDepth.
// Fails when the text is too deep or not JSON.
Result<nlohmann::json> parseUntrustedJson(std::string_view text);

}  // namespace ritmora
