#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "assets/asset_table.h"
#include "assets/embedded_files.h"

namespace ritmora {
const AssetTable& fixtureAssets();                   // generated from tests/fixtures/assets
std::span<const EmbeddedFile> fixturePageScripts();  // generated from tests/fixtures/page
}  // namespace ritmora

namespace ritmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kFixtures = RITMORA_TEST_FIXTURES;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes brotli(const Bytes& plain) {
    Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    // Goes in as the capacity of the buffer and comes back as the length written. Without the
    // resize below, leftover zeros would follow the stream, which the table refuses as trailing
    // data.
    std::size_t size = out.size();
    // EXPECT is needed here because the ASSERT macros return without a value and so cannot be used
    // in a function that returns Bytes.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

TEST(AssetTableFixture, HoldsEveryFileUnderItsSlashKey) {
    const fs::path root = kFixtures / "assets";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // generic_string() puts forward slashes between the parts on every platform, as the keys
        // need.
        const std::string key = "/" + fs::relative(entry.path(), root).generic_string();
        const auto plain = fixtureAssets().lookupAsset(key);
        // ASSERT ends the test here, because the next line would otherwise dereference an empty
        // optional.
        ASSERT_TRUE(plain.has_value()) << key;
        EXPECT_EQ(*plain, readFile(entry.path())) << key;
    }
    // The loop proves that each file is in the table; equal counts prove that the table holds
    // nothing else.
    EXPECT_EQ(fixtureAssets().size(), files);
}

TEST(AssetTableFixture, MatchesKeysExactly) {
    // The table itself forgives nothing: letter case, a missing first slash or an added last one
    // make a key unknown. The tolerance for trailing slashes in addresses belongs to serveAsset.
    for (const char* key : {"index.html", "/INDEX.html", "/index.html/", "/assets", "/assets/", ""})
        EXPECT_FALSE(fixtureAssets().lookupAsset(key).has_value()) << key;
}

// Large streams both ways round: incompressible input and highly compressible input (far
// more output than input).
TEST(AssetTableLookup, RoundTripsLargeStreams) {
    std::mt19937 random(7);
    Bytes noise(std::size_t{100} * 1024);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    Bytes text;
    for (int i = 0; i < 50000; ++i) text.push_back(static_cast<std::uint8_t>("habit "[i % 6]));

    const Bytes noiseStream = brotli(noise), textStream = brotli(text);
    const StoredAsset stored[] = {{"/noise.bin", noiseStream, noise.size()}, {"/text.txt", textStream, text.size()}};
    const AssetTable table{stored};

    EXPECT_EQ(table.lookupAsset("/noise.bin"), noise);
    EXPECT_EQ(table.lookupAsset("/text.txt"), text);
    EXPECT_EQ(table.size(), 2u);
}

TEST(AssetTableLookup, RefusesDamagedStreams) {
    const Bytes plain(10000, 'x');
    const Bytes stream = brotli(plain);
    const Bytes truncated(stream.begin(), stream.end() - 1);
    Bytes trailing = stream;
    trailing.push_back(0);
    const Bytes garbage = {0xFF, 0xFF, 0xFF, 0xFF};
    // Each entry has one defect. The last two use an intact stream of 10,000 bytes recorded as
    // 10,001 and 9,999, so the recorded size has to match exactly and is no mere upper limit.
    const StoredAsset stored[] = {
        {"/truncated", truncated, plain.size()},
        {"/trailing", trailing, plain.size()},
        {"/garbage", garbage, 4},
        {"/shorter-than-recorded", stream, plain.size() + 1},
        {"/longer-than-recorded", stream, plain.size() - 1},
    };
    const AssetTable table{stored};
    testing::internal::CaptureStderr();
    for (const StoredAsset& asset : stored) EXPECT_FALSE(table.lookupAsset(asset.key).has_value()) << asset.key;
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("ritmora: embedded asset /garbage"), std::string::npos) << diagnostics;
}

TEST(EmbeddedPageScripts, FindsScriptsByFileName) {
    const std::string_view text = pageScript(fixturePageScripts(), "hello.js");
    const Bytes file = readFile(kFixtures / "page" / "hello.js");
    EXPECT_EQ(text, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    // A zero byte must follow the script so that data() can be used as a C string. It lies just
    // past the view, where the view's own index operator may not read.
    EXPECT_EQ(text.data()[text.size()], '\0');
    EXPECT_THROW(pageScript(fixturePageScripts(), "missing.js"), std::out_of_range);
    EXPECT_THROW(pageScript(fixturePageScripts(), "/hello.js"), std::out_of_range);
}

}  // namespace
}  // namespace ritmora
