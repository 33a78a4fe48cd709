#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iomanip>
#include <map>
#include <sstream>
#include <thread>

#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "store/store_events.h"
#include "store/store_file.h"
#include "store/store_operations.h"
#include "store/store_service.h"
#include "test_files.h"
#include "util/json_text.h"
#include "util/machine_name.h"
#include "util/page_buffer.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;
using testing::Immutable;
using testing::namesIn;
using testing::readFile;
using namespace std::chrono_literals;
using testing::CapturedReply;

// The members as one JSON object, to compare with what was written.
Json asJson(const StoreMembers& members) {
    // Begins as an object, because a default Json is null and a store without members would then
    // not compare equal to {}.
    Json object = Json::object();
    for (const auto& [name, value] : members) object[name] = Json::parse(value->text);
    return object;
}

// The store file that holds the members of `object`.
std::string fileText(const Json& object) {
    // The text comes from serializeStore itself, so it serves for round trips; the layout is
    // pinned by the literal strings in the tests.
    StoreMembers members;
    for (const auto& [name, value] : object.items()) {
        std::string error;
        auto canonical =
            canonicalJson(value.dump(-1, ' ', false, Json::error_handler_t::replace), kMaxJsonDepth, error);
        // value() throws if canonicalJson refused the text, so a bad test value cannot slip
        // through as an empty one.
        members.emplace(name, std::make_shared<const CanonicalValue>(std::move(canonical.value())));
    }
    return serializeStore(members);
}

void writeFile(const fs::path& file, std::string_view content) {
    // Some tests put a file in place before the service has created its directory.
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the content is flushed and the file closed when this statement
    // ends.
    std::ofstream(file, std::ios::binary) << content;
}

// A save that puts a new file in the old one's place changes the inode, so comparing inodes shows
// whether a save took place even when the content is the same. A file that is not there gives 0.
ino_t inodeOf(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A file-size limit makes writes fail part-way, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with EFBIG instead, the "File too large" that a test looks for.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone; the hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Limit first, signal second: the other way round, a write on another thread could still meet
    // the low limit with the default action back in place and end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// What the service told the host, in order: "setAside <file name>", "saveFailed", "saveRecovered".
class RecordedEvents : public StoreEvents {
public:
    // Keeps the name without its directory, which differs from run to run.
    void setAside(const fs::path& keptAs) override { add("setAside " + keptAs.filename().string()); }
    void saveFailed(const std::string&) override { add("saveFailed"); }
    void saveRecovered() override { add("saveRecovered"); }

    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Polls until at least `count` events are in. More than that also pass, so the tests compare
    // seen() exactly afterwards.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit) const {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (seen().size() >= count) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

private:
    void add(std::string event) {
        // A deferred save reports from a thread other than the one that reads the list.
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "ritmora-store-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        // Named here but not created: the store has to make it at its first save.
        dataDir = root / "org.ritmora.test";
        startService(10s);
    }
    ~StoreTest() override {
        // The dispatcher goes first, as its operations were registered with the service. The files
        // go last, when no service is left to write them.
        dispatcher.reset();
        service.reset();
        fs::remove_all(root);
    }

    // The default delay is long enough that only the exit save writes, unless a test wants the timer.
    void startService(std::chrono::milliseconds saveDelay) {
        startService(StoreOptions{.saveDelay = saveDelay, .maxFileBytes = kMaxStoreFileBytes, .events = &events});
    }
    // Also serves as a restart in mid-test. The old service is gone before the new one exists, so
    // a test that wants two at once builds the second itself.
    void startService(const StoreOptions& options) {
        dispatcher.reset();
        service.reset();
        // Takes dataDir as it is now, so a test can change the path and start again.
        service = std::make_unique<StoreService>(dataDir, pool, options);
        dispatcher = std::make_unique<Dispatcher>(resolvedAccessRights(), "k");
        registerStoreOperations(*dispatcher, *service, pool);
    }

    // Returns without waiting for the answer, so several calls can be under way at once; call() is
    // the same with the wait added.
    CapturedReply post(const std::string& cmd, const Json& args) {
        return testing::sendCall(*dispatcher, "k", cmd, args);
    }
    testing::Answer call(const std::string& cmd, const Json& args) { return post(cmd, args).wait(); }

    // A failed open is reported and gives 0, and the test runs on, since EXPECT does not leave it.
    StoreHandle open(const std::string& path = "store.bin") {
        const auto answer = call("storeOpen", {{"path", path}});
        EXPECT_TRUE(answer.ok) << answer.value;
        return answer.ok ? answer.value.get<StoreHandle>() : 0;
    }
    void set(StoreHandle handle, const std::string& key, const Json& value) {
        const auto answer = call("storeSet", {{"handle", handle}, {"key", key}, {"value", value}});
        EXPECT_TRUE(answer.ok) << answer.value;
    }
    // The answer is a pair of value and presence: [null,false] for a key that is not there,
    // [null,true] for a stored null.
    Json get(StoreHandle handle, const std::string& key) {
        return call("storeGet", {{"handle", handle}, {"key", key}}).value;
    }
    // Looks for the file and not for a change, so it is of use where no store file exists yet or
    // the old one was removed.
    bool waitForFile(std::chrono::milliseconds limit) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (fs::exists(storeFile())) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    fs::path storeFile() const { return dataDir / "store.bin"; }

    fs::path root, dataDir;
    static constexpr int kPoolThreads = 4;
    // Pool and events stand before the service and the dispatcher that use them: members are
    // destroyed in reverse order, so these two last longer.
    WorkerPool pool{kPoolThreads};
    RecordedEvents events;
    std::unique_ptr<StoreService> service;
    std::unique_ptr<Dispatcher> dispatcher;
};

TEST_F(StoreTest, WritesTheDocumentedLayoutByteForByte) {
    const StoreHandle handle = open();
    // Members arrive in the page's own order and must come out sorted.
    set(handle, "init", "2025-03-01");
    set(handle, "habits", Json::parse(R"([{"name":"Read","log":["2025-03-01","2025-03-02"],"isImportant":true,
        "id":"0b7d4c1e-8f2a-4c3b-9d6e-1a2b3c4d5e6f","description":"Ten pages a day"}])"));
    service->saveAll();

    // Two spaces a level, keys sorted at both object levels, arrays in their given order, and no
    // newline after the closing brace.
    EXPECT_EQ(readFile(storeFile()),
              "{\n"
              "  \"habits\": [\n"
              "    {\n"
              "      \"description\": \"Ten pages a day\",\n"
              "      \"id\": \"0b7d4c1e-8f2a-4c3b-9d6e-1a2b3c4d5e6f\",\n"
              "      \"isImportant\": true,\n"
              "      \"log\": [\n"
              "        \"2025-03-01\",\n"
              "        \"2025-03-02\"\n"
              "      ],\n"
              "      \"name\": \"Read\"\n"
              "    }\n"
              "  ],\n"
              "  \"init\": \"2025-03-01\"\n"
              "}");
}

