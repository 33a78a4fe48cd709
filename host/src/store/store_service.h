#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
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
#include "store/store_file.h"
#include "store/store_limits.h"

namespace ritmora {

class FolderWatcher;
class StoreEvents;
class WorkerPool;

using StoreHandle = std::uint32_t;

struct StoreOptions {
    static constexpr std::chrono::milliseconds kSaveDelay{100};

    std::chrono::milliseconds saveDelay = kSaveDelay;
    std::size_t maxFileBytes = kMaxStoreFileBytes;
    // Daily copies of the file, one for each of the last days of use.
    std::size_t backupsKept = 7;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    // Told of set-asides and failing saves; when given, it must outlive the service.
    StoreEvents* events = nullptr;
    // Watches each store's folder for changes made from outside; when given, it must outlive
    // the service, and stop calling before the service goes.
    FolderWatcher* watcher = nullptr;
    // How long the folder must be still before a change from outside is read: a sync engine
    // may touch it several times for one file.
    std::chrono::milliseconds settleDelay{300};
    // Runs before each save, which fails when it throws: the host keeps its lock held here.
    std::function<void()> beforeSave = {};
};

// A version of the store that another program put in place: the file replaced while the store
// was open, or a conflict copy beside it. It waits until the page has merged it.
struct Arrival {
    std::uint64_t id = 0;
    std::filesystem::path from;
    bool isStoreFile = false;
    StoreMembers members;
    FileStamp stamp;
};

class StoreError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One open store file: its cache and its debounced save.
class Store {
public:
    Store(std::filesystem::path file, SaveTimer& timer, WorkerPool& pool, StoreOptions options);

    const std::filesystem::path& file() const { return file_; }

    // The value and whether the key is present; null when absent.
    std::pair<nlohmann::json, bool> get(const std::string& key) const;
    // A value equal to the stored one still counts as a change.
    void set(const std::string& key, const nlohmann::json& value);
    // The value as compact JSON text (members in byte order), for callers that pass it on
    // without looking inside; nothing when the key is absent.
    std::optional<std::string> getText(const std::string& key) const;
    // The same text as the cache holds it, for callers that copy it into something larger;
    // null when the key is absent.
    std::shared_ptr<const CanonicalValue> getShared(const std::string& key) const;
    // As set, from JSON text in any layout, which is checked: throws StoreError when it is no
    // JSON value. Cheaper than a parse into a tree.
    void setText(const std::string& key, std::string_view json);
    // A value the caller has already made canonical, kept as it is.
    void setCanonical(const std::string& key, std::shared_ptr<const CanonicalValue> value);
    bool has(const std::string& key) const;
    bool erase(const std::string& key);  // true when the key was there
    void clear();
    std::vector<std::string> keys() const;
    nlohmann::json values() const;
    nlohmann::json entries() const;  // [[key, value], ...]
    std::size_t length() const;
    // Reads the file into the cache; throws when it is unusable and cannot be moved aside.
    void reload();
    // Writes the cache whether or not it changed. Throws on failure, leaving the previous file
    // in place.
    void save();
    // Writes the cache only when it changed since the last good save or load, so an idle
    // store never replaces a newer file with what it read at start. Logs a failure and keeps
    // the change for the next try.
    void saveChanges();

    // Runs `task` after every task posted before it for this store.
    void post(SerialQueue::Task task) { queue_.post(std::move(task)); }

