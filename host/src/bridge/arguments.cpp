#include "bridge/arguments.h"

#include <limits>

namespace ritmora {
namespace {

// The pointer refers into args, and null stands for a missing key.
const Json* member(const Json& args, std::string_view key) {
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(std::string_view command, std::string_view key, std::string_view expected,
                            const Json& value) {
    throw ArgumentError(command, key, "expected " + std::string(expected) + ", found " + value.type_name());
}

}  // namespace

ArgumentError::ArgumentError(std::string_view command, std::string_view key, std::string_view problem)
    : std::runtime_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                         "`: " + std::string(problem)) {}

// A JSON null counts as present here, so in requireString it fails as a wrong type, not as a
// missing key.
const Json& requireValue(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = member(args, key);
    if (!value) throw ArgumentError(command, key, "missing required key " + std::string(key));
    return *value;
}

const std::string& requireString(const Json& args, std::string_view key, std::string_view command) {
    const Json& value = requireValue(args, key, command);
    if (!value.is_string()) wrongType(command, key, "a string", value);
    // Refers to the string inside args, which must outlive the result.
    return value.get_ref<const std::string&>();
}

std::optional<std::string> optionalString(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = member(args, key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) wrongType(command, key, "a string", *value);
    return value->get<std::string>();
}

bool optionalBool(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = member(args, key);
    if (!value || value->is_null()) return false;
    if (!value->is_boolean()) wrongType(command, key, "true or false", *value);
    return value->get<bool>();
}

const Json& requireObject(const Json& args, std::string_view key, std::string_view command) {
    const Json& value = requireValue(args, key, command);
    if (!value.is_object()) wrongType(command, key, "an object", value);
    return value;
}

std::uint32_t requireUint32(const Json& args, std::string_view key, std::string_view command) {
    const Json& value = requireValue(args, key, command);
    // Compared as 64 bits, so 4294967296 is refused and not wrapped to 0. The unsigned test comes
    // first and turns away -1 and 1.5.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        wrongType(command, key, "an unsigned 32-bit number", value);
    return value.get<std::uint32_t>();
}

}  // namespace ritmora