TEST_F(StoreTest, EscapesOnlyWhatJsonRequiresAndReadsItBack) {
    struct Case {
        std::string value;
        std::string written;
    };
    // The control characters need an explicit length, as the NUL would otherwise end the string.
    // 7F, the slash and bytes above 7F come out as they went in.
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
        {"\x7f", "\"\x7f\""},
        {"a/b", R"("a/b")"},
        {"Lesen \xC3\xBC \xD1\x87\xD0\xB8\xD1\x82\xD0\xB0\xD1\x82\xD1\x8C \xE8\xAF\xBB",
         "\"Lesen \xC3\xBC \xD1\x87\xD0\xB8\xD1\x82\xD0\xB0\xD1\x82\xD1\x8C \xE8\xAF\xBB\""},
        {"\xF0\x9F\x93\x9A", "\"\xF0\x9F\x93\x9A\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileText(Json{{"k", c.value}}), "{\n  \"k\": " + c.written + "\n}") << c.written;
        // Loading the same text back catches an escape that is written well and read wrongly.
        writeFile(storeFile(), fileText(Json{{"k", c.value}}));
        EXPECT_EQ(asJson(loadStoreFile(storeFile(), std::chrono::system_clock::now()).members), (Json{{"k", c.value}}))
            << c.written;
    }
    // Empty containers stay on one line, at the top as well as inside.
    EXPECT_EQ(fileText(Json::object()), "{}");
    EXPECT_EQ(fileText(Json{{"a", Json::array()}, {"b", Json::object()}}), "{\n  \"a\": [],\n  \"b\": {}\n}");
}

TEST_F(StoreTest, ABurstOfWritesGivesOneSaveAfterTheLast) {
    startService(StoreOptions::kSaveDelay);
    const StoreHandle handle = open();
    std::chrono::steady_clock::time_point lastWrite;
    // Each write puts the save off again, so the 20 ms gaps have to stay below kSaveDelay for the
    // ten writes to count as one burst.
    for (int i = 0; i < 10; ++i) {
        if (i > 0) std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(fs::exists(storeFile())) << "saved during the burst, before write " << i;
        // Taken before the write, so the time measured below can be longer than the real delay but
        // not shorter, and a slow machine does not fail the check.
        lastWrite = std::chrono::steady_clock::now();
        set(handle, "habits", Json::array({i}));
    }
    ASSERT_TRUE(waitForFile(2s));
    EXPECT_GE(std::chrono::steady_clock::now() - lastWrite, StoreOptions::kSaveDelay);
    // One save has to carry the last of the ten values, 9.
    EXPECT_EQ(Json::parse(readFile(storeFile()))["habits"], Json::array({9}));

    const ino_t saved = inodeOf(storeFile());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(inodeOf(storeFile()), saved) << "a second save followed";
}

TEST_F(StoreTest, WritingTheSameValueAgainStillSaves) {
    startService(30ms);
    const StoreHandle handle = open();
    set(handle, "init", "2025-03-01");
    ASSERT_TRUE(waitForFile(2s));
    // Lets the first save settle. If it wrote after the removal below, the file would come back
    // without the second write and the test would pass by accident.
    std::this_thread::sleep_for(50ms);
    fs::remove(storeFile());

    set(handle, "init", "2025-03-01");
    ASSERT_TRUE(waitForFile(2s));
    EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"init", "2025-03-01"}}));
}

TEST_F(StoreTest, WritesTakeEffectInTheOrderSent) {
    const StoreHandle handle = open();
    // Nothing waits between calls, as with the page's snapshots: each read must see the write
    // sent just before it, and the last write must be the one that stays. The workers are held
    // busy meanwhile, so the calls pile up and all threads of the pool compete for them.
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    // One blocker for each pool thread: a thread left over would serve the calls as they came and
    // no backlog would form. The future is shared because each blocker holds a copy.
    for (int i = 0; i < kPoolThreads; ++i) pool.post([released] { released.wait(); });
    std::vector<CapturedReply> writes, reads;
    for (int i = 0; i < 1000; ++i) {
        // Write i and read i go out as a pair, so read i must answer [i,true]; i - 1 would mean
        // that it overtook its write, i + 1 that the next write overtook it.
        writes.push_back(post("storeSet", {{"handle", handle}, {"key", "habits"}, {"value", i}}));
        reads.push_back(post("storeGet", {{"handle", handle}, {"key", "habits"}}));
    }
    // The workers are let go when all 2000 calls are waiting.
    go.set_value();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(writes[i].wait().ok);
        EXPECT_EQ(reads[i].wait().value, Json::array({i, true}));
    }
    service->saveAll();
    EXPECT_EQ(Json::parse(readFile(storeFile()))["habits"], 999);
}

TEST_F(StoreTest, TheExitSaveKeepsAChangeWhoseSaveIsStillPending) {
    const StoreHandle handle = open();
    auto sent = post("storeSet", {{"handle", handle}, {"key", "init"}, {"value", "2025-03-01"}});
    service->saveAll();  // no waiting for the answer: the exit save must come after the write anyway
    EXPECT_TRUE(sent.wait().ok);
    EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"init", "2025-03-01"}}));
}

TEST_F(StoreTest, OpensEachFileOnceAndStartsEmpty) {
    const StoreHandle handle = open();
    EXPECT_EQ(open("store.bin"), handle);
    EXPECT_NE(open("other.bin"), handle);
    EXPECT_EQ(call("storeGetStore", {{"path", "store.bin"}}).value, handle);
    EXPECT_EQ(call("storeGetStore", {{"path", "third.bin"}}).value, nullptr);

    EXPECT_EQ(get(handle, "habits"), Json::array({nullptr, false}));
    EXPECT_FALSE(fs::exists(dataDir)) << "opening must not create anything";
    set(handle, "init", nullptr);
    EXPECT_EQ(get(handle, "init"), Json::array({nullptr, true}));
    service->saveAll();
    EXPECT_TRUE(fs::exists(storeFile())) << "the first save creates the directory";
}

