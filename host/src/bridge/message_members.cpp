#include "bridge/message_members.h"

#include <algorithm>

#include "store/record_texts.h"

namespace ritmora {
namespace {

class Splitter {
public:
    Splitter(std::string_view text, const ArgumentReader& readArgument) : text_(text), readArgument_(readArgument) {}

    std::optional<MessageMembers> split() {
        skipBlanks();
        if (!object([this](const std::string& name) { return topMember(name); })) return std::nullopt;
        skipBlanks();
        if (at_ != text_.size() || !sawArgs_) return std::nullopt;
        return std::move(members_);
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    bool take(char c) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // A name of plain ASCII, whose bytes are its characters.
    std::optional<std::string> name() {
        if (!take('"')) return std::nullopt;
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20 || c >= 0x80 || c == '\\') return std::nullopt;
            ++at_;
        }
        if (at_ >= text_.size()) return std::nullopt;
        return std::string(text_.substr(start, at_++ - start));
    }
    // The object at the reading position; `member` reads each value and adds the member.
    template <typename Member>
    bool object(Member member) {
        if (!take('{')) return false;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        do {
            auto memberName = name();
            if (!memberName || !take(':')) return false;
            skipBlanks();
            if (!member(std::move(*memberName))) return false;
        } while (take(','));
        return take('}');
    }
    // Adds the member whose value is `length` bytes from the reading position.
    bool add(MessageMembers::Members& members, std::string name, std::size_t length) {
        if (length == 0) return false;
        const bool repeated =
            std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.first == name; });
        if (repeated) return false;
        members.emplace_back(std::move(name), text_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool topMember(const std::string& name) {
        if (name == "args") {
            if (sawArgs_) return false;
            sawArgs_ = true;
            return object([this](std::string argument) { return argumentMember(std::move(argument)); });
        }
        if (!add(members_.top, name, jsonValueLength(text_.substr(at_)))) return false;
        if (name == "cmd") cmd_ = members_.top.back().second;
        return true;
    }
    bool argumentMember(std::string name) {
        const std::string_view rest = text_.substr(at_);
        const auto length = readArgument_(cmd_, name, rest);
        return add(members_.args, std::move(name), length ? *length : jsonValueLength(rest));
    }

    std::string_view text_;
    const ArgumentReader& readArgument_;
    std::size_t at_ = 0;
    bool sawArgs_ = false;
    std::string_view cmd_;
    MessageMembers members_;
};

}  // namespace

std::optional<MessageMembers> splitMessage(std::string_view message, const ArgumentReader& readArgument) {
    return Splitter(message, readArgument).split();
}

}  // namespace ritmora
