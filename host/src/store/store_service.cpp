#include "store/store_service.h"

#include <algorithm>

#include "store/arrival_text.h"
#include "store/conflict_copies.h"
#include "store/folder_watcher.h"
#include "store/store_events.h"
#include "store/store_file.h"
#include "util/ascii.h"
#include "util/json_text.h"
#include "util/log.h"
#include "util/worker_pool.h"

namespace ritmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHabitsKey = "habits";

}  // namespace

Store::Store(fs::path file, SaveTimer& timer, WorkerPool& pool, StoreOptions options)
    : file_(std::move(file)), timer_(timer), options_(std::move(options)), queue_(pool) {}

void Store::changed() { ++version_; }

namespace {

nlohmann::json parsed(const CanonicalValue& value) { return nlohmann::json::parse(value.text); }

// Throws before the cache is touched, so a refused value leaves cache, version and save timer as
// they were. The result is shared as const, which lets readers and snapshots hold it while the key
// is given another value.
std::shared_ptr<const CanonicalValue> canonical(std::string_view text) {
    std::string error;
    // One level less than a file may have: the value sits inside the file's object.
    auto value = canonicalJson(text, kMaxJsonDepth - 1, error);
    if (!value) throw StoreError("not a value the store can keep: " + error);
    return std::make_shared<const CanonicalValue>(std::move(*value));
}

}  // namespace

// Parses after the lock is released, on a pointer that keeps the text alive. The flag tells a
// stored null, {null, true}, from an absent key, {null, false}.
std::pair<nlohmann::json, bool> Store::get(const std::string& key) const {
    auto text = getShared(key);
    if (!text) return {nullptr, false};
    return {parsed(*text), true};
}

