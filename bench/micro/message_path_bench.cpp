// The host's side of the page-to-host message path, on its own: the text a page call arrives
// as, through the real composition root's dispatcher (parse, access check, store operation,
// reply) until the reply is ready, against one bare parse of the same text. One run per
// store file, so the cost shows against the length of the history.
//
//   message_path_bench STORE.bin... [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/host.h"
#include "app/platform.h"
#include "bridge/call.h"
#include "bridge/dispatcher.h"
#include "links/url_launcher.h"
#include "notifications/notifier.h"
#include "store/folder_watcher.h"
#include "util/large_blocks.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct NoLauncher : ritmora::UrlLauncher {
    void launch(std::string, std::function<void(std::optional<std::string>)> done) override { done("not here"); }
};

// Nothing else writes the bench's store file, so there is nothing to hear of.
struct NoWatcher : ritmora::FolderWatcher {
    void watch(const fs::path&, std::function<void(const std::string&)>) override {}
};

struct NoNotifier : ritmora::Notifier {
    void deliver(const ritmora::Notice&) override {}
    void cancel() override {}
};

// Waits for the one reply of a call, which may come from a worker thread.
class Answer {
public:
    ritmora::Reply reply() {
        return ritmora::Reply([this](bool ok, std::string text) {
            std::lock_guard lock(mutex_);
            ok_ = ok;
            text_ = std::move(text);
            done_ = true;
            ready_.notify_one();
        });
    }
    // The answer as the page gets it: JSON text.
    std::string wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_; });
        if (!ok_) throw std::runtime_error("the call was refused: " + text_);
        return std::move(text_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool done_ = false;
    bool ok_ = false;
    std::string text_;
};

struct Page {
    const ritmora::Dispatcher& dispatcher;
    std::string runKey;

    // What the relay posts: the call as one JSON text, in the relay's order of members.
    std::string message(const std::string& cmd, const json& args) const {
        return R"({"cmd":)" + json(cmd).dump() + R"(,"args":)" + args.dump() + R"(,"key":)" + json(runKey).dump() + "}";
    }
    std::string reply(const std::string& text) const {
        Answer answer;
        dispatcher.dispatch(text, {.isLocalPage = true, .windowLabel = "main", .webviewLabel = "main"}, answer.reply());
        return answer.wait();
    }
    ritmora::Json call(const std::string& text) const { return json::parse(reply(text)); }
};

struct History {
    std::string name;  // the file's stem, e.g. "store-10y"
    json habits;
};

void writeHabits(benchmark::State& state, const Page& page, const History& history) {
    const auto handle = page.call(page.message("storeOpen", {{"path", "store.bin"}}));
    const std::string text =
        page.message("storeSet", {{"handle", handle}, {"key", "habits"}, {"value", history.habits}});
    for (auto _ : state) page.reply(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["message_bytes"] = static_cast<double>(text.size());
}

// What a tick sends: the same list again with one record's log a day longer, against the list
// the write before sent, so that every write differs from the last in one record.
void tickHabits(benchmark::State& state, const Page& page, const History& history) {
    const auto handle = page.call(page.message("storeOpen", {{"path", "store.bin"}}));
    json ticked = history.habits;
    if (!ticked.empty()) ticked[ticked.size() / 2]["log"].push_back("2100-01-01");
    const std::string texts[] = {
        page.message("storeSet", {{"handle", handle}, {"key", "habits"}, {"value", history.habits}}),
        page.message("storeSet", {{"handle", handle}, {"key", "habits"}, {"value", ticked}})};
    page.reply(texts[1]);
    std::size_t bytes = 0;
    for (std::size_t i = 0; auto _ : state) {
        const std::string& text = texts[i++ % 2];
        page.reply(text);
        bytes += text.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["message_bytes"] = static_cast<double>(texts[0].size());
}

// The host hands every reply to the page as JSON text; the page asks for the list at start with
// its logs packed.
void readHabits(benchmark::State& state, const Page& page, const History& history) {
    const auto handle = page.call(page.message("storeOpen", {{"path", "store.bin"}}));
    page.call(page.message("storeSet", {{"handle", handle}, {"key", "habits"}, {"value", history.habits}}));
    const std::string text = page.message("storeGet", {{"handle", handle}, {"key", "habits"}, {"packLogs", true}});
    std::size_t replyBytes = 0;
    for (auto _ : state) replyBytes = page.reply(text).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replyBytes));
    state.counters["message_bytes"] = static_cast<double>(replyBytes);
}

void parseOnly(benchmark::State& state, const Page& page, const History& history) {
    const std::string text = page.message("storeSet", {{"handle", 1}, {"key", "habits"}, {"value", history.habits}});
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["message_bytes"] = static_cast<double>(text.size());
}

using Run = void (*)(benchmark::State&, const Page&, const History&);
constexpr std::pair<const char*, Run> kRuns[] = {{"HostStoreSet", writeHabits},
                                                 {"HostStoreSetTick", tickHabits},
                                                 {"HostStoreGet", readHabits},
                                                 {"ParseOnly", parseOnly}};

// Runs the benchmarks where a real backend would open its window.
class BenchPlatform : public ritmora::Platform {
public:
    BenchPlatform(fs::path data, std::vector<History> histories)
        : data_(std::move(data)), histories_(std::move(histories)) {}

    // Its data folder is its own, so no other instance can be in the way.
    bool claimSingleInstance(const std::string&) override { return true; }
    std::optional<fs::path> userDataDirectory() const override { return data_; }
    ritmora::UrlLauncher& urlLauncher() override { return launcher_; }
    ritmora::FolderWatcher& folderWatcher() override { return watcher_; }
    std::unique_ptr<ritmora::Notifier> createNotifier(const std::string&, const std::string&) override {
        return std::make_unique<NoNotifier>();
    }
    void runMainWindow(ritmora::MainWindowSetup setup) override {
        const Page page{setup.dispatcher, setup.runKey};
        for (const auto& history : histories_) {
            for (const auto& [name, run] : kRuns)
                benchmark::RegisterBenchmark((std::string(name) + "/" + history.name).c_str(), run, std::cref(page),
                                             std::cref(history))
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
        benchmark::RunSpecifiedBenchmarks();
    }

private:
    fs::path data_;
    std::vector<History> histories_;
    NoLauncher launcher_;
    NoWatcher watcher_;
};

History readHistory(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {file.stem().string(), json::parse(std::string(std::istreambuf_iterator<char>(in), {})).at("habits")};
}

}  // namespace

int main(int argc, char** argv) {
    // As the app starts, so that large messages and replies cost here what they cost there.
    ritmora::keepLargeBlocksMapped();
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "usage: message_path_bench STORE.bin... [benchmark flags]\n";
        return 2;
    }
    const fs::path data = fs::temp_directory_path() / ("ritmora-message-bench-" + std::to_string(::getpid()));
    try {
        std::vector<History> histories;
        for (int i = 1; i < argc; ++i) histories.push_back(readHistory(argv[i]));
        BenchPlatform platform(data, std::move(histories));
        ritmora::runHost(platform);
    } catch (const std::exception& error) {
        std::cerr << "message_path_bench: " << error.what() << '\n';
        fs::remove_all(data);
        return 1;
    }
    fs::remove_all(data);
    benchmark::Shutdown();
    return 0;
}
