#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_table.h"
#include "assets/serve_asset.h"

namespace ritmora {
// Declared outside the unnamed namespace below, because a declaration inside it would name a
// different function, local to this source file.
const AssetTable& fixtureAssets();  // generated from tests/fixtures/assets
}

namespace ritmora {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string fixture(const std::string& key) {
    // substr(1) drops the leading slash of the key. Joining a path that starts with a slash would
    // discard the fixture directory and read from the file system root.
    const auto path = std::filesystem::path(RITMORA_TEST_FIXTURES) / "assets" / key.substr(1);
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string and no error, so a wrong key shows up
    // only as a body that differs.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string bodyOf(const AssetResponse& response) { return {response.body.begin(), response.body.end()}; }

// The complete list in its exact order: the tests compare whole vectors, so an added or moved
// header makes them fail. Error answers carry the same list with text/plain.
Headers headersFor(const std::string& type) {
    return {{"Content-Type", type}, {"Access-Control-Allow-Origin", "ritmora://localhost"}};
}

struct ServeCase {
    const char* uri;
    const char* servedKey;  // the fixture file whose bytes make the body
    const char* type;
};

void PrintTo(const ServeCase& c, std::ostream* out) { *out << c.uri; }

class ServeAsset : public testing::TestWithParam<ServeCase> {};

TEST_P(ServeAsset, AnswersWithTheFileAndItsType) {
    const ServeCase& c = GetParam();
    const AssetResponse response = serveAsset(fixtureAssets(), c.uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, headersFor(c.type));
    EXPECT_EQ(bodyOf(response), fixture(c.servedKey));
}

// Query, fragment and a trailing slash are dropped and percent escapes decoded before the lookup.
// A path may also match with .html or /index.html added: /about finds /about.html and /guide/
// finds /guide/index.html. Otherwise /index.html answers, still with status 200. Case counts, so
// /About.html falls back to it, and so does an address on another host even though its path names
// an existing file.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAsset,
    testing::Values(
        ServeCase{"ritmora://localhost", "/index.html", "text/html"},
        ServeCase{"ritmora://localhost/", "/index.html", "text/html"},
        ServeCase{"ritmora://localhost/index.html?x=1#/list", "/index.html", "text/html"},
        // a route name typed as a path: the document, recognised by its leading tag
        ServeCase{"ritmora://localhost/list", "/index.html", "text/html"},
        ServeCase{"ritmora://localhost/assets/List-Ab3-x_9Z.js", "/assets/List-Ab3-x_9Z.js", "text/javascript"},
        ServeCase{"ritmora://localhost/assets/List-Ab3-x_9Z.js/", "/assets/List-Ab3-x_9Z.js", "text/javascript"},
        ServeCase{"ritmora://localhost/assets/List%2DAb3-x_9Z.js", "/assets/List-Ab3-x_9Z.js", "text/javascript"},
        ServeCase{"ritmora://localhost/assets/caf%C3%A9%20menu.txt", "/assets/café menu.txt", "text/plain"},
        ServeCase{"ritmora://localhost/assets/font-latin-Cw9WDUCC.woff2", "/assets/font-latin-Cw9WDUCC.woff2",
                  "application/font-woff"},
        ServeCase{"ritmora://localhost/assets/photo-Ci_Cc_5A.webp", "/assets/photo-Ci_Cc_5A.webp", "image/webp"},
        // png is not in the fixed list, so the document's bytes decide
        ServeCase{"ritmora://localhost/assets/photo.PNG", "/index.html", "text/html"},
        // a missing script still gets the script type, named by the request
        ServeCase{"ritmora://localhost/assets/Missing-00000000.js", "/index.html", "text/javascript"},
        ServeCase{"ritmora://localhost/about", "/about.html", "text/html"},
        ServeCase{"ritmora://localhost/guide/", "/guide/index.html", "text/html"},
        ServeCase{"ritmora://localhost/About.html", "/index.html", "text/html"},
        ServeCase{"https://example.com/about.html", "/index.html", "text/html"}));

TEST(ServeAssetDocument, ReplacesInvalidUtf8InHtml) {
    const AssetResponse response = serveAsset(fixtureAssets(), "ritmora://localhost/latin1.html");
    // The expected text is spelled out because the body differs from the file: the invalid part
    // becomes U+FFFD, written EF BF BD, while the valid four-byte character at the end is kept.
    EXPECT_EQ(bodyOf(response), "<!DOCTYPE html>\n<p>Caf\xEF\xBF\xBD \xF0\x9F\x8C\xB1</p>\n");
}

// With no document to fall back on, the error answer echoes the requested name, which shows
// how the request was decoded.
struct NameCase {
    std::string uri;
    std::string requestedName;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << testing::PrintToString(c.uri); }

class ServeAssetWithoutDocument : public testing::TestWithParam<NameCase> {};

TEST_P(ServeAssetWithoutDocument, AnswersNotFoundWithTheRequestedName) {
    const AssetTable empty{std::span<const StoredAsset>{}};
    // GoogleTest allows one stderr capture at a time, so each one must be ended by
    // GetCapturedStderr before another starts.
    testing::internal::CaptureStderr();
    const AssetResponse response = serveAsset(empty, GetParam().uri);
    const std::string diagnostics = testing::internal::GetCapturedStderr();

    const std::string message = "asset not found: " + GetParam().requestedName;
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers, headersFor("text/plain"));
    EXPECT_EQ(bodyOf(response), message);
    // The same message must reach both the response body and stderr, where it carries the
    // program's prefix.
    EXPECT_NE(diagnostics.find("ritmora: " + message), std::string::npos) << diagnostics;
}

