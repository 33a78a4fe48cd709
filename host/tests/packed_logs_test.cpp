#include <gtest/gtest.h>

#include <string>

#include "store/packed_logs.h"

namespace ritmora {
namespace {

// Expected codes worked out apart.
TEST(PackedLogs, PacksEachLogOfDaysAndLeavesTheRestAsItIs) {
    const struct {
        const char* what;
        std::string list;
        std::string packed;
    } cases[] = {
        {"no records", "[]", "[]"},
        {"days in their order, a repeat kept",
         R"([{"description":"","id":"a","isImportant":false,"log":["2027-01-01","1900-01-01","2027-01-01"],"name":"R"}])",
         R"([{"description":"","id":"a","isImportant":false,"log":"_LUy_AAA_LUy","name":"R"}])"},
        {"leap days and the first of March", R"([{"log":["1900-03-01","2000-02-29","2024-02-29"]}])",
         R"([{"log":"_AA7_I7n_LEl"}])"},
        {"the last day in range", R"([{"log":["2617-09-22"]}])", R"([{"log":"____"}])"},
        {"steps of one to 63 days, and one of 64",
         R"([{"log":["2027-01-01","2027-01-02","2027-01-04","2027-03-05","2027-03-06"]},)"
         R"({"log":["2027-01-01","2027-03-05","2027-05-08"]}])",
         R"([{"log":"_LUyAB7A"},{"log":"_LUy-_LWx"}])"},
        {"across a month's end", R"([{"log":["2027-01-31","2027-02-01"]}])", R"([{"log":"_LVQA"}])"},
        {"an empty log", R"([{"id":"a","log":[]}])", R"([{"id":"a","log":""}])"},
        {"a record without a log", R"([{"id":"a"},{}])", R"([{"id":"a"},{}])"},
        {"a log with an entry that is no day is kept, the next one packed",
         R"([{"log":["2027-01-01","2025-02-30"]},{"log":["1900-01-02"]}])",
         R"([{"log":["2027-01-01","2025-02-30"]},{"log":"_AAB"}])"},
        {"out of range or malformed entries",
         R"([{"log":["1899-12-31"]},{"log":["2617-09-23"]},{"log":["2027-1-01"]},{"log":["2027-13-01"]},)"
         R"({"log":["2027-01-00"]},{"log":[20270101]},{"log":["2027-01-01",null]},{"log":["2027-01-01x"]},)"
         R"({"log":[["2027-01-01"]]},{"log":["2027-02-28","2027-02-29"]}])",
         R"([{"log":["1899-12-31"]},{"log":["2617-09-23"]},{"log":["2027-1-01"]},{"log":["2027-13-01"]},)"
         R"({"log":["2027-01-00"]},{"log":[20270101]},{"log":["2027-01-01",null]},{"log":["2027-01-01x"]},)"
         R"({"log":[["2027-01-01"]]},{"log":["2027-02-28","2027-02-29"]}])"},
        {"only a record's own log", R"([{"extra":{"log":["2027-01-01"]},"log":["2027-01-01"]}])",
         R"([{"extra":{"log":["2027-01-01"]},"log":"_LUy"}])"},
        {"elements that are no records", R"([1,"log",null,[{"log":["2027-01-01"]}],{"log":["1900-01-01"]}])",
         R"([1,"log",null,[{"log":["2027-01-01"]}],{"log":"_AAA"}])"},
    };
    for (const auto& [what, list, packed] : cases) {
        std::string out = "[";
        EXPECT_TRUE(appendPackedLogs(list, out)) << what;
        EXPECT_EQ(out, "[" + packed) << what;
    }
}

TEST(PackedLogs, RefusesWhatWouldReadAmiss) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a log that is a string", R"([{"log":["2027-01-01"]},{"log":"LUy"}])"},
        {"a log that is null", R"([{"log":null}])"},
        {"an object", R"({"log":["2027-01-01"]})"},
        {"a string", R"("[]")"},
        {"nothing", ""},
        {"a list cut short", R"([{"log":["2027-01-01"]})"},
        {"more after the list", R"([{"log":[]}],1)"},
    };
    for (const auto& [what, text] : cases) {
        std::string out = "kept";
        EXPECT_FALSE(appendPackedLogs(text, out)) << what;
        EXPECT_EQ(out, "kept") << what;
    }
}

}  // namespace
}  // namespace ritmora
