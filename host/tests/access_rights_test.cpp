#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "bridge/access_rights.h"
#include "bridge/dispatcher.h"
#include "bridge/glob.h"
#include "captured_reply.h"
#include "program/greet.h"

namespace ritmora {
namespace {

using testing::kMainWindow;

TEST(AccessRights, GrantsExactlyTheAllowListByRole) {
    const AccessRights& rights = resolvedAccessRights();
    EXPECT_EQ(rights.grantedOperations().size(), 129u);

    // Counted by the service prefix of each name, which must be followed by the operation's capital.
    const std::map<std::string, std::size_t> expected = {
        {"store", 16}, {"notification", 17}, {"link", 2}, {"shell", 1},    {"app", 8},   {"event", 4},
        {"image", 5},  {"menu", 22},         {"path", 9}, {"resource", 1}, {"tray", 16}, {"window", 28},
    };
    std::map<std::string, std::size_t> counted;
    for (const auto& name : rights.grantedOperations()) {
        std::string role;
        for (const auto& [prefix, _] : expected)
            if (name.starts_with(prefix) && name.size() > prefix.size() && std::isupper(name[prefix.size()]))
                role = prefix;
        EXPECT_FALSE(role.empty()) << name << " has no service prefix";
        ++counted[role];
    }
    EXPECT_EQ(counted, expected);
}

TEST(AccessRights, EveryGrantIsLocalToTheMainWindow) {
    const AccessRights& rights = resolvedAccessRights();
    struct Refused {
        const char* what;
        CallerInfo caller;
    };
    // Each caller breaks the rule in its own way: the first has both labels right but is remote,
    // the second has only the web view label right, and the third has neither label right.
    const Refused refused[] = {
        {"remote page", {.isLocalPage = false, .windowLabel = "main", .webviewLabel = "main"}},
        {"web view named main in another window", {.isLocalPage = true, .windowLabel = "x", .webviewLabel = "main"}},
        {"another window", {.isLocalPage = true, .windowLabel = "x", .webviewLabel = "x"}},
    };
    for (const auto& name : rights.grantedOperations()) {
        EXPECT_TRUE(rights.admits(name, kMainWindow)) << name;
        for (const auto& r : refused) EXPECT_FALSE(rights.admits(name, r.caller)) << name << ": " << r.what;
    }
}

TEST(AccessRights, AdmitsOnlyLocalPagesOfTheMainWindow) {
    const AccessRights& rights = resolvedAccessRights();
    struct Case {
        const char* what;
        CallerInfo caller;
        bool admitted;
    };
    const Case cases[] = {
        {"main window, local page", kMainWindow, true},
        {"main window, remote page", {.isLocalPage = false, .windowLabel = "main", .webviewLabel = "main"}, false},
        {"other window", {.isLocalPage = true, .windowLabel = "settings", .webviewLabel = "settings"}, false},
        {"label with main as prefix", {.isLocalPage = true, .windowLabel = "main2", .webviewLabel = "main2"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rights.admits("storeSet", c.caller), c.admitted) << c.what;
        EXPECT_EQ(rights.admits("windowTitle", c.caller), c.admitted) << c.what;
    }
    // The caller is the admitted one, so this refusal can only come from the missing grant. The
    // name differs from the granted windowTitle by three letters, which shows that names are
    // compared whole.
    EXPECT_FALSE(rights.admits("windowSetTitle", kMainWindow));
}

TEST(Glob, MatchesStarsAndLiterals) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A star takes any run of characters, including none and including slashes, while a question
    // mark is an ordinary character, so ma?n does not match main. In the *.md row the star has to
    // take notes.md: a matcher that settled for the first .md would have three characters left
    // over and fail.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "mainx", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "any/thing", true},
        {"https://*", "https://a/b?c", true},
        {"https://*", "http://a", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*.md", "notes.md.md", true},
        {"ma?n", "main", false},
    };
    for (const auto& c : cases) EXPECT_EQ(globMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

class Routing : public ::testing::Test {
protected:
    // storeKeys gets a stub that resolves with "ran", so that answer proves a call passed the
    // grant check and reached its handler. The key given here must equal the one call() sends, or
    // the key check would hide the result under test.
    Routing() : dispatcher(resolvedAccessRights(), "key") {
        registerProgramCommands(dispatcher);
        dispatcher.addOperation("storeKeys", [](const Json&, const CallerInfo&, Reply reply) { reply.resolve("ran"); });
    }

    testing::Answer call(const std::string& cmd, const CallerInfo& caller = kMainWindow,
                         const Json& args = Json::object()) {
        return testing::sendCall(dispatcher, "key", cmd, args, caller).wait();
    }

    Dispatcher dispatcher;
};

TEST_F(Routing, RefusesEveryCatalogueOperationThatIsNotGranted) {
    const auto refused = resolvedAccessRights().refusedOperations();
    // These samples guard against an empty or shortened list, with which the loop below would pass
    // without checking much.
    for (const char* expected :
         {"windowSetTitle", "windowClose", "windowSetSize", "webviewCreate", "appExit", "appHide", "linkOpenPath",
          "shellExecute", "shellSpawn", "shellKill", "shellStdinWrite"})
        EXPECT_NE(std::find(refused.begin(), refused.end(), expected), refused.end()) << expected;
    for (const auto& name : refused) {
        // The call comes from the main window by default, so the missing grant alone explains the
        // refusal.
        const auto answer = call(name);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value, "Command " + name + " not allowed by ACL");
    }
}

TEST_F(Routing, AnswersByCallerAndName) {
    const CallerInfo otherWindow{.isLocalPage = true, .windowLabel = "second", .webviewLabel = "second"};
    const CallerInfo remotePage{.isLocalPage = false, .windowLabel = "main", .webviewLabel = "main"};
    struct Case {
        const char* cmd;
        CallerInfo caller;
        bool ok;
        Json value;
    };
    // Two kinds of failure must stay apart. A granted name called from the wrong place gives the
    // ACL text, while a name outside the catalogue is not found for either window.
    const Case cases[] = {
        {"storeKeys", kMainWindow, true, "ran"},
        {"storeKeys", otherWindow, false, "Command storeKeys not allowed by ACL"},
        {"storeKeys", remotePage, false, "Command storeKeys not allowed by ACL"},
        // Admitted, but this host has no implementation: it must answer, not hang.
        {"trayNew", kMainWindow, false, "Command trayNew not found"},
        {"frobnicate", kMainWindow, false, "Command frobnicate not found"},
        {"frobnicate", otherWindow, false, "Command frobnicate not found"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.cmd, c.caller);
        EXPECT_EQ(answer.ok, c.ok) << c.cmd;
        EXPECT_EQ(answer.value, c.value) << c.cmd;
    }
    // Program commands skip the grant table, so a second window can still be greeted.
    for (const auto& caller : {kMainWindow, otherWindow, remotePage}) {
        const auto answer = call("greet", caller, {{"name", "Ada"}});
        EXPECT_TRUE(answer.ok);
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("Hello, Ada! ")) << answer.value;
    }
}

}  // namespace
}  // namespace ritmora
