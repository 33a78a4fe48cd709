#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "store/json_canonical.h"
#include "store/json_pretty.h"
#include "util/json_text.h"

namespace ritmora {
namespace {

using Json = nlohmann::json;

// What the store wrote when it kept a tree: the reference for the canonical text.
std::string treeCompact(std::string_view text) {
    // Lone surrogates are repaired first because the parser refuses them. The tree sorts its keys
    // and a later duplicate wins, so {"b":1,"a":2,"b":3} gives {"a":2,"b":3}.
    return Json::parse(repairLoneSurrogates(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}
std::string treeIndented(std::string_view text) {
    // Wrapped as member `k`, so that the value is indented from level 1, as it is inside a store
    // file.
    return Json{{"k", Json::parse(repairLoneSurrogates(text))}}.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Builds the same wrapper by hand and lets writeIndented fill in the value at level 1, appending
// the pieces in the order they come.
std::string indented(std::string_view canonical) {
    std::string out = "{\n  \"k\": ";
    writeIndented(canonical, 1, [&](std::string_view piece) { out.append(piece); });
    return out + "\n}";
}

void expectSameAsTheTree(std::string_view text) {
    std::string error;
    const auto value = canonicalJson(text, kMaxJsonDepth, error);
    // ASSERT leaves this function alone, which keeps the lines below from dereferencing an empty
    // result; the calling test goes on with its next text.
    ASSERT_TRUE(value) << text << ": " << error;
    EXPECT_EQ(value->text, treeCompact(text)) << text;
    const std::string file = treeIndented(text);
    EXPECT_EQ(indented(value->text), file) << text;
    // fileBytes counts the value without the wrapper, which takes 11 bytes. For `[]` the file has
    // 13 bytes and fileBytes must be 2.
    EXPECT_EQ(value->fileBytes, file.size() - std::string_view("{\n  \"k\": \n}").size()) << text;
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(CanonicalJson, WritesWhatTheTreeWrote) {
    // Some numbers sit at the limits of a type: 18446744073709551615 still fits an unsigned 64-bit
    // integer, while one more becomes a double and is written as one. In the same way -0 is read
    // as the integer 0 and loses its sign, but -0.0 is a double and keeps it.
    const std::string cases[] = {
        "[]",
        "{}",
        "null",
        "true",
        "false",
        "0",
        "-1",
        "-0",
        "1.0",
        "1.5e3",
        "1E2",
        "-0.0",
        "0.1",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        R"("")",
        R"("plain")",
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0000\u001F\u007f")",
        R"("\u00e9\u20AC\ud83d\ude00")",
        R"("\ud800")",
        R"("\udc00x")",
        R"("\ud800\u0041")",
        R"("\ud83d\ud83d\ude00")",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
        R"( [ 1 , [ ] , { } , [ [ 2 ] ] ] )",
        R"({"name":"Read","log":["2025-03-01"],"isImportant":true,"id":"x","description":"d"})",
        R"({"b":1,"a":2,"b":3})",
        R"({"a":1,"a":{"z":1,"y":2}})",
        R"({"\u0062":1,"a":2,"\"":3,"#":4})",
        R"({"é":1,"z":2,"":3})",
        R"([{"b":[{"d":1,"c":2}],"a":null},{"x":{}}])",
        "\t\n\r [1]\n",
        // Strings at the edges of the two words a short one is read in.
        R"(["abcdefg","abcdefgh","abcdefghijklmno","abcdefghijklmnop","abcdefghijklmn\n"])",
        R"(["abcdefghijklmno"])",
        R"("abcdefghijklmno")",
        // Canonical text longer than its source, well past the room kept for the rest of it.
        "[" + repeated("1e2,", 200) + "-0]",
    };
    for (const auto& text : cases) expectSameAsTheTree(text);
}

TEST(CanonicalJson, RefusesWhatIsNotJson) {
    const std::string cases[] = {
        "",
        " ",
        "[",
        "]",
        "[1,]",
        "[,1]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "NaN",
        "tru",
        "nul",
        "\"open",
        "\"a\nb\"",
        R"("\x")",
        R"("\u12")",
        "\"\xff\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "1 2",
        "[1] x",
        "1e400",
        std::string("[1]\0", 4),
        std::string(300, '[') + std::string(300, ']'),
    };
    for (const auto& text : cases) {
        std::string error;
        EXPECT_FALSE(canonicalJson(text, kMaxJsonDepth, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_TRUE(canonicalJson(std::string(5, '[') + std::string(5, ']'), 5, error)) << error;
    EXPECT_FALSE(canonicalJson(std::string(6, '[') + std::string(6, ']'), 5, error));
}

// Random documents in random layouts: the canonical text must match the tree's every time.
TEST(CanonicalJson, MatchesTheTreeOnRandomDocuments) {
    // The fixed seed gives the same sequence on the next run, so a failure can be repeated.
    std::mt19937 random(20261222);
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* atoms[] = {"0",
                           "-7",
                           "3.25",
                           "1e3",
                           "true",
                           "null",
                           R"("a")",
                           R"("\u00e9")",
                           R"("b\"c")",
                           R"("\ud800")",
                           "\"\xE2\x82\xAC\"",
                           R"("")"};
    const char* names[] = {R"("a")", R"("b")", R"("log")", R"("\u0061")", R"("é")", R"("")"};
    const char* spaces[] = {"", " ", "\n  ", "\t"};
    // A std::function, because the lambda calls itself by name.
    std::function<std::string(int)> document = [&](int depth) -> std::string {
        // Kind 0 is an atom, 1 an array and 2 an object. From depth 5 on, atoms alone are drawn,
        // so at most five containers nest and the recursion ends.
        const int kind = depth > 4 ? 0 : pick(3);
        if (kind == 0) return atoms[pick(std::size(atoms))];
        std::string text = kind == 1 ? "[" : "{";
        const int count = pick(5);
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += ",";
            text += spaces[pick(std::size(spaces))];
            if (kind == 2) text += std::string(names[pick(std::size(names))]) + spaces[pick(std::size(spaces))] + ":";
            text += document(depth + 1);
        }
        // With no items, the space added here gives empty containers such as `[ ]`.
        return text + spaces[pick(std::size(spaces))] + (kind == 1 ? "]" : "}");
    };
    for (int i = 0; i < 2000; ++i) expectSameAsTheTree(document(0));
}

// The writer hands its layout over in chunks; values far larger than one must come out whole.
TEST(CanonicalJson, WritesLargeValuesAcrossChunks) {
    const std::size_t chunk = PrettyWriter::kChunkBytes;
    const auto many = [](std::size_t count, const std::string& item) {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
        return text + "]";
    };
    const auto nested = [](int depth, const std::string& inner) {
        return std::string(static_cast<std::size_t>(depth), '[') + inner +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // Sizes follow the chunk, so the cases keep crossing its edge if it changes. A date takes 13
    // bytes with its comma, and 3 * chunk / 14 of them fill nearly three chunks before any indent
    // is added.
    const std::string cases[] = {
        many(3 * chunk / 14, R"("2015-01-01")"),
        '"' + std::string(chunk + 1000, 'x') + '"',
        many(3, '"' + std::string(chunk - 5, 'y') + '"'),
        '"' + std::string(2 * chunk, 'z') + R"(\n")",
        nested(40, many(chunk / 60, R"({"b":"\u00e9","a":[1,2]})")),
        many(chunk / 300, nested(30, "7")),
    };
    for (const auto& text : cases) expectSameAsTheTree(text);
}

// Reads `text` as a store file is read: in place, after the room the reader writes into.
bool storeMembers(std::string_view text, const std::function<void(std::string, CanonicalValue)>& member,
                  std::string& error) {
    // The reader gets the start of the room, while the length counts the text alone. It overwrites
    // this buffer, hence the copy.
    std::string buffer(kUncheckedWriteRoom, ' ');
    buffer += text;
    return canonicalObjectMembers(buffer.data(), text.size(), kMaxJsonDepth, member, error);
}

TEST(CanonicalJson, ReadsTheMembersOfAStoreFile) {
    std::vector<std::pair<std::string, std::string>> seen;
    std::string error;
    ASSERT_TRUE(storeMembers(
        "\xEF\xBB\xBF{\"init\": \"2025-03-01\", \"habits\": [ ], \"init\": 1}",
        [&](std::string name, CanonicalValue value) { seen.emplace_back(std::move(name), std::move(value.text)); },
        error))
        << error;
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"habits", "[]"}, {"init", "1"}}));

    // The text moves to a buffer of its own when the canonical text outgrows the file.
    const std::string growing = "[" + repeated("1e2,", 200) + "1]";
    seen.clear();
    ASSERT_TRUE(storeMembers(
        "{\"b\":" + growing + ",\"a\":" + growing + "}",
        [&](std::string name, CanonicalValue value) { seen.emplace_back(std::move(name), std::move(value.text)); },
        error))
        << error;
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"a", treeCompact(growing)},
                                                                      {"b", treeCompact(growing)}}));

    struct Case {
        const char* text;
        const char* error;
    };
    const Case refused[] = {
        {"[]", "holds array, not an object"},
        {"\"text\"", "holds string, not an object"},
        {"{\"a\": 1", "unexpected end of input at byte 7"},
        {"", "unexpected end of input at byte 0"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(storeMembers(
            c.text, [](const std::string&, const CanonicalValue&) {}, error));
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace ritmora
