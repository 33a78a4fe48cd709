#include "store/json_canonical.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json_words.h"
#include "util/page_buffer.h"

namespace ritmora {
namespace {

// The high bit of each quote, backslash, control or non-ASCII byte: the only bytes of a string
// that need a second look. The first one set is exact, later ones may be false.
std::uint64_t attentionBytes(std::uint64_t word) {
    const std::uint64_t below0x20 = (word - 0x20 * kOnes) & ~word & kHighBits;
    return below0x20 | hasByte(word, '"') | hasByte(word, '\\') | (word & kHighBits);
}

// Past JSON whitespace, indentation eight spaces at a time.
const char* skipBlank(const char* at, const char* end) {
    constexpr std::uint64_t kSpaces = ' ' * kOnes;
    while (at < end) {
        const char c = *at;
        if (c == ' ' && end - at >= 8) {
            const std::uint64_t notSpace = load8(at) ^ kSpaces;
            at += notSpace == 0 ? 8 : firstNonZeroByte(notSpace);
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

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

char* writeUtf8(char* out, unsigned codePoint) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// The characters with an escape of one letter, and those letters.
struct ShortEscape {
    char character, letter;
};
constexpr ShortEscape kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                         {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};

// The character a one-letter escape stands for, or 0.
char unescaped(char letter) {
    for (const auto& escape : kShortEscapes)
        if (escape.letter == letter) return escape.character;
    return 0;
}

// The character in a string's canonical text, as nlohmann writes it; its escape is never
// longer than the source escape it comes from.
char* writeEscaped(char* out, unsigned codePoint) {
    for (const auto& escape : kShortEscapes) {
        if (static_cast<unsigned char>(escape.character) == codePoint) {
            out[0] = '\\';
            out[1] = escape.letter;
            return out + 2;
        }
    }
    if (codePoint < 0x20) {
        constexpr char kHex[] = "0123456789abcdef";
        out[0] = '\\';
        out[1] = 'u';
        out[2] = '0';
        out[3] = '0';
        out[4] = kHex[codePoint >> 4];
        out[5] = kHex[codePoint & 0xF];
        return out + 6;
    }
    return writeUtf8(out, codePoint);
}

bool isEscaped(unsigned codePoint) { return codePoint < 0x20 || codePoint == '"' || codePoint == '\\'; }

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

// The characters of a string body in canonical text, which holds only the escapes
// writeEscaped writes.
std::string decodeCanonical(std::string_view body) {
    std::string decoded;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            decoded.push_back(body[i]);
            continue;
        }
        const char letter = body[++i];
        if (letter == 'u') {
            decoded.push_back(static_cast<char>(*hex4(body.data() + i + 1, body.data() + body.size())));
            i += 4;
        } else {
            decoded.push_back(unescaped(letter));
        }
    }
    return decoded;
}

// Whether a run of digits, with or without a minus, is an integer nlohmann keeps as one.
bool fitsInteger(std::string_view digits, bool negative) {
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

// Where the parser writes canonical text.
class Output {
public:
    virtual ~Output() = default;
    // Room for `capacity` bytes, the first `used` of them kept.
    virtual char* room(std::size_t capacity, std::size_t used) = 0;
    // Whether the output is written over the input it trails, so that its room ends
    // kUncheckedWriteRoom bytes before the reading.
    virtual bool trailsInput() const { return false; }
};

// Straight into the text that is kept, for a single value.
class TextOutput final : public Output {
public:
    explicit TextOutput(std::string& text) : text_(text) {}
    char* room(std::size_t capacity, std::size_t) override {
        text_.resize(capacity);
        return text_.data();
    }

private:
    std::string& text_;
};

// Over the file's own bytes, from the room before them, each member then copied out at its own
// size: no scratch to fault in. A number respelled longer than its source moves the rest to
// scratch once it would catch up with the reading.
class InPlaceOutput final : public Output {
public:
    explicit InPlaceOutput(char* front) : current_(front) {}
    char* room(std::size_t capacity, std::size_t used) override {
        if (trails_ && !started_) {
            started_ = true;
            return current_;
        }
        trails_ = false;
        PageBuffer grown(capacity);
        if (used > 0) std::memcpy(grown.data(), current_, used);
        scratch_ = std::move(grown);
        current_ = scratch_.data();
        return current_;
    }
    bool trailsInput() const override { return trails_; }

private:
    char* current_;
    bool trails_ = true;
    bool started_ = false;
    PageBuffer scratch_;
};

// Reads JSON text and writes its canonical form. Canonical text is never longer than its
// source, except for numbers respelled as doubles; so the output keeps room for the rest of
// the source plus kSlack, and all other writes go unchecked, short runs a whole word at a time.
class Parser {
public:
    Parser(std::string_view text, std::size_t maxDepth, Output& output)
        : begin_(text.data()),
          at_(text.data()),
          end_(text.data() + text.size()),
          maxDepth_(maxDepth),
          output_(output),
          capacity_(text.size() + kSlack),
          outBegin_(output.room(capacity_, 0)),
          out_(outBegin_) {}

    // One value at `level` of the store file's nesting. `extra` grows by what the indented
    // layout adds to it.
    bool value(int level, std::size_t depth) {
        skipWhitespace();
        if (at_ >= end_) return fail("unexpected end of input");
        switch (*at_) {
            case '{':
                return object(level, depth + 1);
            case '[':
                return array(level, depth + 1);
            case '"': {
                bool escaped = false;
                return string(escaped);
            }
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    void skipWhitespace() { at_ = skipBlank(at_, end_); }
    bool atEnd() const { return at_ >= end_; }
    char peek() const { return *at_; }
    void skip() { ++at_; }
    bool fail(std::string_view what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(at_ - begin_);
        return false;
    }
    // A string; `escaped` tells whether its canonical text holds an escape.
    bool string(bool& escaped);
    void copyPlainRun();
    // The run of strings of up to 15 bytes that need no second look, the log entries that
    // make up most of a store, each read in two words; `count` of them, and true when the last
    // one's comma was read too. Stops before any other value.
    bool shortStrings(std::size_t& count);

    std::string_view output() const { return {outBegin_, outputSize()}; }
    void clearOutput() { out_ = outBegin_; }

    std::size_t extra = 0;
    std::string error;

private:
    static constexpr std::size_t kSlack = kUncheckedWriteRoom;

    struct Member {
        std::size_t start, end;  // of its canonical text, name first
        std::size_t nameLength;
        bool nameEscaped;
        std::size_t extra;
    };

    std::size_t outputSize() const { return static_cast<std::size_t>(out_ - outBegin_); }
    // Keeps the room the unchecked writes rely on when `bytes` more are written than read.
    void makeRoom(std::size_t bytes) {
        if (output_.trailsInput() && static_cast<std::size_t>(at_ - out_) >= bytes + kSlack) return;
        const std::size_t needed = outputSize() + bytes + static_cast<std::size_t>(end_ - at_) + kSlack;
        if (!output_.trailsInput() && needed <= capacity_) return;
        const std::size_t size = outputSize();
        capacity_ = std::max(needed, 2 * capacity_);
        outBegin_ = output_.room(capacity_, size);
        out_ = outBegin_ + size;
    }

    std::string_view name(const Member& member) const { return {outBegin_ + member.start + 1, member.nameLength}; }
    // Names order by their characters, which escapes in canonical text hide.
    int compareNames(const Member& a, const Member& b) const {
        if (!a.nameEscaped && !b.nameEscaped) return name(a).compare(name(b));
        return decodeCanonical(name(a)).compare(decodeCanonical(name(b)));
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return fail("invalid literal");
        std::memcpy(out_, word.data(), word.size());
        out_ += word.size();
        at_ += word.size();
        return true;
    }
    bool number();
    bool array(int level, std::size_t depth);
    bool object(int level, std::size_t depth);
    bool separator(char close, bool& more);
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
    Output& output_;
    std::size_t capacity_;
    char* outBegin_;
    char* out_;
    std::vector<Member> members_;  // of every object being read, innermost last
};

bool Parser::shortStrings(std::size_t& count) {
    // Locals, since stores through char* could alias the members.
    const char* at = at_;
    char* out = out_;
    const char* const end = end_;
    constexpr std::size_t kLongest = 2 * sizeof(std::uint64_t) - 1;
    bool more = false;
    count = 0;
    while (end - at >= static_cast<std::ptrdiff_t>(kLongest + 2) && *at == '"') {
        const char* body = at + 1;
        const std::uint64_t first = load8(body);
        const std::uint64_t second = load8(body + sizeof first);
        std::uint64_t word = first;
        std::size_t length = 0;
        if (attentionBytes(first) == 0) {
            word = second;
            length = sizeof first;
        }
        const std::uint64_t attention = attentionBytes(word);
        // The first byte needing a look must be the closing quote.
        if ((attention & (~attention + 1) & hasByte(word, '"')) == 0) break;
        length += firstNonZeroByte(attention);
        // Both words are stored whole, the room allows it, and the output moves on by the string.
        *out = '"';
        std::memcpy(out + 1, &first, sizeof first);
        std::memcpy(out + 1 + sizeof first, &second, sizeof second);
        at = body + length + 1;
        out += length + 2;
        ++count;
        more = false;
        const char* next = skipBlank(at, end);
        if (next >= end || *next != ',') break;
        *out++ = ',';
        at = skipBlank(next + 1, end);
        more = true;
    }
    at_ = at;
    out_ = out;
    return more;
}

void Parser::copyPlainRun() {
    // Locals, since stores through char* could alias the members.
    const char* at = at_;
    char* out = out_;
    const char* const end = end_;
    // Each word is stored whole, the room allows it, and the output moves on by its plain
    // bytes only.
    for (; end - at >= 8; at += 8, out += 8) {
        const std::uint64_t word = load8(at);
        std::memcpy(out, &word, sizeof word);
        const std::uint64_t attention = attentionBytes(word);
        if (attention != 0) {
            const std::size_t plain = firstNonZeroByte(attention);
            at_ = at + plain;
            out_ = out + plain;
            return;
        }
    }
    for (; at < end; ++at, ++out) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        *out = *at;
    }
    at_ = at;
    out_ = out;
}

bool Parser::string(bool& escaped) {
    ++at_;  // the opening quote
    *out_++ = '"';
    escaped = false;
    for (;;) {
        copyPlainRun();
        if (at_ >= end_) return fail("unterminated string");
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            ++at_;
            *out_++ = '"';
            return true;
        }
        if (c < 0x20) return fail("control character in a string");
        if (c >= 0x80) {
            const auto length =
                utf8Length(reinterpret_cast<const unsigned char*>(at_), reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) return fail("ill-formed UTF-8");
            std::memcpy(out_, at_, length);
            out_ += length;
            at_ += length;
            continue;
        }
        // An escape.
        if (end_ - at_ < 2) return fail("unterminated string");
        unsigned codePoint = 0;
        switch (at_[1]) {
            case '/':
                codePoint = '/';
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
                codePoint = static_cast<unsigned char>(unescaped(at_[1]));
                if (codePoint == 0) return fail("invalid escape");
                break;
        }
        at_ += 2;
        out_ = writeEscaped(out_, codePoint);
        escaped = escaped || isEscaped(codePoint);
    }
}

bool Parser::number() {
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
        std::memcpy(out_, token.data(), token.size());
        out_ += token.size();
        return true;
    }
    // Fractions, exponents and integers beyond 64 bits become doubles; let nlohmann spell them.
    std::string spelled;
    try {
        spelled = nlohmann::json::parse(token).dump();
    } catch (const nlohmann::json::exception&) {
        return fail("number out of range");
    }
    makeRoom(spelled.size());
    std::memcpy(out_, spelled.data(), spelled.size());
    out_ += spelled.size();
    return true;
}

// After an element or member: consumes a ',' (copied, `more` set) or the closing bracket.
bool Parser::separator(char close, bool& more) {
    skipWhitespace();
    if (at_ >= end_) return fail("unexpected end of input");
    more = *at_ == ',';
    if (!more && *at_ != close) return fail(close == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
    ++at_;
    if (more) *out_++ = ',';
    return true;
}

bool Parser::array(int level, std::size_t depth) {
    if (tooDeep(depth)) return false;
    ++at_;
    *out_++ = '[';
    skipWhitespace();
    std::size_t elements = 0;
    if (at_ < end_ && *at_ == ']') {
        ++at_;
        *out_++ = ']';
        return true;
    }
    for (;;) {
        std::size_t strings = 0;
        const bool commaRead = shortStrings(strings);
        elements += strings;
        if (commaRead) continue;
        if (strings == 0) {
            if (!value(level + 1, depth)) return false;
            ++elements;
        }
        bool more = false;
        if (!separator(']', more)) return false;
        if (more) {
            skipWhitespace();
            continue;
        }
        *out_++ = ']';
        closeContainer(level, elements);
        return true;
    }
}

bool Parser::object(int level, std::size_t depth) {
    if (tooDeep(depth)) return false;
    ++at_;
    const std::size_t open = outputSize();
    *out_++ = '{';
    skipWhitespace();
    if (at_ < end_ && *at_ == '}') {
        ++at_;
        *out_++ = '}';
        return true;
    }
    const std::size_t first = members_.size();
    bool ordered = true;
    for (;;) {
        skipWhitespace();
        if (at_ >= end_ || *at_ != '"') return fail("expected a member name");
        Member member{.start = outputSize(), .end = 0, .nameLength = 0, .nameEscaped = false, .extra = 0};
        if (!string(member.nameEscaped)) return false;
        member.nameLength = outputSize() - member.start - 2;
        skipWhitespace();
        if (at_ >= end_ || *at_ != ':') return fail("expected ':'");
        ++at_;
        *out_++ = ':';
        const std::size_t extraBefore = extra;
        if (!value(level + 1, depth)) return false;
        member.end = outputSize();
        member.extra = extra - extraBefore + 1;  // the space after the colon
        extra += 1;
        if (members_.size() > first && compareNames(members_.back(), member) >= 0) ordered = false;
        members_.push_back(member);
        bool more = false;
        if (!separator('}', more)) return false;
        if (!more) break;
    }
    std::size_t kept = members_.size() - first;
    if (!ordered) {
        // Sort by name and keep the later of equal names, as a map filled in order would.
        std::vector<std::size_t> order(members_.size() - first);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = first + i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return compareNames(members_[a], members_[b]) < 0; });
        std::vector<std::size_t> keep;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Member& member = members_[order[i]];
            if (i + 1 < order.size() && compareNames(members_[order[i + 1]], member) == 0) {
                extra -= member.extra;
                continue;
            }
            keep.push_back(order[i]);
        }
        const std::string unordered(outBegin_ + open + 1, out_);
        out_ = outBegin_ + open + 1;
        for (std::size_t i = 0; i < keep.size(); ++i) {
            const Member& member = members_[keep[i]];
            if (i > 0) *out_++ = ',';
            std::memcpy(out_, unordered.data() + (member.start - open - 1), member.end - member.start);
            out_ += member.end - member.start;
        }
        kept = keep.size();
    }
    *out_++ = '}';
    closeContainer(level, kept);
    members_.resize(first);
    return true;
}

}  // namespace