TEST_F(StoreTest, OpensOnlyStoreFileNamesDirectlyInTheDataDirectory) {
    // What else lives there, and a folder linked to one outside it: none of it is a store.
    fs::create_directories(dataDir);
    writeFile(dataDir / "instance.lock", "");
    writeFile(dataDir / "store.bin.2027-01-01.bak", "not json");
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeFile(outside / "store.bin", "not json");
    fs::create_directory_symlink(outside, dataDir / "linked");
    const auto before = namesIn(dataDir);

    const std::string paths[] = {"/etc/passwd",
                                 "/tmp/store.bin",
                                 "../store.bin",
                                 "sub/../../store.bin",
                                 "./store.bin",
                                 "sub/store.bin",
                                 "linked/store.bin",
                                 "..",
                                 "",
                                 "sub/",
                                 ".",
                                 ".bin",
                                 "instance.lock",
                                 "store.bin.2027-01-01.bak",
                                 "store.bin.tmp-a1B2c3",
                                 "store.bin.corrupt-20270101T000000Z",
                                 "store.sync-conflict-20270101-101010-ABCDEFG.bin",
                                 "store (conflicted copy 2027-01-01 101010).bin",
                                 "store.BIN",
                                 std::string("store.bin\0.x", 12)};
    for (const std::string& path : paths) {
        const auto answer = call("storeOpen", {{"path", path}});
        EXPECT_FALSE(answer.ok) << path;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("store path ")) << answer.value;
    }
    EXPECT_EQ(namesIn(dataDir), before) << "nothing renamed aside or created";
    EXPECT_EQ(readFile(outside / "store.bin"), "not json");
    EXPECT_TRUE(call("storeOpen", {{"path", "habits_2-b.bin"}}).ok);
    StoreService withoutDirectory(std::nullopt, pool);
    EXPECT_THROW(withoutDirectory.open("store.bin"), StoreError);
}

TEST_F(StoreTest, RejectsHandlesNeverHandedOut) {
    open();
    struct Case {
        Json handle;
        const char* error;
    };
    // 99 is a valid number that no open returned. The other three fail before any lookup:
    // 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit number can hold.
    const Case cases[] = {
        {99, "store with handle 99 not found"},
        {-1, "invalid args `handle` for command `storeGet`: expected an unsigned 32-bit number, found number"},
        {"1", "invalid args `handle` for command `storeGet`: expected an unsigned 32-bit number, found string"},
        {4294967296, "invalid args `handle` for command `storeGet`: expected an unsigned 32-bit number, found number"},
    };
    for (const auto& c : cases) {
        const auto answer = call("storeGet", {{"handle", c.handle}, {"key", "habits"}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, c.error);
    }
}

TEST_F(StoreTest, AnswersTheOtherStoreOperations) {
    const StoreHandle handle = open();
    set(handle, "b", 2);
    set(handle, "a", Json::array({1}));
    struct Case {
        const char* cmd;
        Json extra;
        // Entries are spelled out with Json::array, because nested braces whose pairs begin with a
        // string would be taken for an object.
        Json expected;
    };
    // The rows share one store and build on each other. After `b` is deleted the save writes `a`
    // alone; clear empties the store in memory, and reload brings `a` back from the file. Moving a
    // row changes what the later ones should see.
    const Case cases[] = {
        {"storeHas", {{"key", "a"}}, true},
        {"storeHas", {{"key", "z"}}, false},
        {"storeKeys", {}, {"a", "b"}},
        {"storeValues", {}, {Json::array({1}), 2}},
        {"storeEntries", {}, Json::array({Json::array({"a", Json::array({1})}), Json::array({"b", 2})})},
        {"storeLength", {}, 2},
        {"storeDelete", {{"key", "b"}}, true},
        {"storeDelete", {{"key", "b"}}, false},
        {"storeLength", {}, 1},
        {"storeSave", {}, nullptr},
        {"storeClear", {}, nullptr},
        {"storeLength", {}, 0},
        {"storeReload", {}, nullptr},
        {"storeKeys", {}, {"a"}},
        {"storeReset", {}, nullptr},
        {"storeLength", {}, 0},
    };
    for (const auto& c : cases) {
        // An extra written as `{}` is a null Json, so it is replaced by an empty object that then
        // takes the handle.
        Json args = c.extra.is_null() ? Json::object() : c.extra;
        args["handle"] = handle;
        const auto answer = call(c.cmd, args);
        EXPECT_TRUE(answer.ok) << c.cmd << ": " << answer.value;
        EXPECT_EQ(answer.value, c.expected) << c.cmd;
    }
}

TEST_F(StoreTest, ReadsAnyObjectLayoutAndKeepsTheLaterDuplicate) {
    struct Case {
        const char* file;
        Json cache;
    };
    const Case cases[] = {
        {"{}", Json::object()},
        {R"({"init":"2025-03-01","habits":[]})", {{"habits", Json::array()}, {"init", "2025-03-01"}}},
        {"\n\t{ \"a\" : 1 ,\r\n \"a\": 2 }\n", {{"a", 2}}},
    };
    for (const auto& c : cases) {
        writeFile(storeFile(), c.file);
        EXPECT_EQ(asJson(loadStoreFile(storeFile(), std::chrono::system_clock::now()).members), c.cache) << c.file;
        // A file that can be read stays where it is, with no copy set aside and no temporary
        // beside it.
        EXPECT_EQ(namesIn(dataDir), std::vector<std::string>{"store.bin"}) << c.file;
    }
}

// Past a large page the file and its parsed text live in buffers mapped from the kernel.
TEST_F(StoreTest, AFileOfSeveralLargePagesReadsBackAsWritten) {
    Json log = Json::array();
    for (int day = 0; day < 200000; ++day) log.push_back("2025-03-" + std::to_string(day));
    const std::string file = fileText(Json{{"habits", Json::array({{{"log", log}}})}, {"init", "2025-03-01"}});
    // Stops the test if the file no longer spans two large pages, for instance after the page size
    // has grown; the comparison below would then prove little.
    ASSERT_GT(file.size(), 2 * PageBuffer::kLargePage);
    writeFile(storeFile(), file);
    const LoadedStore loaded = loadStoreFile(storeFile(), std::chrono::system_clock::now());
    EXPECT_FALSE(loaded.setAsideAs);
    // Equal bytes show that nothing was lost or doubled where one page ends and the next begins.
    EXPECT_EQ(serializeStore(loaded.members), file);
}

TEST_F(StoreTest, MovesUnusableFilesAsideAndNeverOverwritesThem) {
    const std::string cases[] = {
        "",
        R"({"habits": [{"name": "Read")",
        "[]",
        "\"just text\"",
        "{\"name\": \"\xff\xfe\"}",
        std::string("\xEF\xBB\xBF\x00\x00", 5),
        "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
    };
    for (const auto& content : cases) {
        fs::remove_all(dataDir);
        writeFile(storeFile(), content);
        startService(10s);
        const StoreHandle handle = open();
        EXPECT_EQ(call("storeLength", {{"handle", handle}}).value, 0) << content.substr(0, 40);
        EXPECT_FALSE(fs::exists(storeFile())) << content.substr(0, 40);

        set(handle, "init", "2025-03-01");
        service->saveAll();
        const auto names = namesIn(dataDir);
        ASSERT_EQ(names.size(), 2u) << content.substr(0, 40);
        EXPECT_TRUE(names[1].starts_with("store.bin.corrupt-")) << names[1];
        EXPECT_EQ(readFile(dataDir / names[1]), content) << "the unusable file was changed";
        EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"init", "2025-03-01"}}));
    }
}