void Store::set(const std::string& key, const nlohmann::json& value) {
    // The replace handler turns invalid UTF-8 into U+FFFD; with the default handler dump would
    // throw nlohmann's own exception instead.
    put(key, canonical(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::optional<std::string> Store::getText(const std::string& key) const {
    auto text = getShared(key);
    if (!text) return std::nullopt;
    return text->text;
}

void Store::setText(const std::string& key, std::string_view json) { put(key, canonical(json)); }

void Store::setCanonical(const std::string& key, std::shared_ptr<const CanonicalValue> value) {
    put(key, std::move(value));
}

std::shared_ptr<const CanonicalValue> Store::getShared(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    const auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second;
}

// The version rises in the same critical section as the edit, so a save can never pair a snapshot
// with the wrong version. The timer is armed after cacheMutex_ is released, so that lock and
// pendingMutex_ are never held together.
void Store::put(const std::string& key, std::shared_ptr<const CanonicalValue> value) {
    {
        std::lock_guard lock(cacheMutex_);
        cache_.insert_or_assign(key, std::move(value));
        changed();
    }
    scheduleSave();
}

bool Store::has(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    return cache_.contains(key);
}

bool Store::erase(const std::string& key) {
    bool erased = false;
    {
        std::lock_guard lock(cacheMutex_);
        erased = cache_.erase(key) > 0;
        // Erasing an absent key is no change and causes no save, while clear counts as one even on
        // an empty store.
        if (erased) changed();
    }
    if (erased) scheduleSave();
    return erased;
}

void Store::clear() {
    {
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
        changed();
    }
    scheduleSave();
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(cacheMutex_);
    std::vector<std::string> names;
    for (const auto& [key, _] : cache_) names.push_back(key);
    return names;
}

// Parses from a snapshot, so a large store does not block writers meanwhile. Separate calls of
// keys and values may see different states; entries takes its pairs from one moment.
nlohmann::json Store::values() const {
    const StoreMembers members = snapshot();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [_, value] : members) list.push_back(parsed(*value));
    return list;
}

nlohmann::json Store::entries() const {
    const StoreMembers members = snapshot();
    nlohmann::json list = nlohmann::json::array();
    // Because list is an array, the braced pair is appended as [key, value]; on an object nlohmann
    // would insert it as a member.
    for (const auto& [key, value] : members) list.push_back({key, parsed(*value)});
    return list;
}

std::size_t Store::length() const {
    std::lock_guard lock(cacheMutex_);
    return cache_.size();
}

// Copies the keys and the shared pointers but not the value texts, which keeps the time under the
// lock short.
StoreMembers Store::snapshot() const {
    std::lock_guard lock(cacheMutex_);
    return cache_;
}

void Store::reload() {
    auto loaded = loadStoreFile(file_, options_.clock(), options_.maxFileBytes);
    {
        std::lock_guard lock(cacheMutex_);
        const bool read = !loaded.members.empty() || loaded.stamp.size > 0;
        cache_ = std::move(loaded.members);
        changed();
        savedVersion_ = version_;  // the cache is what the file holds, or empty where none is left
        known_ = read ? std::optional(loaded.stamp) : std::nullopt;
    }
    if (!loaded.setAsideAs) return;
    logError("store file " + file_.string() + " could not be used (" + loaded.problem + "); kept it as " +
             loaded.setAsideAs->string() + " and started empty");
    if (options_.events) options_.events->setAside(*loaded.setAsideAs);
}

void Store::save() {
    std::string failure;
    bool streakChanged = false;
    {
        std::lock_guard saving(saveMutex_);
        StoreMembers members;
        std::uint64_t version = 0;
        {
            // Only the snapshot is taken under the lock; reads and writes go on while it is written.
            std::lock_guard lock(cacheMutex_);
            members = cache_;
            version = version_;
        }
        try {
            const std::size_t bytes = storeFileBytes(members);
            if (bytes > options_.maxFileBytes) {
                throw StoreError("the store would be " + std::to_string(bytes) + " bytes, more than the " +
                                 std::to_string(options_.maxFileBytes) + " a store may hold");
            }
            if (options_.beforeSave) options_.beforeSave();
            keepBackup();
            ContentHash hash;
            replaceFileAtomically(file_, [&](const ByteSink& write) {
                writeStoreFile(members, [&](std::string_view piece) {
                    hash.add(piece);
                    write(piece);
                });
            });
            known_ = stampFile(file_, hash.value());
            known_->size = bytes;
            startWatch();
            std::lock_guard lock(cacheMutex_);
            savedVersion_ = version;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        streakChanged = failing_ != !failure.empty();
        failing_ = !failure.empty();
    }
    if (streakChanged && options_.events) {
        if (failure.empty())
            options_.events->saveRecovered();
        else
            options_.events->saveFailed(failure);
    }
    if (!failure.empty()) throw StoreError(failure);
}

void Store::keepBackup() {
    const auto now = options_.clock();
    const std::string day = localDay(now);
    if (day == backedUpDay_) return;
    try {
        keepDailyBackup(file_, now, options_.backupsKept);
        backedUpDay_ = day;
    } catch (const std::exception& e) {
        // The save itself matters more than its backup; the next save tries again.
        logError("failed to keep the backup of store " + file_.string() + " for " + day + " with error " + e.what());
    }
}

void Store::saveChanges() {
    {
        std::lock_guard lock(cacheMutex_);
        if (version_ == savedVersion_) return;
    }
    // A file replaced from outside is merged by the page first, which then writes again; the
    // check also catches a replacement the watcher has not told of yet.
    if (holdingSaves()) return;
    if (fileChanged()) return checkOutside();
    try {
        save();
    } catch (const std::exception& e) {
        // The cache keeps the data; the next change or the exit save tries again.
        logError("failed to save store " + file_.string() + " with error " + e.what());
    }
}

void Store::wait(QuietWait& quiet, SaveTimer::Clock::duration delay) {
    std::lock_guard lock(pendingMutex_);
    quiet.due = SaveTimer::Clock::now() + delay;
    if (quiet.pending) return;  // the running timer sees the later deadline and waits on
    quiet.pending = true;
    timer_.at(quiet.due, [this, &quiet] { onQuietTimer(quiet); });
}

void Store::onQuietTimer(QuietWait& quiet) {
    {
        std::lock_guard lock(pendingMutex_);
        if (SaveTimer::Clock::now() < quiet.due) {
            timer_.at(quiet.due, [this, &quiet] { onQuietTimer(quiet); });
            return;
        }
        quiet.pending = false;
    }
    queue_.post([this, work = quiet.work] { (this->*work)(); });
}

void Store::scheduleSave() { wait(saveWait_, options_.saveDelay); }

void Store::saveAtExit() {
    if (!holdingSaves()) return saveChanges();
    const fs::path copy = unmergedCopyFile(saveTarget(file_), options_.clock());
    try {
        const StoreMembers members = snapshot();
        replaceFileAtomically(copy, [&](const ByteSink& write) { writeStoreFile(members, write); });
        logError("store file " + file_.string() + " was replaced from outside and not merged yet; kept this run's " +
                 "habits as " + copy.string() + " for the next start to merge");
    } catch (const std::exception& e) {
        logError("failed to save store " + copy.string() + " with error " + e.what());
    }
}

void Store::watchOutside(FolderWatcher& watcher) {
    watcher_ = &watcher;
    queue_.post([this] {
        startWatch();
        checkOutside();
    });
}

void Store::startWatch() {
    // A folder that does not exist yet cannot be watched; the first save creates it.
    const fs::path folder = saveTarget(file_).parent_path();
    std::error_code error;
    if (!watcher_ || !fs::is_directory(folder, error)) return;
    watcher_->watch(folder, [this](const std::string& name) { outsideNoticed(name); });
    watcher_ = nullptr;
}

void Store::outsideNoticed(const std::string& name) {
    const std::string storeName = saveTarget(file_).filename().string();
    if (name != storeName && !isConflictCopyName(name, storeName)) return;
    wait(checkWait_, options_.settleDelay);
}

bool Store::holdingSaves() const {
    return std::any_of(arrivals_.begin(), arrivals_.end(), [](const Arrival& a) { return a.isStoreFile; });
}

bool Store::fileChanged() {
    std::error_code error;
    const bool exists = fs::exists(saveTarget(file_), error);
    if (!known_) return exists;
    return exists && !stillHolds(file_, *known_, options_.maxFileBytes);
}

void Store::queueArrival(Arrival arrival) {
    arrival.id = nextArrivalId_++;
    // A newer version of the same file supersedes the one still waiting: the engine that
    // wrote it had that one too.
    std::erase_if(arrivals_, [&](const Arrival& waiting) { return waiting.from == arrival.from; });
    arrivals_.push_back(std::move(arrival));
    if (arrivalListener_) arrivalListener_();
}

void Store::checkOutside() {
    const fs::path target = saveTarget(file_);
    const auto setAside = [&](const fs::path& file, const std::string& problem) {
        try {
            const fs::path keptAs = setAsideUnusable(file, options_.clock(), problem);
            logError("store file " + target.string() + " changed from outside and could not be used (" + problem +
                     "); kept it as " + keptAs.string());
            if (options_.events) options_.events->setAside(keptAs);
        } catch (const std::exception& e) {
            logError(e.what());
        }
    };
    const auto queue = [&](const fs::path& from, bool isStoreFile, StoreVersion& version) {
        queueArrival({.id = 0,
                      .from = from,
                      .isStoreFile = isStoreFile,
                      .members = std::move(version.members),
                      .stamp = version.stamp});
    };
    // What this store holds is written again in the file's place, never lost with the file.
    const auto writeAgain = [&] {
        known_.reset();
        {
            std::lock_guard lock(cacheMutex_);
            changed();
        }
        scheduleSave();
    };
    std::error_code error;
    if (known_ && !fs::exists(target, error)) {
        writeAgain();
    } else if (fileChanged()) {
        auto read = readStoreVersion(target, options_.maxFileBytes);
        if (!read) {
            setAside(target, read.error());
            writeAgain();
        } else if (*read) {
            queue(target, true, **read);
        }
    }
    for (const fs::path& copy : findConflictCopies(target)) {
        if (std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) { return a.from == copy; })) continue;
        auto read = readStoreVersion(copy, options_.maxFileBytes);
        if (!read) {
            setAside(copy, read.error());
        } else if (*read) {
            queue(copy, false, **read);
        }
    }
}

std::optional<std::string> Store::nextArrival() const {
    if (arrivals_.empty()) return std::nullopt;
    const Arrival& arrival = arrivals_.front();
    std::string text = "{\"id\":" + std::to_string(arrival.id) + ",\"from\":" +
                       nlohmann::json(arrival.from.filename().string())
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                       ",\"members\":{";
    bool first = true;
    for (const auto& [name, value] : arrival.members) {
        if (!first) text += ',';
        first = false;
        text += nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += ':';
        // The habit list is the one value that grows with the years; the page needs of it only
        // what its own last write lacks.
        text += name == kHabitsKey ? newDaysOnly(*value, getShared(kHabitsKey).get()) : value->text;
    }
    return text + "}}";
}

bool Store::merged(std::uint64_t id) {
    const auto it = std::find_if(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) { return a.id == id; });
    if (it == arrivals_.end()) return false;
    if (it->isStoreFile) {
        // The page has written the merge: the file's content is now one this store knows.
        known_ = it->stamp;
        scheduleSave();
    } else {
        try {
            moveMergedCopy(it->from, localDay(options_.clock()), options_.backupsKept);
        } catch (const std::exception& e) {
            logError("failed to move the merged copy " + it->from.string() + " aside with error " + e.what());
        }
    }
    arrivals_.erase(it);
    return true;
}

