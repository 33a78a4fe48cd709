#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/save_timer.h"
#include "store/serial_queue.h"

namespace ritmora {

class WorkerPool;

using StoreHandle = std::uint32_t;

class StoreError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One open store file: its cache and its debounced save.
class Store {
public:
    Store(std::filesystem::path file, SaveTimer& timer, WorkerPool& pool, std::chrono::milliseconds saveDelay);

    const std::filesystem::path& file() const { return file_; }

    // The value and whether the key is present; null when absent.
    std::pair<nlohmann::json, bool> get(const std::string& key) const;
    // A value equal to the stored one still counts as a change.
    void set(const std::string& key, nlohmann::json value);
    bool has(const std::string& key) const;
    bool erase(const std::string& key);  // true when the key was there
    void clear();
    std::vector<std::string> keys() const;
    nlohmann::json values() const;
    nlohmann::json entries() const;  // [[key, value], ...]
    std::size_t length() const;
    // Reads the file into the cache; throws when it is unusable and cannot be moved aside.
    void reload();
    // Throws on failure, leaving the previous file in place.
    void save();

    // Runs `task` after every task posted before it for this store.
    void post(SerialQueue::Task task) { queue_.post(std::move(task)); }

private:
    void scheduleSave();
    void onSaveTimer();

    const std::filesystem::path file_;
    SaveTimer& timer_;
    const std::chrono::milliseconds saveDelay_;

    mutable std::mutex cacheMutex_;
    nlohmann::json cache_ = nlohmann::json::object();

    std::mutex pendingMutex_;
    bool savePending_ = false;
    SaveTimer::Clock::time_point saveDue_;

    SerialQueue queue_;  // last member: drained before the rest is torn down
};

// The registry of open stores by absolute path. A store lives until the service ends; the
// worker pool must outlive the service.
class StoreService {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{100};

    // `dataDirectory` is the application's own folder in the user's data directory, or
    // nothing when it could not be determined (then every open fails).
    StoreService(std::optional<std::filesystem::path> dataDirectory, WorkerPool& pool,
                 std::chrono::milliseconds saveDelay = kSaveDelay);
    ~StoreService();  // does not save: call saveAll first

    StoreService(const StoreService&) = delete;
    StoreService& operator=(const StoreService&) = delete;

    // Opens a file given relative to the data directory, once per path. Blocks on file reads:
    // call it from a worker. Throws StoreError.
    StoreHandle open(std::string_view relativePath);
    std::optional<StoreHandle> find(std::string_view relativePath) const;
    // Throws StoreError for a handle never handed out.
    Store& store(StoreHandle handle) const;

    // The exit save: every store once more, after the tasks already posted to it, whether or
    // not a save is pending. Failures are logged. Call from a thread outside the pool.
    void saveAll();

private:
    std::filesystem::path resolve(std::string_view relativePath) const;

    const std::optional<std::filesystem::path> dataDirectory_;
    WorkerPool& pool_;
    const std::chrono::milliseconds saveDelay_;

    mutable std::mutex registryMutex_;
    std::map<std::filesystem::path, StoreHandle> handlesByPath_;
    std::map<StoreHandle, std::unique_ptr<Store>> stores_;
    StoreHandle nextHandle_ = 1;

    // Declared after the stores so it stops before they go.
    SaveTimer timer_;
};

}  // namespace ritmora
