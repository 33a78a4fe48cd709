#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "links/link_operations.h"
#include "links/url_launcher.h"
#include "links/url_scope.h"

namespace ritmora {
namespace {

using testing::CapturedReply;

TEST(UrlScope, DecidesEachAddressForBothScopes) {
    struct Case {
        const char* address;
        bool link;
        bool shell;
    };
    const Case cases[] = {
        {"https://example.com/book", true, true},
        {"http://example.com", true, true},
        {"https://", true, false},
        {"https://x", true, false},  // a word character, but nothing after it
        {"https://ab", true, true},
        {"https://-example.com", true, false},
        {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84", true, true},  // Cyrillic
        {"https://\xCE\xB1\xCE\xB2", true, true},                                                   // Greek
        {"https://\xE4\xBE\x8B\xE5\xAD\x90.jp", true, true},                                        // CJK
        {"https://_x", true, true},
        {"https://x\nfile:///etc/passwd", false, false},  // one call, two addresses
        {"https://example.com\n", false, false},
        {"https://example.com/a\rb", false, false},
        {"https://example.com/\tb", false, false},
        {"mailto:a@b.c\x7F", false, false},
        {"https://example.com/\xC2\x85", false, false},  // U+0085, next line
        {"https://example.com/\xC2\xA0"
         "b",
         true, true},  // U+00A0 is no control
        {"mailto:hello@example.com", true, true},
        {"mailto:", true, false},
        {"mailto:@example.com", true, false},
        {"tel:+4930123456", true, false},
        {"tel:030123456", true, true},
        {"file:///etc/passwd", false, false},
        {"ritmora://localhost/index.html", false, false},
        {" https://example.com", false, false},
        {"-https://example.com", false, false},
        {"HTTPS://example.com", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkScopeAllows(c.address, false), c.link) << c.address;
        EXPECT_EQ(shellScopeAllows(c.address), c.shell) << c.address;
    }
    EXPECT_FALSE(linkScopeAllows("https://example.com", true)) << "a named program fails every entry";
    EXPECT_FALSE(shellScopeAllows("https://\xFF\xFE")) << "ill-formed UTF-8";
}

// Holds each launch until the test finishes it, like a browser that takes its time.
class HeldLauncher : public UrlLauncher {
public:
    void launch(std::string url, std::function<void(std::optional<std::string>)> done) override {
        urls.push_back(std::move(url));
        // Each launch replaces the callback kept before it, so a test must finish one launch
        // before it starts the next.
        pending = std::move(done);
    }
    std::vector<std::string> urls;
    std::function<void(std::optional<std::string>)> pending;
};

class LinkOperations : public ::testing::Test {
protected:
    LinkOperations() : dispatcher(resolvedAccessRights(), "k") { registerLinkOperations(dispatcher, launcher); }

    CapturedReply send(const std::string& cmd, const Json& args) {
        return testing::sendCall(dispatcher, "k", cmd, args);
    }

    // Declared before the dispatcher, so it is built first and destroyed last, outliving the
    // dispatcher whose operations were registered with it.
    HeldLauncher launcher;
    Dispatcher dispatcher;
};

TEST_F(LinkOperations, RefusesOutOfScopeAddressesWithoutLaunching) {
    struct Case {
        const char* cmd;
        Json args;
        const char* error;
    };
    const Case cases[] = {
        {"linkOpen", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {"linkOpen", {{"url", "https://a.b"}, {"program", "firefox"}}, "Not allowed to open url https://a.b"},
        {"linkOpen",
         {{"url", "https://x\nfile:///etc/passwd"}},
         "Not allowed to open url https://x\nfile:///etc/passwd"},
        {"shellOpen",
         {{"path", "https://x\nfile:///etc/passwd"}},
         "Not allowed to open path https://x\nfile:///etc/passwd"},
        {"shellOpen", {{"path", "tel:+491234"}}, "Not allowed to open path tel:+491234"},
        {"shellOpen", {{"path", "/usr/bin/xterm"}}, "Not allowed to open path /usr/bin/xterm"},
        {"linkOpen", {{"url", 5}}, "invalid args `url` for command `linkOpen`: expected a string, found number"},
        {"shellOpen", Json::object(), "invalid args `path` for command `shellOpen`: missing required key path"},
    };
    for (const auto& c : cases) {
        auto answer = send(c.cmd, c.args).wait();
        EXPECT_FALSE(answer.ok) << c.args;
        EXPECT_EQ(answer.value, c.error);
    }
    EXPECT_TRUE(launcher.urls.empty());
}

TEST_F(LinkOperations, AnswersOnlyWhenTheLaunchHasEnded) {
    for (const char* cmd : {"linkOpen", "shellOpen"}) {
        // The std::string makes this compare text, not pointers. A null program must count as none
        // named, or the scope would refuse the call.
        const Json args = {{cmd == std::string("linkOpen") ? "url" : "path", "https://example.com"},
                           {"program", nullptr}};
        auto opened = send(cmd, args);
        EXPECT_FALSE(opened.answered()) << cmd;
        // Calling an empty std::function would throw, so the test stops here if no launch arrived.
        ASSERT_TRUE(launcher.pending);
        launcher.pending(std::nullopt);
        EXPECT_TRUE(opened.wait().ok);

        auto failed = send(cmd, args);
        launcher.pending("no application handles https");
        const auto answer = failed.wait();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "no application handles https");
    }
    // Two commands with two launches each give four entries, as a launch that ends in an error is
    // recorded too.
    EXPECT_EQ(launcher.urls, std::vector<std::string>(4, "https://example.com"));
}

}  // namespace
}  // namespace ritmora