TEST_F(StoreTest, TwoUnusableFilesInOneSecondKeepBothCopies) {
    // One time for both loads, so both copies ask for the same time-stamped name and the second
    // has to find a free one.
    const auto now = std::chrono::system_clock::now();
    writeFile(storeFile(), "first");
    EXPECT_EQ(asJson(loadStoreFile(storeFile(), now).members), Json::object());
    writeFile(storeFile(), "second");
    EXPECT_EQ(asJson(loadStoreFile(storeFile(), now).members), Json::object());

    std::vector<std::string> copies;
    // Compared by content, which leaves open how the second name is told from the first.
    for (const auto& name : namesIn(dataDir)) copies.push_back(readFile(dataDir / name));
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"first", "second"}));
}

TEST_F(StoreTest, AFailedSaveLeavesThePreviousFileWhole) {
    const StoreHandle handle = open();
    set(handle, "habits", "small");
    service->saveAll();
    const std::string before = readFile(storeFile());

    set(handle, "habits", std::string(std::size_t{64} * 1024, 'x'));
    {
        FileSizeLimit limit(4096);
        const auto answer = call("storeSave", {{"handle", handle}});
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.value.get<std::string>().find("File too large"), std::string::npos) << answer.value;

        ::testing::internal::CaptureStderr();
        service->saveAll();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ritmora: failed to save store " + storeFile().string() + " with error "), std::string::npos)
            << log;
    }
    EXPECT_EQ(readFile(storeFile()), before);
    EXPECT_EQ(namesIn(dataDir), std::vector<std::string>{"store.bin"}) << "a temporary file was left behind";

    // The cache kept the data, so the next save succeeds with it.
    service->saveAll();
    EXPECT_EQ(Json::parse(readFile(storeFile()))["habits"].get<std::string>().size(), 64u * 1024);
}

TEST_F(StoreTest, ADirectoryThatRefusesChangesFailsSavesAndOpensOfUnusableFiles) {
    const StoreHandle handle = open();
    set(handle, "init", "2025-03-01");
    service->saveAll();
    writeFile(dataDir / "broken.bin", "[]");
    set(handle, "init", "2025-03-02");

    Immutable frozen(dataDir);
    if (!frozen.active()) GTEST_SKIP() << "this file system cannot mark a directory immutable";

    EXPECT_FALSE(call("storeSave", {{"handle", handle}}).ok);
    EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"init", "2025-03-01"}}));

    const auto opened = call("storeOpen", {{"path", "broken.bin"}});
    EXPECT_FALSE(opened.ok) << "opened empty although the file could not be moved aside";
    EXPECT_NE(opened.value.get<std::string>().find("cannot be moved aside"), std::string::npos) << opened.value;
    EXPECT_EQ(readFile(dataDir / "broken.bin"), "[]");
}

TEST_F(StoreTest, TextValuesAreTheCompactFormOfTheJsonValues) {
    const StoreHandle handle = open();
    // Talks to the Store directly, as the text functions are tested here without any command in
    // between.
    Store& store = service->store(handle);
    EXPECT_EQ(store.getText("habits"), std::nullopt);
    struct Case {
        const char* text;
        const char* compact;
    };
    const Case cases[] = {
        {"[]", "[]"},
        {"null", "null"},
        {R"("2025-03-01")", R"("2025-03-01")"},
        {R"([{"name":"Read","log":["2025-03-01"],"isImportant":true,"id":"x","description":"d"}])",
         R"([{"description":"d","id":"x","isImportant":true,"log":["2025-03-01"],"name":"Read"}])"},
    };
    for (const auto& c : cases) {
        // Goes in as text and comes out both ways: as compact text with sorted keys and as the
        // parsed value.
        store.setText("habits", c.text);
        EXPECT_EQ(store.getText("habits"), c.compact);
        EXPECT_EQ(store.get("habits").first, Json::parse(c.text));
    }
    // The other direction: a value set as Json comes out as text, with its quotes.
    store.set("init", "2025-03-01");
    EXPECT_EQ(store.getText("init"), R"("2025-03-01")");
}

TEST_F(StoreTest, AStoreThatDidNotChangeNeverOverwritesTheFile) {
    // A second window's host read the file at start; the first one saved a tick since.
    writeFile(storeFile(), R"({"habits": ["old"]})");
    const StoreHandle handle = open();
    // Opened before the tick, so this service holds ["old"]. If its exit save wrote that, the tick
    // saved just before would be lost.
    StoreService idle(dataDir, pool, {.saveDelay = 10s});
    idle.open("store.bin");

    set(handle, "habits", Json::array({"ticked"}));
    service->saveAll();
    idle.saveAll();
    EXPECT_EQ(Json::parse(readFile(storeFile()))["habits"], Json::array({"ticked"}));

    // The content would be the same after another save, so the inode has to tell.
    const ino_t saved = inodeOf(storeFile());
    service->saveAll();
    EXPECT_EQ(inodeOf(storeFile()), saved) << "a second exit save without a change wrote the file";
    set(handle, "habits", Json::array({"ticked"}));
    service->saveAll();
    EXPECT_NE(inodeOf(storeFile()), saved) << "writing the same value again is a change";
}

