#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "bridge/access_rights.h"
#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "store/arrival_text.h"
#include "store/conflict_copies.h"
#include "store/folder_watcher.h"
#include "store/store_events.h"
#include "store/store_file.h"
#include "store/store_operations.h"
#include "store/store_service.h"
#include "test_files.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::namesIn;
using testing::readFile;

TEST(ConflictCopies, KnowsTheNamesSyncEnginesGiveTheLosingSide) {
    struct Case {
        const char* name;
        bool copy;
    };
    const Case cases[] = {
        {"store.sync-conflict-20270101-093000-ABCDEF1.bin", true},
        {"store (conflicted copy 2027-01-01 093000).bin", true},
        {"store (Jane's conflicted copy 2027-01-01).bin", true},
        {"store (Jane's conflicted copy 2027-01-01 (1)).bin", true},
        {"store.unmerged-20270101T093000Z.bin", true},
        {"store.unmerged-20270101T093000Z-2.bin", true},
        {"store.bin", false},
        {"store.bin.2027-01-01.bak", false},
        {"store.bin.corrupt-20270101T093000Z", false},
        {"store.sync-conflict-20270101-093000-ABCDEF1.bin.tmp", false},
        {"other.sync-conflict-20270101-093000-ABCDEF1.bin", false},
        {"store (conflicted copy).bin", false},
        {".syncthing.store.bin.tmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isConflictCopyName(c.name, "store.bin"), c.copy) << c.name;
}

TEST(ArrivalText, HandsOverOnlyTheDaysTheOwnListLacks) {
    const auto canonical = [](const Json& value) { return CanonicalValue{.text = value.dump(), .fileBytes = 0}; };
    const CanonicalValue own = canonical(Json::parse(
        R"([{"id": "a", "log": ["2027-01-01", "2027-01-02"]}, {"id": "b", "log": ["2027-01-01"]}, "odd"])"));
    struct Case {
        const char* name;
        Json theirs;
        Json expected;
    };
    const Case cases[] = {
        {"a known habit keeps its new days only",
         Json::parse(R"([{"id": "a", "log": ["2027-01-01", "2027-01-02", "2027-01-03"], "name": "A"}])"),
         Json::parse(R"([{"id": "a", "log": ["2027-01-03"], "name": "A"}])")},
        {"a habit the own list lacks comes whole", Json::parse(R"([{"id": "c", "log": ["2027-01-01"]}])"),
         Json::parse(R"([{"id": "c", "log": ["2027-01-01"]}])")},
        {"an unchanged habit comes with an empty log", Json::parse(R"([{"id": "b", "log": ["2027-01-01"]}])"),
         Json::parse(R"([{"id": "b", "log": []}])")},
        {"entries that are no habits stay as they are", Json::parse(R"(["odd", {"id": 3, "log": ["x"]}, {"id": "a"}])"),
         Json::parse(R"(["odd", {"id": 3, "log": ["x"]}, {"id": "a"}])")},
        {"a value that is no list is answered as it is", Json::parse(R"({"id": "a"})"), Json::parse(R"({"id": "a"})")},
    };
    for (const auto& c : cases) {
        const CanonicalValue theirs = canonical(c.theirs);
        EXPECT_EQ(Json::parse(newDaysOnly(theirs, &own)), c.expected) << c.name;
        EXPECT_EQ(newDaysOnly(theirs, nullptr), theirs.text) << c.name << ", with no own list";
    }
}

TEST(ConflictCopies, MergedCopiesStayForTheDaysTheBackupsDo) {
    std::string pattern = (fs::temp_directory_path() / "ritmora-merged-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const std::string copy = "store (conflicted copy 2027-01-01 093000).bin";
    std::vector<fs::path> moved;
    for (const char* day : {"2027-01-01", "2027-01-02", "2027-01-02", "2027-01-05"}) {
        std::ofstream(root / copy) << day;
        moved.push_back(moveMergedCopy(root / copy, day, 2));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "merged")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"2027-01-02 " + copy, "2027-01-02 " + copy + ".1", "2027-01-05 " + copy}));
    EXPECT_EQ(readFile(moved.back()), "2027-01-05");
    fs::remove_all(root);
}

// Tells the store of a change when the test says so, as the desktop would.
class HandWatcher : public FolderWatcher {
public:
    void watch(const fs::path& folder, std::function<void(const std::string&)> changed) override {
        std::lock_guard lock(mutex_);
        folder_ = folder;
        changed_ = std::move(changed);
    }
    void tell(const std::string& name) {
        std::function<void(const std::string&)> changed;
        {
            std::lock_guard lock(mutex_);
            changed = changed_;
        }
        ASSERT_TRUE(changed) << "no folder is watched";
        changed(name);
    }
    fs::path folder() {
        std::lock_guard lock(mutex_);
        return folder_;
    }

private:
    std::mutex mutex_;
    fs::path folder_;
    std::function<void(const std::string&)> changed_;
};

