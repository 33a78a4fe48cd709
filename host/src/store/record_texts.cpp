#include "store/record_texts.h"

#include <cstring>

#include "store/json_words.h"
#include "util/page_buffer.h"

namespace ritmora {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// The first byte from `at` that `marks` (a word's high bits) and `isMark` (one byte) pick, or
// `end`.
template <typename Marks, typename IsMark>
const char* firstMarked(const char* at, const char* end, Marks marks, IsMark isMark) {
    for (; end - at >= 8; at += 8) {
        if (const std::uint64_t found = marks(load8(at)); found != 0) return at + firstNonZeroByte(found);
    }
    while (at < end && !isMark(*at)) ++at;
    return at;
}

// Past the closing quote of the string whose opening quote is at `at`, or nullptr.
const char* pastString(const char* at, const char* end) {
    const auto marks = [](std::uint64_t word) { return hasByte(word, '"') | hasByte(word, '\\'); };
    const auto isMark = [](char c) { return c == '"' || c == '\\'; };
    for (++at;;) {
        at = firstMarked(at, end, marks, isMark);
        if (at >= end) return nullptr;
        if (*at == '"') return at + 1;
        at += 2;  // an escape, whose second byte is never the closing quote
    }
}

// Past the bracket that closes the one at `at`, or nullptr.
const char* pastContainer(const char* at, const char* end) {
    const auto marks = [](std::uint64_t word) {
        return hasByte(word, '"') | hasByte(word, '{') | hasByte(word, '}') | hasByte(word, '[') | hasByte(word, ']');
    };
    const auto isMark = [](char c) { return c == '"' || c == '{' || c == '}' || c == '[' || c == ']'; };
    std::size_t depth = 0;
    while (at < end) {
        at = firstMarked(at, end, marks, isMark);
        if (at >= end) return nullptr;
        switch (*at) {
            case '"':
                at = pastString(at, end);
                if (!at) return nullptr;
                continue;
            case '{':
            case '[':
                ++depth;
                break;
            default:
                if (--depth == 0) return at + 1;
                break;
        }
        ++at;
    }
    return nullptr;
}

bool inScalar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.';
}

// What the file's layout adds around a list of `count` elements at level 1: each element's
// line break and indentation, and the closing bracket's.
std::size_t listLayout(std::size_t count) { return count == 0 ? 0 : count * (1 + 4) + 1 + 2; }

}  // namespace

std::size_t jsonValueLength(std::string_view text) {
    if (text.empty()) return 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* past = nullptr;
    if (*begin == '"') {
        past = pastString(begin, end);
    } else if (*begin == '{' || *begin == '[') {
        past = pastContainer(begin, end);
    } else {
        past = begin;
        while (past < end && inScalar(*past)) ++past;
    }
    return past ? static_cast<std::size_t>(past - begin) : 0;
}

std::optional<RecordTexts::Read> RecordTexts::read(std::string_view text, std::size_t maxDepth) {
    // A list's elements sit one level deeper, and the depth only matters for lists the limit admits.
    if (!text.empty() && text.front() == '[' && maxDepth >= 2) return readList(text, maxDepth);
    const std::size_t length = jsonValueLength(text);
    if (length == 0) return std::nullopt;
    std::string error;
    auto value = canonicalJson(text.substr(0, length), maxDepth, error);
    if (!value) return std::nullopt;
    return Read{.value = std::make_shared<const CanonicalValue>(std::move(*value)), .length = length};
}

