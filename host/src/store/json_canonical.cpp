#include "store/json_canonical.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json_words.h"

namespace ritmora {
namespace {

// Whether any of the eight bytes is a quote, a backslash, a control or a non-ASCII byte: the
// only bytes of a string that need a second look.
bool mayNeedAttention(std::uint64_t word) {
    const std::uint64_t below0x20 = (word - 0x20 * kOnes) & ~word & kHighBits;
    return (below0x20 | hasByte(word, '"') | hasByte(word, '\\') | (word & kHighBits)) != 0;
}

bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629), or 0.
std::size_t utf8Length(const unsigned char* at, const unsigned char* end) {
    const unsigned char lead = at[0];
    const auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at + i < end && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continuation(1) && continuation(2) ? 3 : 0;
    if (lead == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    if (lead == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// A character as nlohmann writes it inside a string.
void appendEscaped(std::string& out, unsigned codePoint) {
    switch (codePoint) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    if (codePoint < 0x20) {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(kHex[codePoint >> 4]);
        out.push_back(kHex[codePoint & 0xF]);
        return;
    }
    appendUtf8(out, codePoint);
}

std::optional<unsigned> hex4(const char* at, const char* end) {
    if (end - at < 4) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// Whether a run of digits, with or without a minus, is an integer nlohmann keeps as one.
bool fitsInteger(std::string_view digits, bool negative) {
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

class Parser {
public:
    Parser(std::string_view text, std::size_t maxDepth)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

    // One value at `level` of the store file's nesting, appended to `out`. `extra` grows by
    // what the indented layout adds to it.
    bool value(std::string& out, int level, std::size_t depth) {
        skipWhitespace();
        if (at_ >= end_) return fail("unexpected end of input");
        switch (*at_) {
            case '{':
                return object(out, level, depth + 1);
            case '[':
                return array(out, level, depth + 1);
            case '"':
                return string(out, nullptr);
            case 't':
                return literal(out, "true");
            case 'f':
                return literal(out, "false");
            case 'n':
                return literal(out, "null");
            default:
                return number(out);
        }
    }

    void skipWhitespace() {
        while (end_ - at_ >= 8 && load8(at_) == 0x2020202020202020ULL) at_ += 8;
        while (at_ < end_ && isWhitespace(*at_)) ++at_;
    }
    bool atEnd() const { return at_ >= end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }
    char peek() const { return *at_; }
    void skip() { ++at_; }
    bool fail(std::string_view what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(at_ - begin_);
        return false;
    }
    bool string(std::string& out, std::string* decoded);

    std::size_t extra = 0;
    std::string error;

private:
    struct Member {
        std::string name;  // decoded, for ordering
        std::size_t start, end;
        std::size_t extra;
    };

    bool literal(std::string& out, std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return fail("invalid literal");
        out.append(word);
        at_ += word.size();
        return true;
    }
    bool number(std::string& out);
    bool array(std::string& out, int level, std::size_t depth);
    bool object(std::string& out, int level, std::size_t depth);
    bool separator(std::string& out, char close, bool& more);
    bool tooDeep(std::size_t depth) {
        if (depth <= maxDepth_) return false;
        fail("JSON nested deeper than " + std::to_string(maxDepth_) + " levels");
        return true;
    }
    void closeContainer(int level, std::size_t elements) {
        const auto indent = [](int at) { return 2 * static_cast<std::size_t>(at); };
        if (elements > 0) extra += elements * (1 + indent(level + 1)) + 1 + indent(level);
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    std::size_t maxDepth_;
    std::vector<Member> members_;  // of every object being read, innermost last
};

bool Parser::string(std::string& out, std::string* decoded) {
    ++at_;  // the opening quote
    out.push_back('"');
    for (;;) {
        const char* run = at_;
        while (end_ - at_ >= 8 && !mayNeedAttention(load8(at_))) at_ += 8;
        while (at_ < end_) {
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++at_;
        }
        out.append(run, at_);
        if (decoded) decoded->append(run, at_);
        if (at_ >= end_) return fail("unterminated string");
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            ++at_;
            out.push_back('"');
            return true;
        }
        if (c < 0x20) return fail("control character in a string");
        if (c >= 0x80) {
            const auto length =
                utf8Length(reinterpret_cast<const unsigned char*>(at_), reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) return fail("ill-formed UTF-8");
            out.append(at_, length);
            if (decoded) decoded->append(at_, length);
            at_ += length;
            continue;
        }
        // An escape.
        if (end_ - at_ < 2) return fail("unterminated string");
        unsigned codePoint = 0;
        switch (at_[1]) {
            case '"':
                codePoint = '"';
                break;
            case '\\':
                codePoint = '\\';
                break;
            case '/':
                codePoint = '/';
                break;
            case 'b':
                codePoint = '\b';
                break;
            case 'f':
                codePoint = '\f';
                break;
            case 'n':
                codePoint = '\n';
                break;
            case 'r':
                codePoint = '\r';
                break;
            case 't':
                codePoint = '\t';
                break;
            case 'u': {
                const auto unit = hex4(at_ + 2, end_);
                if (!unit) return fail("invalid \\u escape");
                at_ += 4;
                codePoint = *unit;
                // A lone surrogate, which JavaScript writes and JSON forbids, reads as U+FFFD.
                if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                    codePoint = 0xFFFD;
                } else if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    const auto low =
                        end_ - at_ >= 8 && at_[2] == '\\' && at_[3] == 'u' ? hex4(at_ + 4, end_) : std::nullopt;
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                        at_ += 6;
                    } else {
                        codePoint = 0xFFFD;
                    }
                }
                break;
            }
            default:
                return fail("invalid escape");
        }
        at_ += 2;
        appendEscaped(out, codePoint);
        if (decoded) appendUtf8(*decoded, codePoint);
    }
}

bool Parser::number(std::string& out) {
    const char* start = at_;
    const bool negative = at_ < end_ && *at_ == '-';
    if (negative) ++at_;
    const auto digits = [&] {
        const char* first = at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        return at_ > first;
    };
    if (at_ < end_ && *at_ == '0') {
        ++at_;
    } else if (at_ >= end_ || *at_ < '1' || *at_ > '9' || !digits()) {
        return fail("invalid value");
    }
    const std::string_view integerDigits(start + (negative ? 1 : 0), static_cast<std::size_t>(at_ - start) - negative);
    bool integral = true;
    if (at_ < end_ && *at_ == '.') {
        ++at_;
        if (!digits()) return fail("invalid number");
        integral = false;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
        ++at_;
        if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
        if (!digits()) return fail("invalid number");
        integral = false;
    }
    const std::string_view token(start, static_cast<std::size_t>(at_ - start));
    if (integral && fitsInteger(integerDigits, negative) && token != "-0") {
        out.append(token);
        return true;
    }
    // Fractions, exponents and integers beyond 64 bits become doubles; let nlohmann spell them.
    try {
        out += nlohmann::json::parse(token).dump();
    } catch (const nlohmann::json::exception&) {
        return fail("number out of range");
    }
    return true;
}

// After an element or member: consumes a ',' (copied, `more` set) or the closing bracket.
bool Parser::separator(std::string& out, char close, bool& more) {
    skipWhitespace();
    if (at_ >= end_) return fail("unexpected end of input");
    more = *at_ == ',';
    if (!more && *at_ != close) return fail(close == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
    ++at_;
    if (more) out.push_back(',');
    return true;
}

bool Parser::array(std::string& out, int level, std::size_t depth) {
    if (tooDeep(depth)) return false;
    ++at_;
    out.push_back('[');
    skipWhitespace();
    std::size_t elements = 0;
    if (at_ < end_ && *at_ == ']') {
        ++at_;
        out.push_back(']');
        return true;
    }
    for (;;) {
        if (!value(out, level + 1, depth)) return false;
        ++elements;
        bool more = false;
        if (!separator(out, ']', more)) return false;
        if (more) continue;
        out.push_back(']');
        closeContainer(level, elements);
        return true;
    }
}

bool Parser::object(std::string& out, int level, std::size_t depth) {
    if (tooDeep(depth)) return false;
    ++at_;
    const std::size_t open = out.size();
    out.push_back('{');
    skipWhitespace();
    if (at_ < end_ && *at_ == '}') {
        ++at_;
        out.push_back('}');
        return true;
    }
    const std::size_t first = members_.size();
    bool ordered = true;
    for (;;) {
        skipWhitespace();
        if (at_ >= end_ || *at_ != '"') return fail("expected a member name");
        Member member{.name = {}, .start = out.size(), .end = 0, .extra = 0};
        if (!string(out, &member.name)) return false;
        skipWhitespace();
        if (at_ >= end_ || *at_ != ':') return fail("expected ':'");
        ++at_;
        out.push_back(':');
        const std::size_t extraBefore = extra;
        if (!value(out, level + 1, depth)) return false;
        member.end = out.size();
        member.extra = extra - extraBefore + 1;  // the space after the colon
        extra += 1;
        if (members_.size() > first && !(members_.back().name < member.name)) ordered = false;
        members_.push_back(std::move(member));
        bool more = false;
        if (!separator(out, '}', more)) return false;
        if (!more) break;
    }
    if (!ordered) {
        // Sort by name and keep the later of equal names, as a map filled in order would.
        std::vector<std::size_t> order(members_.size() - first);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = first + i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return members_[a].name < members_[b].name; });
        const std::string unordered = out.substr(open + 1);
        out.resize(open + 1);
        std::vector<Member> kept;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Member& member = members_[order[i]];
            if (i + 1 < order.size() && members_[order[i + 1]].name == member.name) {
                extra -= member.extra;
                continue;
            }
            if (!kept.empty()) out.push_back(',');
            out.append(unordered, member.start - open - 1, member.end - member.start);
            kept.push_back(member);
        }
        members_.resize(first);
        for (auto& member : kept) members_.push_back(std::move(member));
    }
    out.push_back('}');
    closeContainer(level, members_.size() - first);
    members_.resize(first);
    return true;
}

}  // namespace

