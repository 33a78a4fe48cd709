/*
 * Lays out canonical compact JSON with line breaks and two-space indentation in one pass, without
 * building a tree. The value method turns tokens into bytes in a fixed buffer, append takes the
 * longer strings, and flush hands the buffer to the write callback. They share out_, the end of
 * the pending bytes, so successive calls continue one output. A call to finish must come last,
 * since the tail stays buffered until then.
 */
#include "store/json_pretty.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "store/json_words.h"

namespace ritmora {
namespace {

bool hasQuoteOrBackslash(std::uint64_t word) { return (hasByte(word, '"') | hasByte(word, '\\')) != 0; }

constexpr std::size_t kMaxIndent = std::size_t{2} * 300;
// Past the chunk there is always room for one indentation and a short token, copied a fixed
// kShort bytes at a time, which compilers turn into a few moves instead of a call.
constexpr std::size_t kShort = 32;
// Fullness is tested once per token: from one byte below the chunk's end, the deepest line break
// (601 bytes) and a bracket reach 601 past it, within the 632 spare.
constexpr std::size_t kCapacity = PrettyWriter::kChunkBytes + kMaxIndent + kShort;

}  // namespace

// Uses the same dump arguments as canonical text, so names are spelled alike; ill-formed UTF-8
// becomes U+FFFD instead of throwing.
std::string quotedName(std::string_view name) {
    return nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PrettyWriter::PrettyWriter(std::function<void(std::string_view)> write)
    : write_(std::move(write)), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)), out_(buffer_.get()) {}

void PrettyWriter::flush() {
    write_(std::string_view(buffer_.get(), static_cast<std::size_t>(out_ - buffer_.get())));
    out_ = buffer_.get();
}

void PrettyWriter::finish() {
    if (out_ != buffer_.get()) flush();
}

// Text too long even for an emptied buffer goes straight to the callback, after the flush so that
// the order holds.
void PrettyWriter::append(std::string_view text) {
    if (out_ + text.size() > buffer_.get() + kCapacity) {
        flush();
        if (text.size() > kCapacity) return write_(text);
    }
    std::memcpy(out_, text.data(), text.size());
    out_ += text.size();
}

void PrettyWriter::value(std::string_view canonical, int level) {
    static const std::string newlineAndSpaces = "\n" + std::string(kMaxIndent, ' ');
    // A working copy of out_, stored back before flush or append and reloaded afterwards, as both
    // move the member.
    char* out = out_;
    char* const chunkEnd = buffer_.get() + kChunkBytes;
    const auto newline = [&] {
        // Level 15 gives 31 bytes and takes the fixed 32-byte copy; level 16 gives 33, copied
        // exactly. Beyond level 300 the indentation stays at 600 spaces.
        const std::size_t length = 1 + std::min<std::size_t>(2 * static_cast<std::size_t>(level), kMaxIndent);
        if (length <= kShort)
            std::memcpy(out, newlineAndSpaces.data(), kShort);
        else
            std::memcpy(out, newlineAndSpaces.data(), length);
        out += length;
    };
    const char* at = canonical.data();
    const char* const end = at + canonical.size();
    while (at < end) {
        if (out >= chunkEnd) {
            out_ = out;
            flush();
            out = out_;
        }
        const char c = *at;
        switch (c) {
            case '"': {
                // Canonical text escapes every quote inside a string, so the first quote after an
                // even run of backslashes closes it.
                const char* close = at + 1;
                for (;;) {
                    while (end - close >= 8 && !hasQuoteOrBackslash(load8(close))) close += 8;
                    while (*close != '"' && *close != '\\') ++close;
                    if (*close == '"') break;
                    close += 2;  // an escape; "\u00xx" holds neither a quote nor a backslash after it
                }
                ++close;
                const auto length = static_cast<std::size_t>(close - at);
                // The fixed copy also reads 32 bytes of source, so near the end of the text even a
                // short string goes through append.
                if (length <= kShort && static_cast<std::size_t>(end - at) >= kShort) {
                    std::memcpy(out, at, kShort);
                    out += length;
                } else {
                    out_ = out;
                    append(std::string_view(at, length));
                    out = out_;
                }
                at = close;
                continue;
            }
            case '{':
            case '[':
                // An empty container stays on one line and leaves the level unchanged.
                if (at + 1 < end && (at[1] == '}' || at[1] == ']')) {
                    *out++ = c;
                    *out++ = at[1];
                    at += 2;
                    continue;
                }
                *out++ = c;
                ++level;
                newline();
                break;
            case '}':
            case ']':
                --level;
                newline();
                *out++ = c;
                break;
            case ',':
                *out++ = ',';
                newline();
                break;
            case ':':
                *out++ = ':';
                *out++ = ' ';
                break;
            default:
                *out++ = c;
                break;
        }
        ++at;
    }
    out_ = out;
}

void writeIndented(std::string_view canonical, int level, const std::function<void(std::string_view)>& write) {
    PrettyWriter writer(write);
    writer.value(canonical, level);
    writer.finish();
}

}  // namespace ritmora