TEST_F(StoreTest, ASetAsideFileIsLoggedAndTold) {
    writeFile(storeFile(), "[]");
    ::testing::internal::CaptureStderr();
    open();
    const std::string log = ::testing::internal::GetCapturedStderr();
    const auto names = namesIn(dataDir);
    // One name: the old file was moved, and opening does not write a new one in its place.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(events.seen(), std::vector<std::string>{"setAside " + names[0]});
    EXPECT_NE(log.find("ritmora: store file " + storeFile().string() + " could not be used"), std::string::npos) << log;
    EXPECT_NE(log.find("kept it as " + (dataDir / names[0]).string()), std::string::npos) << log;
}

TEST_F(StoreTest, FailingDeferredSavesAreLoggedToldOnceAndRetriedOnTheNextChange) {
    startService(10ms);
    const StoreHandle handle = open();
    ::testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(4096);
        for (int i = 0; i < 3; ++i) {
            set(handle, "habits", std::string(8192, static_cast<char>('a' + i)));
            ASSERT_TRUE(events.waitFor(1, 2s));
            std::this_thread::sleep_for(50ms);  // room for the deferred save to run and fail
        }
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(events.seen(), std::vector<std::string>{"saveFailed"});
    EXPECT_NE(log.find("ritmora: failed to save store " + storeFile().string() + " with error "), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(storeFile()));

    set(handle, "init", "2025-03-01");
    ASSERT_TRUE(events.waitFor(2, 2s));
    EXPECT_EQ(events.seen(), (std::vector<std::string>{"saveFailed", "saveRecovered"}));
    EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"habits", std::string(8192, 'c')}, {"init", "2025-03-01"}}));
}

// Has to be called right after the failing call, before another one changes errno.
std::string errnoText() { return std::generic_category().message(errno); }

// lstat looks at the entry itself, so a symbolic link shows as a link and not as its target. An
// entry that is not there gives 0.
mode_t typeOf(const fs::path& entry) {
    struct stat info {};
    return ::lstat(entry.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// stat follows links, and the mask drops the file type, so the result compares directly with
// values such as 0700.
mode_t permissionsOf(const fs::path& entry) {
    struct stat info {};
    return ::stat(entry.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A listening socket's file lives as long as the descriptor's owner wants it; only its name counts.
void makeSocketFile(const fs::path& file) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short array, 108 bytes on Linux. snprintf ends it with a NUL and would cut a
    // longer path.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
    // bind creates the file, and closing the descriptor afterwards leaves it in place.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << file;
    ::close(fd);
}

TEST_F(StoreTest, SetsAsideWhatIsNoRegularFileWithoutReadingIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        mode_t keptType;
    };
    // /dev/zero has no end, and a link to its own name cannot be resolved. For both, the kept type
    // is S_IFLNK: the link itself is moved and not what it points to.
    const Case cases[] = {
        // Opening a FIFO that no one writes blocks for ever, and the exit save with it.
        {"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, S_IFIFO},
        {"directory", [](const fs::path& f) { fs::create_directory(f); }, S_IFDIR},
        {"socket", makeSocketFile, S_IFSOCK},
        {"link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, S_IFLNK},
        {"link loop", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, S_IFLNK},
    };
    for (const auto& c : cases) {
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        c.make(storeFile());
        events.clear();
        startService(10s);

        // Run on another thread, so that an open that blocks shows up as a missed limit of 5 s.
        auto opened = std::async(std::launch::async, [&] { return call("storeOpen", {{"path", "store.bin"}}); });
        ASSERT_EQ(opened.wait_for(5s), std::future_status::ready) << c.name << ": the open blocked";
        const auto answer = opened.get();
        ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value;
        const auto handle = answer.value.get<StoreHandle>();
        EXPECT_EQ(call("storeLength", {{"handle", handle}}).value, 0) << c.name;

        const auto names = namesIn(dataDir);
        ASSERT_EQ(names.size(), 1u) << c.name;
        EXPECT_TRUE(names[0].starts_with("store.bin.corrupt-")) << c.name << ": " << names[0];
        EXPECT_EQ(typeOf(dataDir / names[0]), c.keptType) << c.name;
        EXPECT_EQ(events.seen(), std::vector<std::string>{"setAside " + names[0]}) << c.name;

        set(handle, "init", "2025-03-01");
        service->saveAll();
        // The name is free after the move, so the save creates an ordinary file there.
        EXPECT_EQ(typeOf(storeFile()), S_IFREG) << c.name;
        EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"init", "2025-03-01"}})) << c.name;
    }
}

TEST_F(StoreTest, SavesThroughASymbolicLinkAndKeepsIt) {
    struct Case {
        const char* name;
        std::string linkText;  // relative to the data directory
        const char* before;    // the target's content, or nullptr when it does not exist
    };
    const Case cases[] = {
        {"relative link", "../elsewhere/habits.json", R"({"init": "2024-01-01"})"},
        {"absolute link", (root / "elsewhere" / "habits.json").string(), R"({"init": "2024-01-01"})"},
        {"dangling link", "../elsewhere/habits.json", nullptr},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "elsewhere");
        fs::remove_all(dataDir);
        fs::create_directories(root / "elsewhere");
        fs::create_directories(dataDir);
        const fs::path target = root / "elsewhere" / "habits.json";
        if (c.before) writeFile(target, c.before);
        fs::create_symlink(c.linkText, storeFile());
        startService(10s);

        const StoreHandle handle = open();
        EXPECT_EQ(get(handle, "init"), c.before ? Json::array({"2024-01-01", true}) : Json::array({nullptr, false}))
            << c.name;
        set(handle, "init", "2025-03-01");
        service->saveAll();

        EXPECT_EQ(typeOf(storeFile()), S_IFLNK) << c.name;
        EXPECT_EQ(fs::read_symlink(storeFile()), c.linkText) << c.name;
        EXPECT_EQ(Json::parse(readFile(target)), (Json{{"init", "2025-03-01"}})) << c.name;
        // The day's backup goes beside the file it copies.
        std::vector<std::string> besideTarget = {"habits.json"};
        if (c.before) {
            besideTarget.push_back("habits.json." + localDay(std::chrono::system_clock::now()) + "." + machineName() +
                                   ".bak");
        }
        EXPECT_EQ(namesIn(root / "elsewhere"), besideTarget) << c.name;
        EXPECT_EQ(namesIn(dataDir), std::vector<std::string>{"store.bin"}) << c.name;
    }
}