StoreService::StoreService(std::optional<fs::path> dataDirectory, WorkerPool& pool, StoreOptions options)
    : dataDirectory_(std::move(dataDirectory)), pool_(pool), options_(std::move(options)) {}

StoreService::~StoreService() {
    // The task of openAhead uses this object, so it must finish before the members go. The future
    // is not valid when openAhead was never called.
    if (openingAhead_.valid()) openingAhead_.wait();
}

namespace {

// A store is one file directly in the data directory named "<word>.bin": never the lock, a
// backup, a temporary, a set-aside copy or a sync engine's conflict copy (all other shapes), and
// never a path through a folder, which could be a link to anywhere.
bool isStoreFileName(std::string_view name) {
    constexpr std::string_view kExtension = ".bin";
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) return false;
    name.remove_suffix(kExtension.size());
    return std::ranges::all_of(name, [](char c) { return ascii::isAlnum(c) || c == '_' || c == '-'; });
}

}  // namespace

fs::path StoreService::resolve(std::string_view relativePath) const {
    if (!dataDirectory_) throw StoreError("the application data directory could not be determined");
    if (relativePath.find('\0') != std::string_view::npos) throw StoreError("store path must not hold a NUL character");
    if (!isStoreFileName(relativePath)) {
        throw StoreError("store path " + std::string(relativePath) +
                         " must be a file name such as store.bin, directly in the application data directory");
    }
    return *dataDirectory_ / relativePath;
}

