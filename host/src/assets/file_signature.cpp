/*
 * Names a media type from leading bytes. Checks that need more than one fixed string (RIFF and
 * FORM containers, ISO media, Matroska, zip, BMP) run first, then the signature table in its
 * written order, then the HTML tag match; the first hit wins and no hit gives nullopt. They read
 * through Bytes, a non-owning view whose has, text and le tolerate offsets past the end, so short
 * input needs no separate guard there. The returned views point at string literals and do not
 * depend on the input's lifetime.
 */
#include "assets/file_signature.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "util/ascii.h"

namespace ritmora {
namespace {

using namespace std::string_view_literals;

class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool has(std::size_t offset, std::string_view magic) const {
        // The first test keeps size() - offset from wrapping below zero when the offset lies past
        // the end.
        if (offset > bytes_.size() || bytes_.size() - offset < magic.size()) return false;
        return std::equal(magic.begin(), magic.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                          [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
    }
    std::string_view text(std::size_t offset, std::size_t length) const {
        if (offset >= bytes_.size()) return {};
        // A range that runs past the end is cut short, so the result may be shorter than asked
        // for.
        length = std::min(length, bytes_.size() - offset);
        return {reinterpret_cast<const char*>(bytes_.data()) + offset, length};
    }
    std::uint32_t le(std::size_t offset, std::size_t width) const {
        std::uint32_t value = 0;
        // Goes from the highest byte down, so bytes 08 00 with width 2 give 8. Bytes past the end
        // count as zero, and a width above 4 would push the top bytes out of the 32-bit value.
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | (offset + i < bytes_.size() ? bytes_[offset + i] : 0u);
        return value;
    }
    std::size_t size() const { return bytes_.size(); }
    // Unlike the other readers this one checks no bounds; the caller must keep i below size().
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::span<const std::uint8_t> bytes_;
};

struct Magic {
    std::size_t offset;
    // The table uses sv literals because their length includes NUL bytes: "II*\0"sv is four bytes,
    // while a plain literal would stop after the third.
    std::string_view bytes;
    std::string_view type;
};

// Longer and more specific signatures come before the ones they share a prefix with.
constexpr Magic kMagic[] = {
    // images
    {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {0, "II*\0"sv, "image/tiff"},
    {0, "MM\0*"sv, "image/tiff"},
    {0, "\0\0\x01\0"sv, "image/vnd.microsoft.icon"},
    {0, "\0\0\x02\0"sv, "image/x-icon"},
    {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    {0, "\xFF\x0A"sv, "image/jxl"},
    {0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    // fonts
    {0, "wOFF"sv, "application/font-woff"},
    {0, "wOF2"sv, "application/font-woff"},
    {0, "\0\x01\0\0\0"sv, "application/font-sfnt"},
    {0, "OTTO"sv, "application/font-sfnt"},
    {34, "LP"sv, "application/vnd.ms-fontobject"},
    // audio and video
    {0, "MThd"sv, "audio/midi"},
    {0, "OggS"sv, "audio/ogg"},
    {0, "fLaC"sv, "audio/x-flac"},
    {0, "#!AMR"sv, "audio/amr"},
    {0, "ID3"sv, "audio/mpeg"},
    {0, "\xFF\xFB"sv, "audio/mpeg"},
    {0, "\xFF\xF3"sv, "audio/mpeg"},
    {0, "\xFF\xF2"sv, "audio/mpeg"},
    {0, "\xFF\xF1"sv, "audio/aac"},
    {0, "\xFF\xF9"sv, "audio/aac"},
    {0, "FLV\x01"sv, "video/x-flv"},
    {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, "video/x-ms-asf"},
    {0, "\0\0\x01\xBA"sv, "video/mpeg"},
    {0, "\0\0\x01\xB3"sv, "video/mpeg"},
    // archives and packages
    {257, "ustar"sv, "application/x-tar"},
    {0, "\x1F\x8B\x08"sv, "application/gzip"},
    {0, "\x1F\x9D"sv, "application/x-compress"},
    {0, "\x1F\xA0"sv, "application/x-compress"},
    {0, "BZh"sv, "application/x-bzip2"},
    {0, "\x37\x7A\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    {0, "\xFD\x37\x7A\x58\x5A\0"sv, "application/x-xz"},
    {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    {0, "\x04\x22\x4D\x18"sv, "application/x-lz4"},
    {0, "LZIP"sv, "application/x-lzip"},
    {0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    {0, "!<arch>\ndebian"sv, "application/vnd.debian.binary-package"},
    {0, "!<arch>\n"sv, "application/x-unix-archive"},
    {0, "\xED\xAB\xEE\xDB"sv, "application/x-rpm"},
    {0, "Cr24"sv, "application/x-google-chrome-extension"},
    // documents and data
    {0, "%PDF"sv, "application/pdf"},
    {0, R"({\rtf)"sv, "application/rtf"},
    {0, "%!"sv, "application/postscript"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    {0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    // executables
    {0, "\0asm"sv, "application/wasm"},
    {0, "\177ELF"sv, "application/x-executable"},
    {0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    {0, "FWS"sv, "application/x-shockwave-flash"},
    {0, "CWS"sv, "application/x-shockwave-flash"},
    // text
    {0, "\xEF\xBB\xBF"sv, "text/plain"},
    {0, "\xFE\xFF"sv, "text/plain"},
    {0, "\xFF\xFE"sv, "text/plain"},
    {0, "<?xml"sv, "text/xml"},
    {0, "#!"sv, "text/x-shellscript"},
};

// Bytes 4 to 7 hold the chunk size, which varies, so the form name is matched separately at offset
// 8. An unlisted form falls through to the later checks.
std::optional<std::string_view> riffType(const Bytes& b) {
    if (b.has(0, "RIFF") && b.has(8, "WEBP")) return "image/webp";
    if (b.has(0, "RIFF") && b.has(8, "AVI ")) return "video/x-msvideo";
    if (b.has(0, "RIFF") && b.has(8, "WAVE")) return "audio/x-wav";
    if (b.has(0, "FORM") && b.has(8, "AIFF")) return "audio/x-aiff";
    return std::nullopt;
}

// ISO base media files name their flavour in the brand after "ftyp".
std::optional<std::string_view> isoMediaType(const Bytes& b) {
    // The box size fills bytes 0 to 3, so "ftyp" sits at 4. The length test guarantees a full
    // four-byte brand at 8.
    if (!b.has(4, "ftyp") || b.size() < 12) return std::nullopt;
    const std::string_view brand = b.text(8, 4);
    if (brand == "avif" || brand == "avis") return "image/avif";
    for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brand == heif) return "image/heif";
    if (brand == "M4A ") return "audio/mp4";
    if (brand == "M4V ") return "video/x-m4v";
    if (brand == "qt  ") return "video/quicktime";
    if (brand.starts_with("3g")) return "video/3gpp";
    return "video/mp4";
}

std::optional<std::string_view> matroskaType(const Bytes& b) {
    if (!b.has(0, "\x1A\x45\xDF\xA3")) return std::nullopt;
    // Both formats open with the same EBML signature; the document type string near the start
    // tells them apart.
    if (b.text(0, 64).find("webm") != std::string_view::npos) return "video/webm";
    return "video/x-matroska";
}

// Zip containers that say what they are in a first stored "mimetype" entry or by their folders.
std::optional<std::string_view> zipType(const Bytes& b) {
    if (!b.has(0, "PK\x03\x04")) return std::nullopt;
    // Offsets follow the zip local file header: compressed size at 18, name length at 26, extra
    // field length at 28, name at 30.
    const std::size_t nameLength = b.le(26, 2);
    if (b.has(30, "mimetype") && nameLength == 8) {
        // With an 8-byte name and no extra field the content starts at 30 + 8 + 0 = 38.
        const std::size_t start = 30 + nameLength + b.le(28, 2);
        const std::string_view declared = b.text(start, b.le(18, 4));
        for (std::string_view known :
             {"application/epub+zip", "application/vnd.oasis.opendocument.text",
              "application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.presentation",
              "application/vnd.oasis.opendocument.graphics"})
            if (declared == known) return known;
    }
    // Folder names are looked for in the first 4096 bytes only; a container that shows none there
    // is reported as a plain zip.
    const std::string_view head = b.text(0, 4096);
    if (head.find("word/") != std::string_view::npos)
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (head.find("xl/") != std::string_view::npos)
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (head.find("ppt/") != std::string_view::npos)
        return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    return "application/zip";
}

// The size test matters because le reads missing bytes as zero: the five-byte text "BM ok" would
// otherwise pass the reserved-bytes test.
bool isBmp(const Bytes& b) {
    // Bytes 6 to 9 are reserved zeros, which keeps plain text that starts with "BM" out.
    return b.has(0, "BM") && b.size() >= 14 && b.le(6, 4) == 0;
}

// HTML as the web's sniffing rules recognise it: a known opening tag, any letter case,
// after optional white space, ended by a space or ">".
bool isHtml(const Bytes& b) {
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    for (std::string_view tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
                                 "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"}) {
        // The index never exceeds size(), so the subtraction can't wrap. An equal length is
        // skipped too, because the byte after the tag is read below.
        if (b.size() - i <= tag.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k) {
            const auto c = static_cast<char>(b[i + k]);
            same = ascii::toUpper(c) == tag[k];
        }
        const std::uint8_t end = b[i + tag.size()];
        // For "<body>", the tag "<B" matches but is followed by "o", so the loop goes on to
        // "<BODY", which is followed by ">".
        if (same && (end == ' ' || end == '>')) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> detectFileType(std::span<const std::uint8_t> bytes) {
    const Bytes b(bytes);
    if (auto type = riffType(b)) return type;
    // Has to run before the table: an ISO file whose first box is 256 bytes long starts 00 00 01
    // 00, which the table would take for an icon.
    if (auto type = isoMediaType(b)) return type;
    if (auto type = matroskaType(b)) return type;
    if (auto type = zipType(b)) return type;
    if (isBmp(b)) return "image/bmp";
    for (const Magic& magic : kMagic)
        if (b.has(magic.offset, magic.bytes)) return magic.type;
    if (isHtml(b)) return "text/html";
    return std::nullopt;
}

}  // namespace ritmora
