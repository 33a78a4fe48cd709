#pragma once

#include <string_view>

namespace ritmora {

// Both scopes refuse every address holding a control character (C0, DEL or C1).

// The link opener's scope: "mailto:*", "tel:*", "http://*", "https://*", each only when no
// particular program was asked for.
bool linkScopeAllows(std::string_view url, bool programGiven);

// The shell's scope, ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ with \w taken over all of
// Unicode (letters of every script, digits, underscore). `address` is UTF-8.
bool shellScopeAllows(std::string_view address);

}  // namespace ritmora
