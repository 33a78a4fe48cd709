#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/local_origin.h"
#include "assets/asset_table.h"
#include "assets/serve_asset.h"
#include "config/app_context.h"
#include "config/semantic_version.h"
#include "config/url.h"
#include "config/window_icon.h"

namespace ritmora {
const AssetTable& fixtureAssets();  // generated from tests/fixtures/assets
}

namespace ritmora {
namespace {

TEST(AppContext, OpensTheServedDocumentAsALocalPage) {
    const AppContext context = buildAppContext(fixtureAssets(), defaultWindowIcon());
    const std::string& start = context.config.mainWindow.startUrl;
    // The bridge answers only local pages, so a start address outside them would refuse every call.
    EXPECT_TRUE(isLocalPage(start)) << start;
#ifndef RITMORA_DEV_SERVER
    // Comparing the body with the table's own entry shows that the start address leads to
    // index.html, which a status of 200 alone would not.
    const AssetResponse page = serveAsset(*context.assets, start);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, fixtureAssets().lookupAsset("/index.html")) << start;
#endif
}

TEST(AppContext, NamesTheVersionAndTheDataFolderTheBuildShips) {
    const AppContext context = buildAppContext(fixtureAssets(), defaultWindowIcon());
    // The page, the package and the build must report one version.
    EXPECT_EQ(context.config.version.text(), RITMORA_PROJECT_VERSION);
    EXPECT_EQ(context.package.version.text(), RITMORA_PROJECT_VERSION);
    // Every user's store file lives in a folder of this name; a new one would strand them all.
    EXPECT_EQ(context.config.identifier, "app.ritmora.tracker");
}

// The icon is straight RGBA, rows top to bottom: a transparent rounded corner, the dark
// square and the yellow tick.
TEST(DefaultWindowIcon, IsTheDecoded32PixelMark) {
    const WindowIcon icon = defaultWindowIcon();
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    const auto pixel = [&](int x, int y) {
        const auto at = icon.rgba.subspan((static_cast<std::size_t>(y) * 32 + x) * 4, 4);
        return std::vector<int>(at.begin(), at.end());
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(5, 26), (std::vector<int>{17, 17, 17, 255}));
    EXPECT_EQ(pixel(18, 16), (std::vector<int>{255, 210, 0, 255}));
}

// One accepted text and the parts it must give; an empty preRelease or build means the text has no
// such part.
struct VersionCase {
    const char* text;
    unsigned major, minor, patch;
    const char* preRelease;
    const char* build;
};

TEST(SemanticVersion, ParsesWellFormedVersions) {
    for (const VersionCase& c : {
             VersionCase{"1.0.0", 1, 0, 0, "", ""},
             VersionCase{"0.10.2", 0, 10, 2, "", ""},
             VersionCase{"2.3.4-rc.1", 2, 3, 4, "rc.1", ""},
             VersionCase{"1.0.0-alpha-beta+build.5", 1, 0, 0, "alpha-beta", "build.5"},
             VersionCase{"1.0.0+001", 1, 0, 0, "", "001"},  // build identifiers may start with 0
             VersionCase{"4294967295.0.0", 4294967295u, 0, 0, "", ""},
         }) {
        const SemanticVersion version = parseSemanticVersion(c.text);
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.patch, c.patch) << c.text;
        EXPECT_EQ(version.preRelease, c.preRelease) << c.text;
        EXPECT_EQ(version.build, c.build) << c.text;
        // The parts must join back into the exact input, so nothing may be normalised on the way:
        // "1.0.0+001" keeps its zeros.
        EXPECT_EQ(version.text(), c.text);
    }
}

TEST(SemanticVersion, RejectsMalformedText) {
    // 4294967296 is one more than a 32-bit unsigned number holds and must be refused, not wrapped
    // to 0. Numbers may not start with 0, which includes an all-digit pre-release such as 01, and
    // an identifier may be neither empty nor outside ASCII.
    for (const char* text :
         {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.0.0-a..b", "1.0.0-é",
          "v1.0.0", " 1.0.0", "1.0.0 ", "1.-1.0", "1.0.x", "4294967296.0.0", "1..0"})
        EXPECT_THROW(parseSemanticVersion(text), std::runtime_error) << '"' << text << '"';
}

TEST(Url, ParsesTheAddressesTheWindowOpens) {
    const Url start = parseUrl("ritmora://localhost/index.html");
    EXPECT_EQ(start.scheme, "ritmora");
    EXPECT_EQ(start.host, "localhost");
    EXPECT_FALSE(start.port.has_value());
    EXPECT_EQ(start.path, "/index.html");

    // The scheme comes out in lower case, and a query directly after the port leaves the path as
    // "/" instead of empty.
    const Url dev = parseUrl("HTTP://localhost:1420?x=1#/list");
    EXPECT_EQ(dev.scheme, "http");
    EXPECT_EQ(dev.port, 1420);
    EXPECT_EQ(dev.path, "/");

    // An IPv6 host keeps its brackets, which set its colons apart from the one before the port.
    EXPECT_EQ(parseUrl("http://[::1]:8080/a%20b").host, "[::1]");
}

TEST(Url, RejectsMalformedText) {
    // A port must be read whole: 14a0 is an error, not port 14, and 99999 is beyond the 65535 a
    // port can be. User names, spaces, bad percent escapes and a second # are refused too.
    for (const char* text :
         {"", "localhost:1420", "http:/localhost", "://localhost", "1http://localhost", "http://", "http://:1420/",
          "http://localhost:/", "http://localhost:99999/", "http://localhost:14a0/", "http://user@localhost/",
          "http://local host/", "http://localhost/a b", "http://localhost/%zz", "http://localhost/#a#b"})
        EXPECT_THROW(parseUrl(text), std::runtime_error) << '"' << text << '"';
}

}  // namespace
}  // namespace ritmora