    // Starts watching the folder of the store's real file, and looks once at what is there.
    void watchOutside(FolderWatcher& watcher);
    // Reads what changed from outside: the store file when it no longer holds what this store
    // last read or wrote, and every conflict copy. Call on the store's queue.
    void checkOutside();
    // The oldest arrival not merged yet, as JSON text {"id", "from", "members"}; nothing when
    // none waits. Call on the store's queue.
    std::optional<std::string> nextArrival() const;
    // Called on the store's queue whenever an arrival is queued.
    void onArrival(std::function<void()> listener) { arrivalListener_ = std::move(listener); }
    // The page has written what it merged from arrival `id`: a conflict copy is moved aside,
    // and saves go on. False when no such arrival waits. Call on the store's queue.
    bool merged(std::uint64_t id);
    // The exit save: as saveChanges, except that while the page has not merged a replaced store
    // file, the cache goes to a copy beside it that the next start merges.
    void saveAtExit();

private:
    void put(const std::string& key, std::shared_ptr<const CanonicalValue> value);
    StoreMembers snapshot() const;
    void changed();     // call with cacheMutex_ held
    void keepBackup();  // call with saveMutex_ held
    // Work posted to the queue once its delay has passed with no further call to wait().
    struct QuietWait {
        void (Store::*work)();
        bool pending = false;
        SaveTimer::Clock::time_point due{};
    };
    void wait(QuietWait& quiet, SaveTimer::Clock::duration delay);
    void onQuietTimer(QuietWait& quiet);
    void scheduleSave();
    void startWatch();  // on the queue
    void outsideNoticed(const std::string& name);
    bool holdingSaves() const;  // on the queue: a replaced store file waits for its merge
    bool fileChanged();         // on the queue or with saveMutex_ held
    void queueArrival(Arrival arrival);

    const std::filesystem::path file_;
    SaveTimer& timer_;
    const StoreOptions options_;

    mutable std::mutex cacheMutex_;
    StoreMembers cache_;
    std::uint64_t version_ = 0;       // counts changes of the cache
    std::uint64_t savedVersion_ = 0;  // the version the file holds

    // Held from taking the snapshot until the file is replaced, so an older snapshot can never
    // overwrite a newer one; the cache lock is not held across the file's I/O.
    std::mutex saveMutex_;
    bool failing_ = false;     // the last save failed
    std::string backedUpDay_;  // the day whose backup is known to exist
    // What the file held when this store last read or wrote it; nothing when there was none.
    std::optional<FileStamp> known_;

    // Touched on the store's queue only.
    std::vector<Arrival> arrivals_;
    FolderWatcher* watcher_ = nullptr;  // set until the watch has started

    std::uint64_t nextArrivalId_ = 1;
    std::function<void()> arrivalListener_;

    std::mutex pendingMutex_;  // guards both waits
    QuietWait saveWait_{.work = &Store::saveChanges};
    QuietWait checkWait_{.work = &Store::checkOutside};

    SerialQueue queue_;  // last member: drained before the rest is torn down
};

// The registry of open stores by absolute path. A store lives until the service ends; the
// worker pool must outlive the service.
class StoreService {
public:
    // `dataDirectory` is the application's own folder in the user's data directory, or
    // nothing when it could not be determined (then every open fails).
    StoreService(std::optional<std::filesystem::path> dataDirectory, WorkerPool& pool, StoreOptions options = {});
    ~StoreService();  // does not save: call saveAll first

    StoreService(const StoreService&) = delete;
    StoreService& operator=(const StoreService&) = delete;

    // Opens a store file named directly in the data directory ("store.bin"), once per path. Blocks on file reads:
    // call it from a worker; no lock that saveAll needs is held meanwhile. Throws StoreError.
    StoreHandle open(std::string_view relativePath);
    // Starts opening a file on the pool, so that the page's own open, when it comes, finds it
    // read; a failure is left for that open to meet again and answer.
    void openAhead(std::string relativePath);
    std::optional<StoreHandle> find(std::string_view relativePath) const;
    // Throws StoreError for a handle never handed out.
    Store& store(StoreHandle handle) const;

    // The exit save: every store that changed since its last good save, after the tasks
    // already posted to it (Store::saveAtExit). Failures are logged. Call from a thread
    // outside the pool.
    void saveAll();

private:
    std::filesystem::path resolve(std::string_view relativePath) const;

    const std::optional<std::filesystem::path> dataDirectory_;
    WorkerPool& pool_;
    const StoreOptions options_;

    mutable std::mutex registryMutex_;
    std::map<std::filesystem::path, StoreHandle> handlesByPath_;
    // Files being read by a first open; later opens of the same file wait for its answer.
    std::map<std::filesystem::path, std::shared_future<StoreHandle>> opening_;
    std::map<StoreHandle, std::unique_ptr<Store>> stores_;
    StoreHandle nextHandle_ = 1;
    std::future<void> openingAhead_;

    // Declared after the stores so it stops before they go.
    SaveTimer timer_;
};

}  // namespace ritmora
