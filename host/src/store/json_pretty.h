#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ritmora {

// The store file's indented layout, written from canonical compact text (json_canonical.h).

// A name as the store file writes it: quoted, escaped as little as JSON allows.
std::string quotedName(std::string_view name);

// Collects the layout in chunks of about kChunkBytes and hands each to `write`: a file system
// takes a few large writes much faster than many small ones.
class PrettyWriter {
public:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    explicit PrettyWriter(std::function<void(std::string_view)> write);

    // `text` as it is.
    void append(std::string_view text);
    // A canonical value in the indented layout at nesting `level`.
    void value(std::string_view canonical, int level);
    // Hands over what is left; call once, after the last piece.
    void finish();

private:
    void flush();

    std::function<void(std::string_view)> write_;
    std::unique_ptr<char[]> buffer_;
    char* out_;
};

// Writes a canonical value in the store file's indented layout at nesting `level`, in pieces.
void writeIndented(std::string_view canonical, int level, const std::function<void(std::string_view)>& write);

}  // namespace ritmora