TEST_F(StoreTest, CreatesMissingDirectoriesPrivateToTheUser) {
    const fs::path base = root / "share";
    fs::create_directories(base);
    // 0750 differs from the 0700 expected of new directories, so a change to this one would show.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Two levels do not exist yet, and both have to come out private, not just the last.
    dataDir = base / "new" / "org.ritmora.test";
    startService(10s);
    set(open(), "init", "2025-03-01");
    service->saveAll();

    EXPECT_EQ(permissionsOf(base / "new"), 0700u);
    EXPECT_EQ(permissionsOf(dataDir), 0700u);
    EXPECT_EQ(permissionsOf(base), 0750u) << "an existing directory was changed";
    EXPECT_EQ(permissionsOf(storeFile()), 0600u);
}

TEST_F(StoreTest, ASaveKeepsTheModeAndOwnerOfTheFileItReplaces) {
    writeFile(storeFile(), "{}");
    ::chmod(storeFile().c_str(), 0644);
    // Root may hand the file to anyone and so must keep it the user's; others own what they write.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(storeFile().c_str(), 4321, 4321), 0);
    }
    const StoreHandle handle = open();
    for (int save = 0; save < 2; ++save) {
        set(handle, "n", save);
        ASSERT_TRUE(call("storeSave", {{"handle", handle}}).ok);
        struct stat info {};
        ASSERT_EQ(::stat(storeFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "save " << save;
        if (asRoot) {
            EXPECT_EQ(info.st_uid, 4321u) << "save " << save;
        }
    }
}

TEST_F(StoreTest, OpeningRemovesOnlyTheTemporariesOfInterruptedSaves) {
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"store.bin." + machineName() + ".tmp-Ab3xZ9", true},
        {"store.bin.tmp-Ab3xZ9", true},  // from before temporaries named the machine
        {"store.bin.tmp-000000", true},
        {"store.bin." + machineName() + ".tmp-Ab3xZ", false},
        {"store.bin.other-" + machineName() + ".tmp-Ab3xZ9", false},  // another machine's, maybe mid-save
        {"store.bin.tmp-Ab3xZ9x", false},
        {"other.bin.tmp-Ab3xZ9", false},
        {"store.bin.corrupt-20250301T000000Z", false},
    };
    writeFile(storeFile(), R"({"init": "2025-03-01"})");
    for (const auto& c : cases) writeFile(dataDir / c.name, "{\"half");
    open();
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dataDir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(storeFile()));
}

TEST_F(StoreTest, OpensAndSavesUpToTheSameSizeLimit) {
    // {"k": "x...x"} in the written layout: 13 bytes around the string.
    constexpr std::size_t kLimit = 64;
    // A size of 64 gives a string of 51 x. Sizes under 13 must not be asked for, as the unsigned
    // subtraction would wrap around.
    const auto storeOfSize = [](std::size_t bytes) { return Json{{"k", std::string(bytes - 13, 'x')}}; };
    ASSERT_EQ(fileText(storeOfSize(kLimit)).size(), kLimit);
    const auto restart = [&] {
        startService(StoreOptions{.saveDelay = 10s, .maxFileBytes = kLimit, .events = &events});
    };

    struct OpenCase {
        const char* name;
        std::string file;
        bool opens;
    };
    // The third file takes 60 bytes on disk, 52 x and 8 around them, but 65 in the indented
    // layout. If it opened, it could not be saved again.
    const OpenCase opens[] = {
        {"at the limit", fileText(storeOfSize(kLimit)), true},
        {"one byte over", fileText(storeOfSize(kLimit)) + " ", false},
        // Short on disk, but longer than the limit once written in the store's own layout.
        {"compact but too long when saved", storeOfSize(kLimit + 1).dump(), false},
    };
    for (const auto& c : opens) {
        fs::remove_all(dataDir);
        writeFile(storeFile(), c.file);
        events.clear();
        restart();
        const StoreHandle handle = open();
        // A refused file leaves an empty store, and the next line checks that it was moved away.
        EXPECT_EQ(call("storeLength", {{"handle", handle}}).value, c.opens ? 1 : 0) << c.name;
        EXPECT_EQ(fs::exists(storeFile()), c.opens) << c.name;
        if (!c.opens) continue;
        // What opened must save again, unchanged.
        set(handle, "k", get(handle, "k")[0]);
        EXPECT_TRUE(call("storeSave", {{"handle", handle}}).ok) << c.name;
        EXPECT_EQ(readFile(storeFile()), c.file) << c.name;
    }

    fs::remove_all(dataDir);
    events.clear();
    restart();
    const StoreHandle handle = open();
    set(handle, "k", storeOfSize(kLimit)["k"]);
    EXPECT_TRUE(call("storeSave", {{"handle", handle}}).ok);
    set(handle, "k", storeOfSize(kLimit + 1)["k"]);
    // The string itself is 52 bytes, well under 64; what counts is the whole file, 52 + 13 = 65.
    const auto refused = call("storeSave", {{"handle", handle}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "the store would be 65 bytes, more than the 64 a store may hold");
    EXPECT_EQ(readFile(storeFile()), fileText(storeOfSize(kLimit))) << "the saved file changed";
    EXPECT_EQ(events.seen(), std::vector<std::string>{"saveFailed"});
}

std::chrono::system_clock::time_point noonOf(const std::string& day) {
    std::tm local{};
    std::istringstream(day) >> std::get_time(&local, "%Y-%m-%d");
    // Noon lies far enough from midnight that an hour's shift of the clock cannot change the day.
    local.tm_hour = 12;
    // Lets mktime find out whether daylight saving applies on that day; the result is a local
    // time, like the day in a backup's name.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Backup names as this machine writes them.
std::string ownBackup(const std::string& day) { return "store.bin." + day + "." + machineName() + ".bak"; }

TEST_F(StoreTest, KeepsTheFileAsItWasBeforeEachOfTheLastSevenDaysOfUse) {
    writeFile(storeFile(), R"({"n": "from an older run"})");
    writeFile(dataDir / "store.bin.corrupt-20250101T000000Z", "kept");
    writeFile(dataDir / "store.bin.notes.bak", "kept");
    writeFile(dataDir / "other.bin.2025-01-01.bak", "kept");
    auto today = std::make_shared<std::string>();
    const auto startOn = [&](const std::string& day) {
        *today = day;
        startService(StoreOptions{.saveDelay = 10s,
                                  .maxFileBytes = kMaxStoreFileBytes,
                                  .backupsKept = 7,
                                  .clock = [today] { return noonOf(*today); },
                                  .events = &events});
        return open();
    };

    // Days of use with gaps between some, two runs on one day, and more than one save a day.
    const std::vector<std::vector<std::string>> runs = {
        {"2025-03-01", "2025-03-01"},
        {"2025-03-01"},
        {"2025-03-02", "2025-03-03"},
        {"2025-03-05"},
        {"2025-03-06", "2025-03-06"},
        {"2025-03-09"},
        {"2025-03-10"},
        {"2025-03-12", "2025-03-13"},
    };
    std::map<std::string, std::string> beforeFirstSave;
    int change = 0;
    for (const auto& run : runs) {
        const StoreHandle handle = startOn(run.front());
        for (const auto& day : run) {
            *today = day;
            beforeFirstSave.emplace(day, readFile(storeFile()));
            set(handle, "n", ++change);
            ASSERT_TRUE(call("storeSave", {{"handle", handle}}).ok) << day;
        }
    }

    std::vector<std::string> expected = {"other.bin.2025-01-01.bak", "store.bin", "store.bin.corrupt-20250101T000000Z",
                                         "store.bin.notes.bak"};
    const std::vector<std::string> lastSeven = {"2025-03-03", "2025-03-05", "2025-03-06", "2025-03-09",
                                                "2025-03-10", "2025-03-12", "2025-03-13"};
    for (const auto& day : lastSeven) expected.push_back(ownBackup(day));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dataDir), expected);
    for (const auto& day : lastSeven) EXPECT_EQ(readFile(dataDir / ownBackup(day)), beforeFirstSave[day]) << day;
    EXPECT_EQ(Json::parse(readFile(storeFile())), (Json{{"n", change}}));
}