class Told : public StoreEvents {
public:
    void setAside(const fs::path& keptAs) override {
        std::lock_guard lock(mutex_);
        setAside_.push_back(keptAs.filename().string());
    }
    void saveFailed(const std::string&) override {}
    void saveRecovered() override {}
    std::vector<std::string> setAsides() {
        std::lock_guard lock(mutex_);
        return setAside_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> setAside_;
};

// As a sync engine does it: a temporary file renamed over the target.
void replaceFromOutside(const fs::path& file, const std::string& content) {
    const fs::path temporary = file.parent_path() / ".syncing.tmp";
    std::ofstream(temporary, std::ios::binary) << content;
    fs::rename(temporary, file);
}

class OutsideChangeTest : public ::testing::Test {
protected:
    OutsideChangeTest() {
        std::string pattern = (fs::temp_directory_path() / "ritmora-outside-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        dataDir = root / "data";
        fs::create_directories(dataDir);
    }
    ~OutsideChangeTest() override {
        dispatcher.reset();
        service.reset();
        fs::remove_all(root);
    }

    StoreHandle start() {
        dispatcher.reset();
        service.reset();
        service = std::make_unique<StoreService>(
            dataDir, pool, StoreOptions{.saveDelay = 5ms, .events = &told, .watcher = &watcher, .settleDelay = 5ms});
        dispatcher = std::make_unique<Dispatcher>(resolvedAccessRights(), "k");
        registerStoreOperations(*dispatcher, *service, pool);
        return call("storeOpen", {{"path", "store.bin"}}).value.get<StoreHandle>();
    }
    testing::CapturedReply post(const std::string& cmd, const Json& args) {
        return testing::sendCall(*dispatcher, "k", cmd, args);
    }
    testing::Answer call(const std::string& cmd, const Json& args) { return post(cmd, args).wait(); }
    void set(StoreHandle handle, const std::string& key, const Json& value) {
        ASSERT_TRUE(call("storeSet", {{"handle", handle}, {"key", key}, {"value", value}}).ok);
    }
    Json onDisk() { return Json::parse(readFile(storeFile())); }
    fs::path storeFile() const { return dataDir / "store.bin"; }
    // Waits until the file holds `expected`.
    bool fileBecomes(const Json& expected) {
        for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
            if (fs::exists(storeFile()) && Json::parse(readFile(storeFile()), nullptr, false) == expected) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    fs::path root, dataDir;
    WorkerPool pool{4};
    HandWatcher watcher;
    Told told;
    std::unique_ptr<StoreService> service;
    std::unique_ptr<Dispatcher> dispatcher;
};

TEST_F(OutsideChangeTest, TellsAReplacedFileFromItsOwnSavesAndHoldsSavesUntilTheMerge) {
    const StoreHandle handle = start();
    set(handle, "habits", Json::array({"mine"}));
    ASSERT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    EXPECT_EQ(watcher.folder(), dataDir);

    // The watcher reports the store's own save: nothing arrives.
    auto next = post("storeNextChange", {{"handle", handle}});
    watcher.tell("store.bin");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(next.answered());

    replaceFromOutside(storeFile(), R"({"habits": ["theirs"], "init": "2027-01-01"})");
    watcher.tell("store.bin");
    const auto arrival = next.wait();
    ASSERT_TRUE(arrival.ok) << arrival.value;
    EXPECT_EQ(arrival.value["from"], "store.bin");
    EXPECT_EQ(arrival.value["members"], Json({{"habits", {"theirs"}}, {"init", "2027-01-01"}}));

    // A change made before the page merged must not overwrite what arrived.
    set(handle, "habits", Json::array({"mine", "tick"}));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(onDisk()["habits"], Json::array({"theirs"}));

    set(handle, "habits", Json::array({"mine", "tick", "theirs"}));
    EXPECT_EQ(call("storeMerged", {{"handle", handle}, {"id", arrival.value["id"]}}).value, true);
    EXPECT_TRUE(fileBecomes({{"habits", {"mine", "tick", "theirs"}}}));
    EXPECT_EQ(call("storeMerged", {{"handle", handle}, {"id", arrival.value["id"]}}).value, false);
}

TEST_F(OutsideChangeTest, AReplacementSeenOnlyAtTheNextSaveIsMergedFirst) {
    const StoreHandle handle = start();
    set(handle, "habits", Json::array({"mine"}));
    ASSERT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    // No word from the watcher: the save itself finds the file changed.
    replaceFromOutside(storeFile(), R"({"habits": ["theirs"]})");
    set(handle, "habits", Json::array({"mine", "tick"}));
    const auto arrival = call("storeNextChange", {{"handle", handle}});
    EXPECT_EQ(arrival.value["members"]["habits"], Json::array({"theirs"}));
    EXPECT_EQ(onDisk()["habits"], Json::array({"theirs"}));
}

TEST(ContentHash, DependsOnTheBytesNotOnHowTheyAreCut) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    ContentHash whole;
    whole.add(text);
    const std::vector<std::vector<std::size_t>> cutsAt = {{1}, {7, 8, 9}, {31, 32, 33}, {0, 0, 5, 64}, {3, 99}};
    for (const auto& cuts : cutsAt) {
        ContentHash pieces;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            pieces.add(std::string_view(text).substr(from, cut - from));
            from = cut;
        }
        pieces.add(std::string_view(text).substr(from));
        EXPECT_EQ(pieces.value(), whole.value()) << "cut at " << cuts.front();
    }

