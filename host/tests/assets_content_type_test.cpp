/*
 * Checks how contentTypeFor picks a media type from a file name and the file's bytes. One
 * parameterised test is fed by three tables, which follow the expected order of decision. Certain
 * extensions win whatever the bytes say, then known byte signatures count, and last comes a
 * fallback to further extensions and finally to text/html.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/content_type.h"

namespace ritmora {
namespace {

using namespace std::string_literals;

// A zip whose first entry is a stored "mimetype" file, the way EPUB and OpenDocument begin.
std::string zipWithMimetype(const std::string& mimetype) {
    // Lays out a zip local file header by hand. The signature and 14 zeros fill offsets 0 to 17,
    // which leaves the compression method at 0, meaning stored. The size goes to offset 18.
    std::string header = "PK\x03\x04"s + std::string(14, '\0');
    // Only one byte of the size field is written, so the text must not exceed 255 characters; the
    // OpenDocument type used below has 39.
    header += static_cast<char>(mimetype.size());
    header += std::string(7, '\0');
    // Offset 26 takes the name length 8 and an extra length of 0, so the name starts at 30 and its
    // content at 38. The s suffix keeps the zero bytes, at which a plain literal would end when
    // converted to a string.
    header += "\x08\x00\x00\x00"s + "mimetype" + mimetype;
    return header;
}

struct TypeCase {
    std::string name;
    std::string bytes;
    std::string type;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages.
// PrintToString escapes the bytes, many of which are not printable.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name << " " << testing::PrintToString(c.bytes); }

class ContentType : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsNameThenBytesThenFallback) {
    const TypeCase& c = GetParam();
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(contentTypeFor(c.name, bytes), c.type);
}

// Serves as real PNG content and also as misleading content for names whose extension must win.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kDocument = "<!doctype html>\n<html lang=\"en\"></html>";

// The bytes are either empty or point to another type, so the extension alone can produce the
// result: icon.svg with PNG bytes stays image/svg+xml. style.CSS shows that letter case does not
// matter.
INSTANTIATE_TEST_SUITE_P(
    FixedExtensions, ContentType,
    testing::Values(TypeCase{"style.CSS", "", "text/css"}, TypeCase{"theme.less", "", "text/css"},
                    TypeCase{"theme.sass", "", "text/css"}, TypeCase{"theme.styl", "", "text/css"},
                    TypeCase{"habits.csv", "", "text/csv"}, TypeCase{"assets/index.js", kDocument, "text/javascript"},
                    TypeCase{"worker.mjs", "", "text/javascript"}, TypeCase{"data.json", "", "application/json"},
                    TypeCase{"data.jsonld", "", "application/ld+json"}, TypeCase{"icon.svg", kPng, "image/svg+xml"},
                    TypeCase{"notes.txt", kDocument, "text/plain"}, TypeCase{"index.html", kPng, "text/html"}));

// Containers that share an outer signature are told apart by an inner tag: RIFF with WEBP is an
// image, RIFF with WAVE is sound, and ftyp is followed by avif, isom or qt. The tar mark sits at
// offset 257, hence the padding. "BMW owners club" shows that the letters BM alone do not make a
// bitmap. Some literals are split because a hex escape swallows every hex digit after it: \x1C
// followed directly by ftypavif would take the f as well.
INSTANTIATE_TEST_SUITE_P(
    Signatures, ContentType,
    testing::Values(
        TypeCase{"photo.png", kPng, "image/png"}, TypeCase{"photo", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        TypeCase{"photo.jpg", "\xFF\xD8\xFF\xE0"s, "image/jpeg"}, TypeCase{"anim.gif", "GIF89a", "image/gif"},
        TypeCase{"photo.avif",
                 "\0\0\0\x1C"
                 "ftypavif"s,
                 "image/avif"},
        TypeCase{"picture.bmp", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
        TypeCase{"font.woff", "wOFF\0\x01\0\0"s, "application/font-woff"},
        TypeCase{"font.woff2", "wOF2\0\x01\0\0"s, "application/font-woff"},
        TypeCase{"font.ttf", "\0\x01\0\0\0\x10"s, "application/font-sfnt"},
        TypeCase{"font.otf", "OTTO", "application/font-sfnt"}, TypeCase{"song.mp3", "ID3\x04"s, "audio/mpeg"},
        TypeCase{"song.ogg", "OggS", "audio/ogg"}, TypeCase{"sound.wav", "RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"},
        TypeCase{"clip.mp4",
                 "\0\0\0\x18"
                 "ftypisom"s,
                 "video/mp4"},
        TypeCase{"clip.mov",
                 "\0\0\0\x14"
                 "ftypqt  "s,
                 "video/quicktime"},
        TypeCase{"clip.webm", "\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"s, "video/webm"},
        TypeCase{"clip.mkv", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, "video/x-matroska"},
        TypeCase{"archive.zip", "PK\x03\x04\x14\0\0\0"s, "application/zip"},
        TypeCase{"book.epub", zipWithMimetype("application/epub+zip"), "application/epub+zip"},
        TypeCase{"letter.odt", zipWithMimetype("application/vnd.oasis.opendocument.text"),
                 "application/vnd.oasis.opendocument.text"},
        TypeCase{"backup.tar", std::string(257, '\0') + "ustar\0"s, "application/x-tar"},
        TypeCase{"backup.gz", "\x1F\x8B\x08\0"s, "application/gzip"},
        TypeCase{"backup.7z", "7z\xBC\xAF\x27\x1C"s, "application/x-7z-compressed"},
        TypeCase{"manual.pdf", "%PDF-1.7", "application/pdf"},
        TypeCase{"module.wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
        TypeCase{"program",
                 "\x7F"
                 "ELF\x02"s,
                 "application/x-executable"},
        // HTML by its leading tag, any case, after white space, ended by a space or ">"
        TypeCase{"x.bin", " \r\n\t<HTML>", "text/html"}, TypeCase{"x.bin", "<script src=a.js>", "text/html"},
        TypeCase{"x.bin", "<!-- note -->", "text/html"}, TypeCase{"x.bin", "<htmlx>", "application/octet-stream"},
        TypeCase{"x.bin", "<b", "application/octet-stream"},
        TypeCase{"x.bin", "BMW owners club", "application/octet-stream"}));

// favicon.ico gets the icon type with plain words and with icon bytes alike, and clip.MP4 shows
// that this step ignores letter case too. With an unknown extension and no bytes, or with no name
// at all, the answer ends at text/html.
INSTANTIATE_TEST_SUITE_P(Fallbacks, ContentType,
                         testing::Values(TypeCase{"blob.bin", "\x01\x02\x03"s, "application/octet-stream"},
                                         TypeCase{"favicon.ico", "plain words", "image/vnd.microsoft.icon"},
                                         TypeCase{"favicon.ico", "\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon"},
                                         TypeCase{"clip.MP4", "", "video/mp4"},
                                         // a byte-order mark only says "text", so the extension still decides
                                         TypeCase{"letter.rtf", "\xEF\xBB\xBFhello"s, "application/rtf"},
                                         TypeCase{"readme", "\xEF\xBB\xBFhello"s, "text/html"},
                                         TypeCase{"list", kDocument, "text/html"},
                                         TypeCase{"data.xyz", "", "text/html"}, TypeCase{"", "", "text/html"}));

}  // namespace
}  // namespace ritmora