TEST_F(StoreTest, CountsOnlyRealDaysAndOnlyThisMachinesBackups) {
    const std::string elsewhere = "store.bin.2025-02-01.other-" + machineName() + ".bak";
    const std::vector<std::string> untouched = {
        elsewhere,                // another machine's, in a synchronised folder
        ownBackup("2099-06-01"),  // a run with the clock in 2099
    };
    // Backups from before machines were named count as this machine's own.
    const std::vector<std::string> older = {"store.bin.2025-03-01.bak", "store.bin.2025-03-02.bak",
                                            "store.bin.2025-03-03.bak"};
    writeFile(storeFile(), R"({"n": 0})");
    for (const auto& name : untouched) writeFile(dataDir / name, "kept");
    for (const auto& name : older) writeFile(dataDir / name, "older");

    auto today = std::make_shared<std::string>();
    int change = 0;
    for (const std::string day : {"2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07", "2025-03-08"}) {
        *today = day;
        startService(StoreOptions{.saveDelay = 10s, .clock = [today] { return noonOf(*today); }, .events = &events});
        set(open(), "n", ++change);
        service->saveAll();
    }

    std::vector<std::string> expected = untouched;
    expected.emplace_back("store.bin");
    // Seven real days: the 2099 copy takes no place, the oldest older one goes.
    expected.insert(expected.end(), older.begin() + 1, older.end());
    for (const std::string day : {"2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07", "2025-03-08"})
        expected.push_back(ownBackup(day));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dataDir), expected);
    for (const auto& name : untouched) EXPECT_EQ(readFile(dataDir / name), "kept") << name;
}

TEST_F(StoreTest, AClockSetBackKeepsTheFileOnceMoreThatDay) {
    // Used on the 1st and the 4th; now the clock says the 1st again.
    writeFile(dataDir / ownBackup("2025-03-01"), "start of the 1st");
    writeFile(dataDir / ownBackup("2025-03-04"), "start of the 4th");
    writeFile(storeFile(), R"({"n": "end of the 4th"})");
    int change = 0;
    for (int run = 0; run < 2; ++run) {
        startService(StoreOptions{.saveDelay = 10s, .clock = [] { return noonOf("2025-03-01"); }, .events = &events});
        set(open(), "n", ++change);
        service->saveAll();
    }
    const std::string second = "store.bin.2025-03-01T120000." + machineName() + ".bak";
    EXPECT_EQ(namesIn(dataDir),
              (std::vector<std::string>{"store.bin", ownBackup("2025-03-01"), second, ownBackup("2025-03-04")}));
    EXPECT_EQ(readFile(dataDir / second), R"({"n": "end of the 4th"})") << "the one copy of what the 4th left";
    EXPECT_EQ(readFile(dataDir / ownBackup("2025-03-01")), "start of the 1st");
    EXPECT_EQ(readFile(dataDir / ownBackup("2025-03-04")), "start of the 4th");
}

// One way for a save to fail, set up after a first good save and lifted before the last.
struct SaveFault {
    const char* name;
    // Sets the fault up; answers an empty string, or why this machine cannot have it.
    std::function<std::string(const fs::path& dataDir)> begin;
    // Called only after a `begin` that answered an empty string.
    std::function<void(const fs::path& dataDir)> end;
};