StoreHandle StoreService::open(std::string_view relativePath) {
    fs::path file = resolve(relativePath);
    std::promise<StoreHandle> answer;
    std::shared_future<StoreHandle> firstOpen;
    {
        std::lock_guard lock(registryMutex_);
        if (const auto it = handlesByPath_.find(file); it != handlesByPath_.end()) return it->second;
        if (const auto it = opening_.find(file); it != opening_.end())
            firstOpen = it->second;
        else
            opening_.emplace(file, answer.get_future().share());
    }
    if (firstOpen.valid()) return firstOpen.get();
    // Read outside the registry lock, so that a slow or odd file cannot hold up the exit save.
    try {
        auto store = std::make_unique<Store>(file, timer_, pool_, options_);
        store->reload();
        if (options_.watcher) store->watchOutside(*options_.watcher);
        std::lock_guard lock(registryMutex_);
        const StoreHandle handle = nextHandle_++;
        handlesByPath_.emplace(file, handle);
        stores_.emplace(handle, std::move(store));
        opening_.erase(file);
        answer.set_value(handle);
        return handle;
    } catch (const std::exception& e) {
        const StoreError error(e.what());
        std::lock_guard lock(registryMutex_);
        opening_.erase(file);  // the next open tries again
        answer.set_exception(std::make_exception_ptr(error));
        throw error;
    }
}

void StoreService::openAhead(std::string relativePath) {
    auto done = std::make_shared<std::promise<void>>();
    openingAhead_ = done->get_future();
    pool_.post([this, path = std::move(relativePath), done] {
        try {
            open(path);
        } catch (const std::exception&) {
            // The page's own open meets the failure again and answers it.
        }
        // Reached after success and failure alike, since the destructor waits for it.
        done->set_value();
    });
}

// A file still being read by its first open counts as not found, while a path that resolve refuses
// throws.
std::optional<StoreHandle> StoreService::find(std::string_view relativePath) const {
    const fs::path file = resolve(relativePath);
    std::lock_guard lock(registryMutex_);
    const auto it = handlesByPath_.find(file);
    if (it == handlesByPath_.end()) return std::nullopt;
    return it->second;
}

Store& StoreService::store(StoreHandle handle) const {
    std::lock_guard lock(registryMutex_);
    const auto it = stores_.find(handle);
    if (it == stores_.end()) throw StoreError("store with handle " + std::to_string(handle) + " not found");
    // The reference stays valid after the lock is released, because stores are not removed from
    // stores_ while the service lives.
    return *it->second;
}

void StoreService::saveAll() {
    std::vector<Store*> open;
    {
        std::lock_guard lock(registryMutex_);
        for (const auto& [_, store] : stores_) open.push_back(store.get());
    }
    std::vector<std::future<void>> saved;
    for (Store* store : open) {
        auto done = std::make_shared<std::promise<void>>();
        saved.push_back(done->get_future());
        store->post([store, done] {
            store->saveAtExit();
            done->set_value();
        });
    }
    for (auto& future : saved) future.wait();
}

}  // namespace ritmora
