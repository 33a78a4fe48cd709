#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/call.h"

namespace ritmora {

// Thrown while an operation reads its arguments; the dispatcher turns it into the rejection.
class ArgumentError : public std::runtime_error {
public:
    ArgumentError(std::string_view command, std::string_view key, std::string_view problem);
};

// Readers of one member of an operation's argument object; each throws ArgumentError.
const std::string& requireString(const Json& args, std::string_view key, std::string_view command);
// Missing and null both mean "not given".
std::optional<std::string> optionalString(const Json& args, std::string_view key, std::string_view command);
// Missing and null both mean false.
bool optionalBool(const Json& args, std::string_view key, std::string_view command);
const Json& requireObject(const Json& args, std::string_view key, std::string_view command);
std::uint32_t requireUint32(const Json& args, std::string_view key, std::string_view command);
const Json& requireValue(const Json& args, std::string_view key, std::string_view command);

}  // namespace ritmora