std::optional<CanonicalValue> canonicalJson(std::string_view text, std::size_t maxDepth, std::string& error) {
    return canonicalJsonAt(text, 1, maxDepth, error);
}

std::optional<CanonicalValue> canonicalJsonAt(std::string_view text, int level, std::size_t maxDepth,
                                              std::string& error) {
    CanonicalValue result;
    TextOutput output(result.text);
    Parser parser(text, maxDepth, output);
    if (!parser.value(level, 0)) {
        error = parser.error;
        return std::nullopt;
    }
    parser.skipWhitespace();
    if (!parser.atEnd()) {
        parser.fail("unexpected text after the value");
        error = parser.error;
        return std::nullopt;
    }
    result.text.resize(parser.output().size());
    result.fileBytes = result.text.size() + parser.extra;
    return result;
}

bool canonicalObjectMembers(char* buffer, std::size_t size, std::size_t maxDepth,
                            const std::function<void(std::string name, CanonicalValue value)>& member,
                            std::string& error) {
    std::string_view text(buffer + kUncheckedWriteRoom, size);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    InPlaceOutput output(buffer);
    Parser parser(text, maxDepth, output);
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
            parser.clearOutput();
            bool escaped = false;
            if (!parser.string(escaped)) return failed({});
            const std::string_view quoted = parser.output();
            const std::string_view body = quoted.substr(1, quoted.size() - 2);
            std::string name = escaped ? decodeCanonical(body) : std::string(body);
            parser.skipWhitespace();
            if (parser.atEnd() || parser.peek() != ':') return failed("expected ':'");
            parser.skip();
            parser.clearOutput();
            parser.extra = 0;
            if (!parser.value(1, 1)) return failed({});
            // Copied out at its size: the parser's buffer is the whole file's.
            CanonicalValue value{.text = std::string(parser.output()), .fileBytes = 0};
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