// A broken escape such as %zz, a%4 or a lone % stays as typed. Decoded bytes that are not UTF-8
// become U+FFFD: E2 82 is a proper start of a character and counts once, whereas ED may not be
// followed by A0, so all three bytes are replaced singly. The name with a zero byte is built with
// an explicit length of 2, because the literal would otherwise end at once.
INSTANTIATE_TEST_SUITE_P(
    Names, ServeAssetWithoutDocument,
    testing::Values(NameCase{"", "index.html"}, NameCase{"ritmora://localhost/", "index.html"},
                    NameCase{"ritmora://localhost/a/b/?q=1", "a/b"}, NameCase{"ritmora://localhost/%zz", "%zz"},
                    NameCase{"ritmora://localhost/a%4", "a%4"}, NameCase{"ritmora://localhost/%", "%"},
                    NameCase{"ritmora://localhost/a%2Fb", "a/b"},
                    NameCase{"ritmora://localhost/caf%C3%A9", "caf\xC3\xA9"},
                    NameCase{"ritmora://localhost/%ff%fe", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    NameCase{"ritmora://localhost/x%E2%82", "x\xEF\xBF\xBD"},  // truncated sequence: one U+FFFD
                    NameCase{"ritmora://localhost/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
                    NameCase{"ritmora://localhost/%00x", std::string("\0x", 2)},
                    NameCase{"ritmora://localhost/../..", "../.."}));

TEST(ServeAssetHostileInput, AlwaysAnswersWithTheDocument) {
    const std::string document = fixture("/index.html");
    const std::string longPath = "ritmora://localhost/" + std::string(std::size_t{100} * 1024, 'a');
    const std::string origin = "ritmora://localhost/";
    for (const std::string& uri :
         {origin + "%zz", origin + "%ff%fe", origin + "../..", origin + "%00", origin + "%%%", longPath}) {
        const AssetResponse response = serveAsset(fixtureAssets(), uri);
        EXPECT_EQ(response.status, 200) << uri.substr(0, 60);
        EXPECT_EQ(bodyOf(response), document) << uri.substr(0, 60);
    }
}

TEST(ServeAssetFailure, AnswersAServerErrorInsteadOfThrowing) {
    // A recorded size no buffer can hold makes the decoder's allocation throw.
    static const std::uint8_t brotli[] = {0x3b};
    const StoredAsset damaged[] = {{"/index.html", brotli, std::numeric_limits<std::size_t>::max()}};
    const AssetTable table{damaged};
    testing::internal::CaptureStderr();
    const AssetResponse response = serveAsset(table, "ritmora://localhost/");
    const std::string diagnostics = testing::internal::GetCapturedStderr();

    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers, headersFor("text/plain"));
    // Only the start is compared, since the wording of an allocation failure is up to the standard
    // library.
    EXPECT_TRUE(bodyOf(response).starts_with("could not serve ritmora://localhost/: ")) << bodyOf(response);
    EXPECT_NE(diagnostics.find("ritmora: could not serve"), std::string::npos) << diagnostics;
}

}  // namespace
}  // namespace ritmora