// A tmpfs of `bytes` over the data directory, as root; nothing when mounting is refused.
bool mountTinyDisk(const fs::path& directory, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    // Needs the right to mount; without it the test skips this fault.
    return ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST_F(StoreTest, AFailingSaveKeepsTheOldFileAndTheDataAndALaterSaveCatchesUp) {
    std::unique_ptr<FileSizeLimit> sizeLimit;
    std::unique_ptr<Immutable> frozen;
    const SaveFault faults[] = {
        {"a write failing half way",
         [&](const fs::path&) {
             sizeLimit = std::make_unique<FileSizeLimit>(4096);
             return std::string();
         },
         [&](const fs::path&) { sizeLimit.reset(); }},
        {"a directory that refuses new files",
         [&](const fs::path& dir) {
             frozen = std::make_unique<Immutable>(dir);
             return frozen->active() ? std::string()
                                     : std::string("this file system cannot mark a directory immutable");
         },
         [&](const fs::path&) { frozen.reset(); }},
        {"a full disk",
         [](const fs::path& dir) {
             // The disk holds the first file, then fills up; the old file stays readable on it.
             const std::string before = readFile(dir / "store.bin");
             if (!mountTinyDisk(dir, std::size_t{16} * 1024))
                 return std::string("mounting a tmpfs is refused here: ") + errnoText();
             writeFile(dir / "store.bin", before);
             return std::string();
         },
         [](const fs::path& dir) {
             const std::string kept = readFile(dir / "store.bin");
             ::umount2(dir.c_str(), MNT_DETACH);
             writeFile(dir / "store.bin", kept);
         }},
    };
    for (const auto& fault : faults) {
        fs::remove_all(dataDir);
        events.clear();
        startService(10s);
        const StoreHandle handle = open();
        set(handle, "habits", "before");
        service->saveAll();
        const std::string before = readFile(storeFile());

        const std::string unavailable = fault.begin(dataDir);
        if (!unavailable.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", fault.name, unavailable.c_str());
            continue;
        }
        const std::string after(std::size_t{64} * 1024, 'a');
        set(handle, "habits", after);
        ::testing::internal::CaptureStderr();
        service->saveAll();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ritmora: failed to save store " + storeFile().string() + " with error "), std::string::npos)
            << fault.name << ": " << log;
        EXPECT_EQ(readFile(storeFile()), before) << fault.name;
        EXPECT_EQ(get(handle, "habits"), Json::array({after, true})) << fault.name << ": the cache lost the change";
        EXPECT_EQ(events.seen(), std::vector<std::string>{"saveFailed"}) << fault.name;
        fault.end(dataDir);

        service->saveAll();  // no new change since the failure: the exit save must still write it
        EXPECT_EQ(Json::parse(readFile(storeFile()))["habits"], after) << fault.name;
        EXPECT_EQ(events.seen(), (std::vector<std::string>{"saveFailed", "saveRecovered"})) << fault.name;
        for (const auto& name : namesIn(dataDir))
            EXPECT_FALSE(name.starts_with("store.bin.tmp-")) << fault.name << ": left " << name;
    }
}

TEST_F(StoreTest, AnOpenAheadReadsTheFileBeforeThePageAsks) {
    writeFile(storeFile(), R"({"init": "read ahead"})");
    service->openAhead("store.bin");
    // Asks with find, as open() would read the file itself and hide an open ahead that did not
    // happen. The wait ends after 2 s.
    for (auto end = std::chrono::steady_clock::now() + 2s;
         !service->find("store.bin") && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(service->find("store.bin")) << "the open ahead did not happen";
    // With other content on disk the two cases can be told apart: "read ahead" can come only from
    // a read made before this line.
    writeFile(storeFile(), R"({"init": "changed on disk later"})");
    EXPECT_EQ(get(open(), "init"), Json::array({"read ahead", true}));

    // A failing open ahead leaves the failure to the page's open.
    StoreService withoutDirectory(std::nullopt, pool);
    withoutDirectory.openAhead("store.bin");
    EXPECT_THROW(withoutDirectory.open("store.bin"), StoreError);
}

TEST_F(StoreTest, ALargeWriteIsKeptAsTheSameCanonicalTextAsASmallOne) {
    const StoreHandle handle = open();
    Store& store = service->store(handle);
    std::string log = "\"2015-01-01\"";
    while (log.size() < Dispatcher::kTextPathBytes) log += ",\"2015-01-01\"";
    const std::string habits =
        R"([{"name":"Read \ud800","log":[)" + log + R"(],"isImportant":true,"id":"x","description":"d","n":1.50}])";
    const auto message = [&](const std::string& args, const std::string& key = "k") {
        return R"({"cmd":"storeSet","args":)" + args + R"(,"key":")" + key + "\"}";
    };
    const std::string target = R"({"handle":)" + std::to_string(handle) + R"(,"key":"habits",)";
    // The same value in other bytes: members in another order, escapes spelled otherwise.
    const std::string respelled =
        R"([{"log":[)" + log +
        R"(],"name":"Read \uD800","n":1.5e0,"isImportant":true,"id":"\u0078","description":"d"}])";
    const std::string broken = habits.substr(0, habits.size() - 2) + ",}]";
    struct Case {
        const char* what;
        std::string message;
        const char* error;  // part of the rejection text, or null when the write succeeds
    };
    const Case cases[] = {
        {"the page's layout", message(target + R"("value":)" + habits + "}"), nullptr},
        {"blanks around every token", message(" \n" + target + R"( "value" :  )" + habits + " } "), nullptr},
        {"a duplicate value, the later one kept", message(target + R"("value":0,"value":)" + habits + "}"), nullptr},
        {"the same value in other bytes", message(target + R"("value":)" + respelled + "}"), nullptr},
        {"the page's layout again", message(target + R"("value":)" + habits + "}"), nullptr},
        {"an escaped name", message(target + R"("v\u0061lue":)" + habits + "}"), nullptr},
        {"the arguments before the command",
         R"({"args":)" + target + R"("value":)" + habits + R"(},"cmd":"storeSet","key":"k"})", nullptr},
        {"the arguments twice, the later kept",
         R"({"cmd":"storeSet","args":{},"args":)" + target + R"("value":)" + habits + R"(},"key":"k"})", nullptr},
        {"the run key twice, the later kept", message(target + R"("value":)" + habits + "}", R"(j","key":"k)"),
         nullptr},
        {"a record broken after the same list was written", message(target + R"("value":)" + broken + "}"),
         "invalid message"},
        {"no value", message(R"({"handle":)" + std::to_string(handle) + R"(,"key":"habits","other":)" + habits + "}"),
         "missing required key value"},
        {"a handle never handed out", message(R"({"handle":99,"key":"habits","value":)" + habits + "}"), "not found"},
        {"the wrong run key", message(target + R"("value":)" + habits + "}", "j"), "missing or wrong key"},
        {"cut short", message(target + R"("value":)" + habits + "}").substr(0, log.size()), "invalid message"},
    };
    // What the tree path keeps for the same value.
    store.set("expected", Json::parse(repairLoneSurrogates(habits)));
    const auto expected = store.getShared("expected");
    for (const auto& c : cases) {
        ASSERT_GE(c.message.size(), Dispatcher::kTextPathBytes) << c.what;
        store.erase("habits");
        CapturedReply captured;
        dispatcher->dispatch(c.message, testing::kMainWindow, captured.reply());
        const auto answer = captured.wait();
        if (c.error) {
            EXPECT_FALSE(answer.ok) << c.what;
            EXPECT_NE(answer.value.dump().find(c.error), std::string::npos) << c.what << ": " << answer.value;
            EXPECT_FALSE(store.has("habits")) << c.what;
            continue;
        }
        EXPECT_TRUE(answer.ok) << c.what << ": " << answer.value;
        const auto kept = store.getShared("habits");
        ASSERT_TRUE(kept) << c.what;
        EXPECT_EQ(kept->text, expected->text) << c.what;
        EXPECT_EQ(kept->fileBytes, expected->fileBytes) << c.what;
    }
}

}  // namespace
}  // namespace ritmora
