#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ritmora {

// The store keeps each value as its canonical compact JSON text: exactly what nlohmann's
// dump(-1, ' ', false, replace) writes for the value the text parses to (object members in
// byte order of their names, the later of two equal names, the fewest escapes, UTF-8 as is).
// It serves and saves that text without building a tree.

struct CanonicalValue {
    std::string text;
    // The size of the value in the store file's indented layout, as a member of the top object.
    std::size_t fileBytes = 0;
};

// Checks `text` as one JSON value (lone surrogate escapes read as U+FFFD, nesting at most
// `maxDepth`) and answers its canonical form; nothing, with `error` set, when it is not JSON.
std::optional<CanonicalValue> canonicalJson(std::string_view text, std::size_t maxDepth, std::string& error);
// The same for a value nested at `level` of the file's layout (a member of the top object is at
// level 1, an element of its list at 2), which sets what fileBytes counts.
std::optional<CanonicalValue> canonicalJsonAt(std::string_view text, int level, std::size_t maxDepth,
                                              std::string& error);

// The bytes the parser may write past its output, unchecked.
inline constexpr std::size_t kUncheckedWriteRoom = 32;

// The same for a whole store file, read in place: its `size` bytes follow kUncheckedWriteRoom
// bytes of room in `buffer`, and the canonical text is written over them. A leading byte-order
// mark is skipped, the top value must be an object, whose members are handed to `member` in
// byte order of their names, duplicates resolved. False, with `error` set, when the text is not
// JSON or its top value no object.
bool canonicalObjectMembers(char* buffer, std::size_t size, std::size_t maxDepth,
                            const std::function<void(std::string name, CanonicalValue value)>& member,
                            std::string& error);

}  // namespace ritmora
