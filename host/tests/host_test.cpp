#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/platform.h"
#include "assets/asset_table.h"
#include "assets/embedded_files.h"
#include "captured_reply.h"
#include "links/url_launcher.h"
#include "notifications/notifier.h"
#include "startup/instance_lock.h"
#include "startup/startup_failure.h"
#include "store/folder_watcher.h"
#include "test_files.h"
#include "util/machine_name.h"

namespace ritmora {

const AssetTable& fixtureAssets();                   // generated from tests/fixtures/assets
std::span<const EmbeddedFile> fixturePageScripts();  // generated from tests/fixtures/page

namespace {

namespace fs = std::filesystem;
using testing::readFile;

class NoLauncher final : public UrlLauncher {
public:
    void launch(std::string, std::function<void(std::optional<std::string>)> done) override { done("no browser"); }
};

class NoWatcher final : public FolderWatcher {
public:
    void watch(const fs::path&, std::function<void(const std::string&)>) override {}
};

class NoNotifier final : public Notifier {
public:
    void deliver(const Notice&) override {}
    void cancel() override {}
};

// What the host sees of the data folder when it asks the desktop for the single instance.
struct AtClaim {
    bool locked = false;          // a second lock on the folder is refused
    bool storeUntouched = false;  // store.bin is as the test left it
};

// The desktop as the host meets it, played by the test: it notes what the host asks of it and
// when, and in place of a window runs the test's page.
class FakePlatform final : public Platform {
public:
    explicit FakePlatform(fs::path base) : base_(std::move(base)) {}

    bool claimSingleInstance(const std::string& identifier) override {
        steps.push_back("claim " + identifier);
        const fs::path data = base_ / identifier;
        const int fd = ::open((data / ("instance." + machineName() + ".lock")).c_str(), O_RDONLY | O_CLOEXEC);
        claim.locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        claim.storeUntouched = readFile(data / "store.bin") == "not json";
        return firstInstance;
    }
    std::optional<fs::path> userDataDirectory() const override { return base_; }
    UrlLauncher& urlLauncher() override { return launcher_; }
    FolderWatcher& folderWatcher() override { return watcher_; }
    std::unique_ptr<Notifier> createNotifier(const std::string&, const std::string&) override {
        return std::make_unique<NoNotifier>();
    }
    void runMainWindow(MainWindowSetup setup) override {
        steps.emplace_back("window");
        if (page) page(setup);
        steps.emplace_back("window closed");
    }

    bool firstInstance = true;
    std::function<void(MainWindowSetup&)> page;
    std::vector<std::string> steps;
    AtClaim claim;

private:
    fs::path base_;
    NoLauncher launcher_;
    NoWatcher watcher_;
};

testing::Answer call(MainWindowSetup& setup, const std::string& cmd, const Json& args) {
    return testing::sendCall(setup.dispatcher, setup.runKey, cmd, args).wait();
}

class HostTest : public ::testing::Test {
protected:
    HostTest() {
        std::string pattern = (fs::temp_directory_path() / "ritmora-host-XXXXXX").string();
        base = ::mkdtemp(pattern.data());
        data = base / "app.ritmora.tracker";
    }
    ~HostTest() override { fs::remove_all(base); }

    void run(FakePlatform& platform) {
        runHost(platform, {.assets = fixtureAssets(), .icon = {}, .pageScripts = fixturePageScripts()});
    }

    fs::path base, data;
};

TEST_F(HostTest, StartsAndEndsInItsOrder) {
    struct Case {
        const char* name;
        std::function<void()> before;  // shapes the data folder, or another host on it
        bool firstInstance;
        std::function<void(MainWindowSetup&)> page;
        std::vector<std::string> steps;
        const char* error;            // the start-up failure, or nullptr
        std::function<void()> after;  // checks what is left
    };
    std::optional<InstanceLock> other;  // another host on the same data
    const std::string claim = "claim app.ritmora.tracker";
    const auto storeHolds = [&](const char* text) {
        return [&, text] {
            EXPECT_NE(readFile(data / "store.bin").find(text), std::string::npos) << readFile(data / "store.bin");
        };
    };
    const Case cases[] = {
        {"the exit save comes after the window closes",
         nullptr,
         true,
         [&](MainWindowSetup& setup) {
             const auto handle = call(setup, "storeOpen", {{"path", "store.bin"}}).value;
             EXPECT_TRUE(call(setup, "storeSet", {{"handle", handle}, {"key", "init"}, {"value", "2027-01-01"}}).ok);
             EXPECT_FALSE(fs::exists(data / "store.bin")) << "saved before the window closed";
         },
         {claim, "window", "window closed"},
         nullptr,
         storeHolds("2027-01-01")},
        {"a second instance hands over and touches nothing",
         [&] {
             fs::create_directories(data);
             std::ofstream(data / "store.bin") << "not json";
         },
         false,
         nullptr,
         {claim},
         nullptr,
         [&] { EXPECT_EQ(readFile(data / "store.bin"), "not json"); }},
        {"another host with its window, where the desktop cannot tell",
         [&] { other.emplace(data); },
         true,
         nullptr,
         {claim},
         "Ritmora is already running on the data in ",
         nullptr},
        {"another host in its exit save: the desktop is not even asked",
         [&] {
             other.emplace(data);
             other->windowClosed();
         },
         true,
         nullptr,
         {},
         "the previous Ritmora is still saving the data in ",
         nullptr},
        {"no lock to be had",
         [&] {
             fs::create_directories(base);
             std::ofstream(data) << "a file where the folder belongs";
         },
         true,
         nullptr,
         {},
         "cannot lock the data in ",
         nullptr},
        {"a data folder deleted while running is locked again before the save",
         nullptr,
         true,
         [&](MainWindowSetup& setup) {
             const auto handle = call(setup, "storeOpen", {{"path", "store.bin"}}).value;
             fs::remove_all(data);
             EXPECT_TRUE(call(setup, "storeSet", {{"handle", handle}, {"key", "init"}, {"value", "2027-01-02"}}).ok);
             EXPECT_TRUE(call(setup, "storeSave", {{"handle", handle}}).ok);
             EXPECT_EQ(InstanceLock(data).holder(), InstanceLock::Holder::anotherWithItsWindow);
         },
         {claim, "window", "window closed"},
         nullptr,
         storeHolds("2027-01-02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        other.reset();
        if (c.before) c.before();
        FakePlatform platform(base);
        platform.firstInstance = c.firstInstance;
        platform.page = c.page;
        if (c.error) {
            try {
                run(platform);
                ADD_FAILURE() << "started";
            } catch (const StartupError& e) {
                EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
            }
        } else {
            run(platform);
        }
        EXPECT_EQ(platform.steps, c.steps);
        if (!platform.steps.empty() && !other) {
            EXPECT_TRUE(platform.claim.locked) << "the desktop was asked before the data was locked";
        }
        if (c.after) c.after();
    }
}

TEST_F(HostTest, LocksTheDataBeforeAnyServiceReadsIt) {
    // Any read of a file that is not JSON would set it aside.
    fs::create_directories(data);
    std::ofstream(data / "store.bin") << "not json";
    FakePlatform platform(base);
    run(platform);
    EXPECT_TRUE(platform.claim.locked);
    EXPECT_TRUE(platform.claim.storeUntouched);
}

}  // namespace
}  // namespace ritmora
