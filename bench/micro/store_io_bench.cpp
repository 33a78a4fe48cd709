// Saving and opening a store of 0, 1, 10 and 50 years of a hundred habits through the store
// service against moving the same bytes with bare system calls, in paired rounds, so the ratio
// shows what serialising, validating and the service add.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "paired_rounds.h"
#include "store/store_file.h"
#include "store/store_service.h"
#include "util/page_buffer.h"
#include "util/worker_pool.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ritmora::bench::pairedRounds;

constexpr int kHabits = 100;

std::string dateKey(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[16];  // room for any year the formatter might print
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string uuidV4(std::mt19937_64& random) {
    const std::uint64_t high = (random() & ~0xf000ULL) | 0x4000ULL;
    const std::uint64_t low = (random() & ~(3ULL << 62)) | (2ULL << 62);
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>(high >> 16 & 0xffff), static_cast<unsigned>(high & 0xffff),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

// The collection as the page writes it: every habit ticked off on every day for `history` years.
json habitList(int history) {
    using namespace std::chrono;
    const sys_days first = 2015y / January / 1;
    const sys_days last = year_month_day(first) + years(history);
    std::mt19937_64 random(20150101);
    json habits = json::array();
    for (int i = 0; i < kHabits; ++i) {
        json log = json::array();
        for (sys_days day = first; day < last; day += days(1)) log.push_back(dateKey(day));
        habits.push_back({{"name", "Habit number " + std::to_string(i + 1)},
                          {"description", "Ten minutes a day, every day, for the " + std::to_string(i + 1) +
                                              ". reason that matters to me"},
                          {"isImportant", i % 3 == 0},
                          {"id", uuidV4(random)},
                          {"log", std::move(log)}});
    }
    return habits;
}

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// The baseline save: the same bytes in one write, with the same atomic replace (temporary
// file, fsync, rename, fsync of the directory), nothing else. Without its own directory fsync
// the raw side would leave its rename in the journal for the next save's fsync to commit.
void rawReplace(const fs::path& file, const std::string& bytes) {
    const std::string temporary = file.string() + ".raw-tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("open");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write");
    if (::fsync(fd) != 0) fail("fsync");
    ::close(fd);
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail("rename");
    const int directory = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) fail("open the directory");
    if (::fsync(directory) != 0) fail("fsync the directory");
    ::close(directory);
}

void readWhole(const fs::path& file, char* into, std::size_t size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open");
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n <= 0) fail("read");
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string rawRead(const fs::path& file) {
    std::string bytes(fs::file_size(file), '\0');
    readWhole(file, bytes.data(), bytes.size());
    return bytes;
}

// The baseline open: the file read into the kind of buffer the store reads it into, uninitialised
// and from the large-page size on straight from the kernel, so a zero fill flatters neither side.
void rawReadLikeStore(const fs::path& file) {
    const std::size_t size = fs::file_size(file);
    const ritmora::PageBuffer buffer(size);
    readWhole(file, buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
}

// One open store holding a collection of `years` of history, in a directory of its own.
class HistoryStore {
public:
    explicit HistoryStore(int years)
        : directory_(fs::temp_directory_path() /
                     ("ritmora-store-bench-" + std::to_string(::getpid()) + "-" + std::to_string(years))),
          pool_(2),
          // The debounced save must never fire during a measurement.
          service_(directory_, pool_, {.saveDelay = std::chrono::hours(24)}),
          store_(service_.store(service_.open("store.bin"))) {
        store_.set("habits", habitList(years));
        store_.set("init", "2015-01-01");
        store_.save();
        bytes_ = rawRead(store_.file());
    }
    ~HistoryStore() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    ritmora::Store& store() { return store_; }
    const std::string& bytes() const { return bytes_; }
    fs::path rawFile() const { return directory_ / "raw.bin"; }

private:
    fs::path directory_;
    ritmora::WorkerPool pool_;
    ritmora::StoreService service_;
    ritmora::Store& store_;
    std::string bytes_;  // the file as the service wrote it
};

HistoryStore& historyStore(int years) {
    static std::map<int, std::unique_ptr<HistoryStore>> stores;
    auto& store = stores[years];
    if (!store) store = std::make_unique<HistoryStore>(years);
    return *store;
}

// Save: serialise, write, fsync, rename, fsync the directory; raw: the same bytes, replaced alike.
void SaveAgainstRaw(benchmark::State& state) {
    auto& history = historyStore(static_cast<int>(state.range(0)));
    pairedRounds(
        state, "store", [&] { history.store().save(); }, [&] { rawReplace(history.rawFile(), history.bytes()); });
    state.counters["file_bytes"] = static_cast<double>(history.bytes().size());
}

// Open: read and validate into the cache; raw: read the same file. Also the heap the cache holds
// for each byte of the file.
void OpenAgainstRaw(benchmark::State& state) {
    // glibc moves its mmap threshold up to the largest block freed, so whether a buffer below the
    // large-page size is fresh pages or reused heap would depend on how the store allocates.
    // Pinned, every such block is reused heap, for either side.
    static const bool pinned =
        ::mallopt(M_MMAP_THRESHOLD, 256 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 512 << 20) == 1;
    if (!pinned) state.SkipWithError("could not pin the allocator's thresholds");
    auto& history = historyStore(static_cast<int>(state.range(0)));
    auto& store = history.store();
    pairedRounds(
        state, "store", [&] { store.reload(); }, [&] { rawReadLikeStore(store.file()); });
    state.counters["file_bytes"] = static_cast<double>(history.bytes().size());
    if (store.get("habits").first.size() != kHabits) state.SkipWithError("the reload lost habits");

    store.clear();
    const auto before = ::mallinfo2().uordblks + ::mallinfo2().hblkhd;
    store.reload();
    const auto after = ::mallinfo2().uordblks + ::mallinfo2().hblkhd;
    state.counters["heap_per_file_byte"] =
        static_cast<double>(after - before) / static_cast<double>(history.bytes().size());
}

// fsync waits for the disk, which CPU time would not show.
void atEachHistory(benchmark::internal::Benchmark* bench) {
    bench->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Iterations(15)->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(SaveAgainstRaw)->Apply(atEachHistory);
BENCHMARK(OpenAgainstRaw)->Apply(atEachHistory);

}  // namespace
