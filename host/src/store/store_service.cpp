#include "store/store_service.h"

#include "store/store_events.h"
#include "store/store_file.h"
#include "util/log.h"

namespace ritmora {

namespace fs = std::filesystem;

Store::Store(fs::path file, SaveTimer& timer, WorkerPool& pool, StoreOptions options)
    : file_(std::move(file)), timer_(timer), options_(std::move(options)), queue_(pool) {}

void Store::changed() { ++version_; }

std::pair<nlohmann::json, bool> Store::get(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    const auto it = cache_.find(key);
    if (it == cache_.end()) return {nullptr, false};
    return {*it, true};
}

void Store::set(const std::string& key, nlohmann::json value) {
    {
        std::lock_guard lock(cacheMutex_);
        cache_[key] = std::move(value);
        changed();
    }
    scheduleSave();
}

std::optional<std::string> Store::getText(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    const auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Store::setText(const std::string& key, const std::string& compactJson) {
    set(key, nlohmann::json::parse(compactJson));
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
        if (erased) changed();
    }
    if (erased) scheduleSave();
    return erased;
}

void Store::clear() {
    {
        std::lock_guard lock(cacheMutex_);
        cache_ = nlohmann::json::object();
        changed();
    }
    scheduleSave();
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(cacheMutex_);
    std::vector<std::string> names;
    for (const auto& [key, _] : cache_.items()) names.push_back(key);
    return names;
}

nlohmann::json Store::values() const {
    std::lock_guard lock(cacheMutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [_, value] : cache_.items()) list.push_back(value);
    return list;
}

nlohmann::json Store::entries() const {
    std::lock_guard lock(cacheMutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, value] : cache_.items()) list.push_back({key, value});
    return list;
}

std::size_t Store::length() const {
    std::lock_guard lock(cacheMutex_);
    return cache_.size();
}

void Store::reload() {
    auto loaded = loadStoreFile(file_, options_.clock(), options_.maxFileBytes);
    {
        std::lock_guard lock(cacheMutex_);
        cache_ = std::move(loaded.members);
        changed();
        savedVersion_ = version_;  // the cache is what the file holds, or empty where none is left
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
        std::string text;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(cacheMutex_);
            text = serializeStore(cache_);
            version = version_;
        }
        try {
            if (text.size() > options_.maxFileBytes) {
                throw StoreError("the store would be " + std::to_string(text.size()) + " bytes, more than the " +
                                 std::to_string(options_.maxFileBytes) + " a store may hold");
            }
            keepBackup();
            replaceFileAtomically(file_, text);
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
    const std::string day = localDay(options_.clock());
    if (day == backedUpDay_) return;
    try {
        keepDailyBackup(file_, day, options_.backupsKept);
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
    try {
        save();
    } catch (const std::exception& e) {
        // The cache keeps the data; the next change or the exit save tries again.
        logError("failed to save store " + file_.string() + " with error " + e.what());
    }
}

void Store::scheduleSave() {
    std::lock_guard lock(pendingMutex_);
    saveDue_ = SaveTimer::Clock::now() + options_.saveDelay;
    if (savePending_) return;  // the running timer sees the later deadline and waits on
    savePending_ = true;
    timer_.at(saveDue_, [this] { onSaveTimer(); });
}

void Store::onSaveTimer() {
    {
        std::lock_guard lock(pendingMutex_);
        if (SaveTimer::Clock::now() < saveDue_) {
            timer_.at(saveDue_, [this] { onSaveTimer(); });
            return;
        }
        savePending_ = false;
    }
    queue_.post([this] { saveChanges(); });
}

StoreService::StoreService(std::optional<fs::path> dataDirectory, WorkerPool& pool, StoreOptions options)
    : dataDirectory_(std::move(dataDirectory)), pool_(pool), options_(std::move(options)) {}

StoreService::~StoreService() = default;

fs::path StoreService::resolve(std::string_view relativePath) const {
    if (!dataDirectory_) throw StoreError("the application data directory could not be determined");
    const fs::path relative(relativePath);
    const auto refuse = [&] {
        throw StoreError("store path " + std::string(relativePath) +
                         " must be relative and stay inside the application data directory");
    };
    // The file system stops at a NUL, so "a\0b" would open "a" under a second registry entry.
    if (relativePath.find('\0') != std::string_view::npos) throw StoreError("store path must not hold a NUL character");
    if (relative.empty() || relative.has_root_path()) refuse();
    for (const auto& part : relative)
        if (part == "..") refuse();
    // "." or "sub/." would name the directory itself, not a file in it.
    const fs::path file = relative.lexically_normal();
    if (!file.has_filename() || file.filename() == ".") refuse();
    return (*dataDirectory_ / file).lexically_normal();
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
            store->saveChanges();
            done->set_value();
        });
    }
    for (auto& future : saved) future.wait();
}

}  // namespace ritmora
