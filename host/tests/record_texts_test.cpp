#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/json_canonical.h"
#include "store/record_texts.h"

namespace ritmora {
namespace {

constexpr std::size_t kDepth = 16;
// What follows the value in a message: the reader must stop before it.
constexpr std::string_view kAfter = R"(,"key":"k"})";

// Reads `text` as the value at the start of a message and checks it against the full reader.
// Answers what the read kept, to hold as the store would.
std::shared_ptr<const CanonicalValue> expectAsFullRead(RecordTexts& records, const std::string& text,
                                                       const std::string& what, std::size_t maxDepth = kDepth) {
    std::string error;
    const auto full = canonicalJson(text, maxDepth, error);
    const auto read = records.read(text + std::string(kAfter), maxDepth);
    EXPECT_EQ(read.has_value(), full.has_value()) << what << ": " << text << ": " << error;
    if (!read || !full) return nullptr;
    EXPECT_EQ(read->value->text, full->text) << what << ": " << text;
    EXPECT_EQ(read->value->fileBytes, full->fileBytes) << what << ": " << text;
    EXPECT_EQ(read->length, text.size()) << what << ": " << text;
    return read->value;
}

TEST(JsonValueLength, StopsWhereTheValueEnds) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {R"("a\"b",1)", 6},
        {R"("a\\",1)", 5},
        {R"({"a":"}]","b":[1,{"c":"\""}]},2)", 29},
        {R"([[],[[]]],)", 9},
        {"12.5e-3,", 7},
        {"true}", 4},
        {R"("no end)", 0},
        {R"({"a":[1,2})", 0},
        {"", 0},
        {",", 0},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(jsonValueLength(text), length) << text;
}

TEST(RecordTexts, ALaterListReadsAsTheFullReaderReadsIt) {
    const std::string a = R"({"id":"a","log":["2020-01-01","2020-01-02"],"name":"Read"})";
    const std::string b = R"({"id":"b","log":[],"name":"Run"})";
    const std::string w = R"({"name":"Write","id":"c","log":["2020-01-01"]})";  // members out of order
    const std::string aGrown = R"({"id":"a","log":["2020-01-01","2020-01-02","2020-01-03"],"name":"Read"})";
    const auto list = [](std::initializer_list<std::string> records, std::string_view separator = ",") {
        std::string out = "[";
        for (const auto& record : records) out += (out.size() > 1 ? std::string(separator) : "") + record;
        return out + "]";
    };
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {
        {"unchanged", list({a, b, w}), list({a, b, w})},
        {"one record changed", list({a, b, w}), list({aGrown, b, w})},
        {"the last record changed", list({b, w, a}), list({b, w, aGrown})},
        {"a record added first", list({b, w}), list({a, b, w})},
        {"a record added in the middle", list({a, w}), list({a, b, w})},
        {"a record added last", list({a, b}), list({a, b, w})},
        {"a record removed", list({a, b, w}), list({a, w})},
        {"all records removed", list({a, b, w}), "[]"},
        {"reordered", list({a, b, w}), list({w, a, b})},
        {"blanks between the records", list({a, b, w}), list({a, b, w}, " ,\n\t")},
        {"blanks inside a record", list({a, b}), list({a, R"({ "id" : "b", "log" : [ ], "name" : "Run" })"})},
        {"an escape spelled otherwise", list({a, b}), list({a, R"({"id":"\u0062","log":[],"name":"R\u0075n"})"})},
        {"the same name twice, the later kept", list({a, b}), list({a, R"({"id":"b","id":"x","log":[]})"})},
        {"numbers, literals and strings", R"([1,"1",true,null,[1]])", R"([1,"1",true,null,[1],2.50])"},
        {"a number that grew", "[1,2]", "[12,2]"},
        {"a string that grew", R"(["a","b"])", R"(["a","bc"])"},
        {"an unpaired surrogate", list({a}), list({a, R"({"name":"\ud800"})"})},
        {"not a list", list({a, b}), a},
        {"a record cut short", list({a, b}), list({a, b.substr(0, 20)})},
        {"a record broken inside", list({a, b}), list({a, R"({"id":"b","log":[,]})"})},
        {"a trailing comma", list({a, b}), "[" + a + "," + b + ",]"},
        {"a missing comma", list({a, b}), "[" + a + " " + b + "]"},
        {"a missing bracket", list({a, b}), "[" + a + "," + b},
        {"ill-formed UTF-8", list({a, b}), list({a, "{\"id\":\"\xC3(\"}"})},
        {"a control character", list({a, b}), list({a, "{\"id\":\"\x01\"}"})},
        {"nested too deep", list({a}), list({a, std::string(kDepth, '[') + std::string(kDepth, ']')})},
    };
    for (const auto& c : cases) {
        RecordTexts records;
        const auto kept = expectAsFullRead(records, c.before, std::string(c.what) + ", before");
        ASSERT_TRUE(kept) << c.what;
        // Each value held, as the store holds the last one written, so its records are reused.
        const auto after = expectAsFullRead(records, c.after, c.what);
        // Once more: the records just read (or, after a failure, the ones before) are reused.
        const auto again = expectAsFullRead(records, c.after, std::string(c.what) + ", again");
        expectAsFullRead(records, c.before, std::string(c.what) + ", back");
    }
}