std::optional<CanonicalValue> canonicalJson(std::string_view text, std::size_t maxDepth, std::string& error) {
    Parser parser(text, maxDepth);
    CanonicalValue result;
    result.text.reserve(text.size());
    if (!parser.value(result.text, 1, 0)) {
        error = parser.error;
        return std::nullopt;
    }
    parser.skipWhitespace();
    if (!parser.atEnd()) {
        parser.fail("unexpected text after the value");
        error = parser.error;
        return std::nullopt;
    }
    result.fileBytes = result.text.size() + parser.extra;
    return result;
}

bool canonicalObjectMembers(std::string_view text, std::size_t maxDepth,
                            const std::function<void(std::string name, CanonicalValue value)>& member,
                            std::string& error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Parser parser(text, maxDepth);
    const auto failed = [&](std::string_view what) {
        if (!what.empty()) parser.fail(what);
        error = parser.error;
        return false;
    };
    parser.skipWhitespace();
    if (parser.atEnd()) return failed("unexpected end of input");
    if (parser.peek() != '{') {
        // Tell what it holds instead, if it is JSON at all.
        if (!canonicalJson(text, maxDepth, error)) return false;
        const char first = parser.peek();
        error = std::string("holds ") +
                (first == '['                   ? "array"
                 : first == '"'                 ? "string"
                 : first == 'n'                 ? "null"
                 : first == 't' || first == 'f' ? "boolean"
                                                : "number") +
                ", not an object";
        return false;
    }
    if (maxDepth == 0) return failed("JSON nested deeper than 0 levels");
    parser.skip();
    std::map<std::string, CanonicalValue> members;
    parser.skipWhitespace();
    if (!parser.atEnd() && parser.peek() == '}') {
        parser.skip();
    } else {
        for (;;) {
            parser.skipWhitespace();
            if (parser.atEnd() || parser.peek() != '"') return failed("expected a member name");
            std::string quoted, name;
            if (!parser.string(quoted, &name)) return failed({});
            parser.skipWhitespace();
            if (parser.atEnd() || parser.peek() != ':') return failed("expected ':'");
            parser.skip();
            CanonicalValue value;
            // Room for the rest of the file at once, then trimmed: grown by doubling, a large
            // value would keep up to twice its size for as long as it stays in the cache.
            value.text.reserve(parser.remaining());
            parser.extra = 0;
            if (!parser.value(value.text, 1, 1)) return failed({});
            if (value.text.capacity() > value.text.size() + value.text.size() / 4) value.text.shrink_to_fit();
            value.fileBytes = value.text.size() + parser.extra;
            members.insert_or_assign(std::move(name), std::move(value));
            parser.skipWhitespace();
            if (parser.atEnd()) return failed("unexpected end of input");
            if (parser.peek() == ',') {
                parser.skip();
                continue;
            }
            if (parser.peek() != '}') return failed("expected ',' or '}'");
            parser.skip();
            break;
        }
    }
    parser.skipWhitespace();
    if (!parser.atEnd()) return failed("unexpected text after the value");
    for (auto& [name, value] : members) member(name, std::move(value));
    return true;
}

}  // namespace ritmora
