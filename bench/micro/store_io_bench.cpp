// Saving and loading a large store through the store service against moving the same bytes
// with bare system calls, so the ratio shows what serialising, parsing and the service add.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "store/store_file.h"
#include "store/store_service.h"
#include "util/worker_pool.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kHabits = 100;
constexpr int kYears = 10;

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

// The collection as the page writes it: every habit ticked off on every day for ten years.
json largeHabitList() {
    using namespace std::chrono;
    const sys_days first = 2015y / January / 1;
    const sys_days last = year_month_day(first) + years(kYears);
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

// The baseline save: the same bytes, same temporary-and-rename dance, nothing else.
void rawReplace(const fs::path& file, const std::string& bytes) {
    const std::string temporary = file.string() + ".raw-tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("open");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write");
    if (::fsync(fd) != 0) fail("fsync");
    ::close(fd);
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail("rename");
}

std::string rawRead(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open");
    std::string bytes(fs::file_size(file), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) fail("read");
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// One open store holding the large collection, in a directory of its own on the temp disk.
class LargeStore {
public:
    LargeStore()
        : directory_(fs::temp_directory_path() / ("ritmora-store-bench-" + std::to_string(::getpid()))),
          pool_(2),
          // The debounced save must never fire during a measurement.
          service_(directory_, pool_, {.saveDelay = std::chrono::hours(24)}),
          store_(service_.store(service_.open("store.bin"))) {
        store_.set("habits", largeHabitList());
        store_.set("init", "2015-01-01");
        store_.save();
        bytes_ = rawRead(store_.file());
    }
    ~LargeStore() {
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

LargeStore& largeStore() {
    static LargeStore store;
    return store;
}

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeStore().bytes().size()));
    state.counters["file_bytes"] = static_cast<double>(largeStore().bytes().size());
}

void StoreSave(benchmark::State& state) {
    auto& store = largeStore().store();
    for (auto _ : state) store.save();
    countBytes(state);
}

void RawSave(benchmark::State& state) {
    const auto file = largeStore().rawFile();
    for (auto _ : state) rawReplace(file, largeStore().bytes());
    countBytes(state);
}

void StoreLoad(benchmark::State& state) {
    auto& store = largeStore().store();
    for (auto _ : state) store.reload();
    if (store.get("habits").first.size() != kHabits) state.SkipWithError("the reload lost habits");
    countBytes(state);
}

void RawLoad(benchmark::State& state) {
    const auto file = largeStore().store().file();
    for (auto _ : state) benchmark::DoNotOptimize(rawRead(file).data());
    countBytes(state);
}

// fsync waits for the disk, which CPU time would not show.
BENCHMARK(StoreSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
