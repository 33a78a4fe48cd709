#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ritmora {

// A page call too large to hand over at once arrives as numbered parts, each its own message:
//   #<id>,<index>,<count>\n<text>
// with index 0 to count - 1 in order; the texts joined are the call's whole message. Each part
// is small enough for the engine to pass without holding up a frame on either side.
class MessageParts {
public:
    enum class Outcome {
        Whole,     // not a part: the message is a call of its own
        Pending,   // a part taken; more are to come
        Complete,  // the last part: `complete()` holds the joined message
        Refused,   // a part that does not follow, or too large: it and the parts before are dropped
    };

    explicit MessageParts(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    static bool isPart(std::string_view message) { return message.starts_with('#'); }

    // Anything but the next part of the call being joined drops that call: a part 0 starts a
    // new one (a reloaded page numbers afresh), and a whole message never falls inside one.
    Outcome take(std::string_view message);

    // The joined message after Complete, moved out; empty otherwise.
    std::string complete() { return std::exchange(complete_, {}); }

private:
    struct Header {
        unsigned long long id;
        std::size_t index;
        std::size_t count;
        std::string_view text;
    };
    static std::optional<Header> parse(std::string_view message);
    void drop();

    std::size_t maxBytes_;
    std::optional<unsigned long long> id_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::string joined_;
    std::string complete_;
};

}  // namespace ritmora
