/*
 * Checks the rules that decide which addresses the web view may show and where the program's data
 * directory lies. isLocalPage tells the host's own pages from others, and decideNavigation is
 * expected to keep the view on them. The two directory functions turn environment values into an
 * absolute path or into nothing. All inputs are plain arguments, so the tests need no window and
 * leave the environment alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/data_directory.h"
#include "app/local_origin.h"
#include "app/navigation.h"

namespace ritmora {
namespace {

TEST(LocalOrigin, AcceptsOnlyThePagesTheHostServes) {
    struct Case {
        std::string_view uri;
        bool local;
    };
    // The host name must end right after localhost: a slash or the end of the text may follow, but
    // a dot or a letter makes the address foreign. The row with port 1420 is compiled only without
    // RITMORA_DEV_SERVER, so a build with that macro claims nothing about it.
    const Case cases[] = {
        {"ritmora://localhost/index.html", true},
        {"ritmora://localhost/", true},
        {"ritmora://localhost", true},
        {"ritmora://localhost/#/edit/7", true},
        {"ritmora://localhost.example/index.html", false},  // same prefix, another host
        {"ritmora://localhostx/", false},
        {"ritmora://other/index.html", false},
        {"RITMORA://localhost/index.html", false},  // WebKit hands the scheme over in lower case
        {"https://localhost/index.html", false},
        {"ritmora:localhost/index.html", false},
        {"about:blank", false},
        {"", false},
#ifndef RITMORA_DEV_SERVER
        {"http://localhost:1420/", false},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(isLocalPage(c.uri), c.local) << c.uri;
}

TEST(Navigation, KeepsTheViewOnLocalPages) {
    using enum NavigationRequest;
    using enum NavigationDecision;
    struct Case {
        NavigationRequest request;
        std::optional<std::string_view> uri;
        NavigationDecision decision;
    };
    // A request without an address cannot be shown to be local, so Navigate and NewWindow both
    // ignore it.
    const Case cases[] = {
        {Navigate, "ritmora://localhost/index.html", Allow},
        {Navigate, "ritmora://localhost/index.html#/about", Allow},
        {Navigate, "https://example.com/", Ignore},
        {Navigate, "mailto:someone@example.com", Ignore},      // a plain click on a mail link
        {Navigate, "file:///home/someone/notes.txt", Ignore},  // a dropped file
        {Navigate, "ritmora://localhost.example/", Ignore},
        {Navigate, std::nullopt, Ignore},
        {NewWindow, "ritmora://localhost/index.html", Ignore},  // no second window, even of ours
        {NewWindow, "https://example.com/", Ignore},
        {NewWindow, std::nullopt, Ignore},
        {Response, std::nullopt, Allow},  // only a load already allowed gets a response
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideNavigation(c.request, c.uri), c.decision)
            << static_cast<int>(c.request) << " " << c.uri.value_or("(none)");
}

TEST(DataDirectory, IgnoresARelativeXdgDataHome) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    // An absolute first value wins; otherwise .local/share under the home directory is used,
    // provided that home is absolute. Unset, empty and relative first values count alike, so
    // relative/share with /home/someone gives /home/someone/.local/share, but with also/relative
    // it gives nothing.
    const Case cases[] = {
        {"/data/share", "/home/someone", "/data/share"},
        {nullptr, "/home/someone", "/home/someone/.local/share"},
        {"", "/home/someone", "/home/someone/.local/share"},
        {"relative/share", "/home/someone", "/home/someone/.local/share"},
        {"relative/share", "also/relative", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(userDataDirectory(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(DataDirectory, UsesOnlyAnAbsoluteBase) {
    // Held as a path so that the / operator can join it to a string literal below; native() hands
    // its text to the function.
    const std::filesystem::path identifier = "app.ritmora.tracker";
    EXPECT_EQ(applicationDataDirectory("/home/someone/.local/share", identifier.native()),
              "/home/someone/.local/share" / identifier);
    EXPECT_EQ(applicationDataDirectory("relative/share", identifier.native()), std::nullopt);
    // An empty path is not absolute and is refused like a relative one. The next line passes
    // nullopt through, so a missing user directory needs no check by the caller.
    EXPECT_EQ(applicationDataDirectory("", identifier.native()), std::nullopt);
    EXPECT_EQ(applicationDataDirectory(std::nullopt, identifier.native()), std::nullopt);
}

}  // namespace
}  // namespace ritmora