    const auto hashOf = [](const std::string& content) {
        ContentHash hash;
        hash.add(content);
        return hash.value();
    };
    for (const std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{99}}) {
        std::string changed = text;
        changed[at] = '#';
        EXPECT_NE(hashOf(changed), whole.value()) << "byte " << at;
    }
    EXPECT_NE(hashOf(text + '\0'), whole.value());
}

TEST_F(OutsideChangeTest, ATouchedFileIsStillItsOwnSaveAndAnEqualSizedRewriteIsNot) {
    const StoreHandle handle = start();
    set(handle, "habits", Json::array({"mine"}));
    ASSERT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    auto next = post("storeNextChange", {{"handle", handle}});
    fs::last_write_time(storeFile(), fs::last_write_time(storeFile()) + 1h);
    watcher.tell("store.bin");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(next.answered());

    std::string theirs = readFile(storeFile());
    theirs.replace(theirs.find("mine"), 4, "ours");
    replaceFromOutside(storeFile(), theirs);
    fs::last_write_time(storeFile(), fs::last_write_time(storeFile()) + 2h);
    watcher.tell("store.bin");
    const auto arrival = next.wait();
    ASSERT_TRUE(arrival.ok) << arrival.value;
    EXPECT_EQ(arrival.value["members"]["habits"], Json::array({"ours"}));
}

TEST_F(OutsideChangeTest, AnUnreadableArrivalIsSetAsideOnceAndNothingIsEmptied) {
    const StoreHandle handle = start();
    set(handle, "habits", Json::array({"mine"}));
    ASSERT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    replaceFromOutside(storeFile(), R"({"habits": ["cut sh)");
    watcher.tell("store.bin");
    EXPECT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    ASSERT_EQ(told.setAsides().size(), 1u);
    EXPECT_TRUE(told.setAsides()[0].starts_with("store.bin.corrupt-"));
    EXPECT_EQ(readFile(dataDir / told.setAsides()[0]), R"({"habits": ["cut sh)");
}

TEST_F(OutsideChangeTest, ConflictCopiesAreOfferedAtStartAndMovedAsideOnceMerged) {
    const std::string copy = "store.sync-conflict-20270101-093000-ABCDEF1.bin";
    std::ofstream(dataDir / "store.bin") << R"({"habits": ["mine"]})";
    std::ofstream(dataDir / copy) << R"({"habits": ["theirs"]})";
    const StoreHandle handle = start();
    const auto first = call("storeNextChange", {{"handle", handle}});
    EXPECT_EQ(first.value["from"], copy);
    EXPECT_EQ(first.value["members"]["habits"], Json::array({"theirs"}));
    EXPECT_EQ(call("storeMerged", {{"handle", handle}, {"id", first.value["id"]}}).value, true);
    EXPECT_FALSE(fs::exists(dataDir / copy));
    EXPECT_EQ(readFile(dataDir / "merged" / (localDay(std::chrono::system_clock::now()) + " " + copy)),
              R"({"habits": ["theirs"]})");

    // One that appears while running comes the same way; the merged one does not come again.
    const std::string later = "store (conflicted copy 2027-01-01 100000).bin";
    auto next = post("storeNextChange", {{"handle", handle}});
    std::ofstream(dataDir / later) << R"({"habits": ["later"]})";
    watcher.tell(later);
    EXPECT_EQ(next.wait().value["from"], later);
}

TEST_F(OutsideChangeTest, ExitBeforeTheMergeKeepsThisRunsDataAsACopyTheNextStartMerges) {
    StoreHandle handle = start();
    set(handle, "habits", Json::array({"mine"}));
    ASSERT_TRUE(fileBecomes({{"habits", {"mine"}}}));
    replaceFromOutside(storeFile(), R"({"habits": ["theirs"]})");
    watcher.tell("store.bin");
    ASSERT_TRUE(call("storeNextChange", {{"handle", handle}}).ok);
    service->saveAll();
    EXPECT_EQ(onDisk()["habits"], Json::array({"theirs"}));

    handle = start();
    const auto copy = call("storeNextChange", {{"handle", handle}});
    EXPECT_TRUE(isConflictCopyName(copy.value["from"].get<std::string>(), "store.bin")) << copy.value;
    EXPECT_EQ(copy.value["members"]["habits"], Json::array({"mine"}));
}

TEST_F(OutsideChangeTest, AReloadedPageTakesOverTheWait) {
    const StoreHandle handle = start();
    auto first = post("storeNextChange", {{"handle", handle}});
    auto second = post("storeNextChange", {{"handle", handle}});
    EXPECT_EQ(first.wait().value, nullptr);
    EXPECT_FALSE(second.answered());
}

}  // namespace
}  // namespace ritmora