TEST(RecordTexts, ReadsAfreshWhatNoOneHoldsOrAnotherLimitReads) {
    const std::string list = R"([{"id":"a","log":[["2020"]]},{"id":"b"}])";
    RecordTexts records;
    expectAsFullRead(records, list, "held by nobody");
    expectAsFullRead(records, list, "read afresh");
    [[maybe_unused]] const auto kept = expectAsFullRead(records, list, "kept", 4);
    // The first record is one level too deep for a lower limit, however it was read before.
    expectAsFullRead(records, list, "a lower limit", 3);
}

// Random lists of records and the edits a page makes to them, each list checked against the
// full reader.
class RandomRecords {
public:
    explicit RandomRecords(unsigned seed) : random_(seed) {}

    std::string record() {
        std::vector<std::string> members = {R"("id":")" + std::to_string(next_++) + "\"", R"("log":)" + log(pick(40))};
        for (std::size_t i = pick(4); i > 0; --i) members.push_back(name() + ":" + value(3));
        std::shuffle(members.begin(), members.end(), random_);
        return "{" + join(members, blank() + "," + blank()) + "}";
    }
    std::string grown(const std::string& record) {
        const auto at = record.find("\"log\":[");
        return record.substr(0, at + 7) + "\"2099-12-31\"" + (record[at + 7] == ']' ? "" : ",") + record.substr(at + 7);
    }
    std::string list(const std::vector<std::string>& records) { return "[" + blank() + join(records, ",") + "]"; }
    std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }

private:
    std::string log(std::size_t days) {
        std::vector<std::string> dates;
        for (std::size_t i = 0; i < days; ++i) dates.push_back("\"2020-01-" + std::to_string(10 + i % 20) + "\"");
        return "[" + join(dates, ",") + "]";
    }
    std::string name() {
        static const char* const names[] = {R"("a")", R"("b")", R"("n\u0061me")", R"("é")", R"("id")"};
        return names[pick(std::size(names))];
    }
    std::string value(int depth) {
        static const char* const scalars[] = {"0",
                                              "-1",
                                              "1.50",
                                              "1e2",
                                              "12345678901234567890123",
                                              "true",
                                              "null",
                                              R"("")",
                                              R"("a\"b")",
                                              R"("\u00e9\n\/")",
                                              R"("😀")",
                                              R"("\ud83d\ude00")"};
        const std::size_t kind = depth > 0 ? pick(4) : 0;
        if (kind == 1) {
            std::vector<std::string> elements;
            for (std::size_t i = pick(4); i > 0; --i) elements.push_back(value(depth - 1));
            return "[" + join(elements, blank() + ",") + "]";
        }
        if (kind == 2) {
            std::vector<std::string> members;
            for (std::size_t i = pick(4); i > 0; --i) members.push_back(name() + blank() + ":" + value(depth - 1));
            return "{" + join(members, ",") + "}";
        }
        return scalars[pick(std::size(scalars))];
    }
    std::string blank() {
        static const char* const blanks[] = {"", "", "", " ", "\n  "};
        return blanks[pick(std::size(blanks))];
    }
    static std::string join(const std::vector<std::string>& parts, const std::string& separator) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? separator : "") + parts[i];
        return out;
    }

    std::mt19937 random_;
    int next_ = 0;
};

TEST(RecordTexts, SeededRandomEditsReadAsTheFullReaderReadsThem) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomRecords random(seed);
        std::vector<std::string> list;
        list.reserve(12);
        for (int i = 0; i < 12; ++i) list.push_back(random.record());
        RecordTexts records;
        std::shared_ptr<const CanonicalValue> held;
        for (int step = 0; step < 60; ++step) {
            const std::size_t at = list.empty() ? 0 : random.pick(list.size());
            switch (list.empty() ? 1 : random.pick(7)) {
                case 0:
                    list[at] = random.record();
                    break;
                case 1:
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), random.record());
                    break;
                case 2:
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                case 3:
                    std::swap(list[at], list[random.pick(list.size())]);
                    break;
                case 4: {
                    // Broken for one write: both readers refuse it.
                    std::string broken = random.list(list);
                    broken.insert(random.pick(broken.size()), "{");
                    expectAsFullRead(records, broken, "seed " + std::to_string(seed) + " broken");
                    break;
                }
                default:
                    list[at] = random.grown(list[at]);
                    break;
            }
            const auto kept = expectAsFullRead(records, random.list(list), "seed " + std::to_string(seed));
            // The store lets the value go now and then, when something else replaces it.
            if (random.pick(5) > 0)
                held = kept;
            else
                held.reset();
        }
    }
}

}  // namespace
}  // namespace ritmora