std::optional<RecordTexts::Read> RecordTexts::readList(std::string_view text, std::size_t maxDepth) {
    std::lock_guard lock(mutex_);
    // Records read under another limit might not pass this one.
    const auto last = maxDepth == maxDepth_ ? list_.lock() : nullptr;
    const std::vector<Record> noRecords;
    const std::vector<Record>& before = last ? records_ : noRecords;
    const auto sourceOf = [&](const Record& record) {
        return record.sourceIsText ? std::string_view(last->text).substr(record.start, record.size)
                                   : std::string_view(sources_).substr(record.sourceStart, record.sourceSize);
    };

    // Each element: the canonical text of a record kept from the last list, or read anew.
    struct Element {
        const Record* kept;
        std::optional<CanonicalValue> read;
        std::string_view source;
    };
    std::vector<Element> elements;
    std::size_t next = 0;  // the kept record the next element most likely repeats
    std::size_t at = skipBlanks(text, 1);
    if (at < text.size() && text[at] == ']') {
        ++at;
    } else {
        for (;;) {
            const std::string_view rest = text.substr(at);
            // The record in the same place, or the one after it when one was taken out or changed.
            // Only values that end at a quote or bracket may be taken as equal by their bytes: a
            // number's bytes could go on.
            const Record* kept = nullptr;
            for (std::size_t candidate = next; candidate < before.size() && candidate < next + 2; ++candidate) {
                const std::string_view source = sourceOf(before[candidate]);
                if (source.front() != '"' && source.front() != '{' && source.front() != '[') continue;
                if (rest.size() >= source.size() && std::memcmp(rest.data(), source.data(), source.size()) == 0) {
                    kept = &before[candidate];
                    next = candidate + 1;
                    break;
                }
            }
            if (kept) {
                const std::string_view source = rest.substr(0, kept->sourceIsText ? kept->size : kept->sourceSize);
                elements.push_back({.kept = kept, .read = std::nullopt, .source = source});
            } else {
                const std::size_t length = jsonValueLength(rest);
                if (length == 0) return std::nullopt;
                std::string error;
                auto read = canonicalJsonAt(rest.substr(0, length), 2, maxDepth - 1, error);
                if (!read) return std::nullopt;
                elements.push_back({.kept = nullptr, .read = std::move(read), .source = rest.substr(0, length)});
            }
            at = skipBlanks(text, at + elements.back().source.size());
            if (at >= text.size()) return std::nullopt;
            if (text[at] == ']') {
                ++at;
                break;
            }
            if (text[at] != ',') return std::nullopt;
            at = skipBlanks(text, at + 1);
        }
    }

    // One copy into the new list's text; a record's source is kept apart only when it is not
    // its canonical text already.
    std::size_t size = 2 + (elements.empty() ? 0 : elements.size() - 1);
    for (const auto& element : elements) size += element.kept ? element.kept->size : element.read->text.size();
    std::size_t extra = listLayout(elements.size());
    CanonicalValue list;
    list.text.reserve(size);
    adviseLargePages(list.text.data(), size);
    list.text.push_back('[');
    std::vector<Record> records;
    records.reserve(elements.size());
    std::string sources;
    for (const auto& element : elements) {
        if (!records.empty()) list.text.push_back(',');
        const std::string_view canonical =
            element.kept ? std::string_view(last->text).substr(element.kept->start, element.kept->size)
                         : std::string_view(element.read->text);
        Record record{.start = list.text.size(),
                      .size = canonical.size(),
                      .extra = element.kept ? element.kept->extra : element.read->fileBytes - canonical.size(),
                      .sourceStart = 0,
                      .sourceSize = 0,
                      .sourceIsText = element.kept ? element.kept->sourceIsText : element.source == canonical};
        if (!record.sourceIsText) {
            record.sourceStart = sources.size();
            record.sourceSize = element.source.size();
            sources.append(element.source);
        }
        list.text.append(canonical);
        extra += record.extra;
        records.push_back(record);
    }
    list.text.push_back(']');
    list.fileBytes = list.text.size() + extra;

    auto value = std::make_shared<const CanonicalValue>(std::move(list));
    list_ = value;
    maxDepth_ = maxDepth;
    records_ = std::move(records);
    sources_ = std::move(sources);
    return Read{.value = std::move(value), .length = at};
}

}  // namespace ritmora
