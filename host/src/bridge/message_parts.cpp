#include "bridge/message_parts.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace ritmora {
namespace {

// A decimal number up to `stop`, advancing `text` past both.
template <typename Number>
bool readNumber(std::string_view& text, char stop, Number& out) {
    const auto* end = text.data() + text.size();
    const auto [after, error] = std::from_chars(text.data(), end, out);
    if (error != std::errc{} || after == text.data() || after == end || *after != stop) return false;
    text.remove_prefix(static_cast<std::size_t>(after - text.data()) + 1);
    return true;
}

}  // namespace

std::optional<MessageParts::Header> MessageParts::parse(std::string_view message) {
    if (!isPart(message)) return std::nullopt;
    message.remove_prefix(1);
    Header header{};
    if (!readNumber(message, ',', header.id) || !readNumber(message, ',', header.index) ||
        !readNumber(message, '\n', header.count))
        return std::nullopt;
    if (header.count < 2 || header.index >= header.count) return std::nullopt;
    header.text = message;
    return header;
}

void MessageParts::drop() {
    id_.reset();
    next_ = count_ = 0;
    std::string().swap(joined_);
}

MessageParts::Outcome MessageParts::take(std::string_view message) {
    complete_.clear();
    if (!isPart(message)) {
        drop();
        return Outcome::Whole;
    }
    const auto part = parse(message);
    if (part && part->index == 0) {
        drop();
        id_ = part->id;
        count_ = part->count;
    }
    const bool follows = part && id_ == part->id && part->index == next_ && part->count == count_;
    if (!follows || joined_.size() + part->text.size() > maxBytes_) {
        drop();
        return Outcome::Refused;
    }
    // Parts are of one size but the last, so the first tells how much the whole will need.
    if (part->index == 0) joined_.reserve(std::min(maxBytes_, part->text.size() * part->count));
    joined_.append(part->text);
    if (++next_ < count_) return Outcome::Pending;
    complete_ = std::move(joined_);
    drop();
    return Outcome::Complete;
}

}  // namespace ritmora
