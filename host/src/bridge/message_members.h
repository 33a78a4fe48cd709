#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ritmora {

// A page message, {"cmd", "args": {...}, "key"} as the relay writes it, split into its members'
// source texts by one pass that reads none of their values: the caller reads each with the
// canonical reader, which checks it.
struct MessageMembers {
    using Members = std::vector<std::pair<std::string, std::string_view>>;
    Members top;   // every member but "args"
    Members args;  // the members of "args"
};

// May read an argument's value itself as the pass reaches it: given the source text of the
// "cmd" member met so far (empty when none), the argument's name and the text from its value
// on, it answers the length the value took, 0 when it is no JSON value, or nothing to leave
// it to the pass.
using ArgumentReader =
    std::function<std::optional<std::size_t>(std::string_view cmd, std::string_view name, std::string_view rest)>;

// Nothing when the message is not an object whose "args" is an object, when a name holds an
// escape, a control or non-ASCII byte or comes twice in one object, or when the text around
// the values is not JSON.
std::optional<MessageMembers> splitMessage(std::string_view message, const ArgumentReader& readArgument);

}  // namespace ritmora
