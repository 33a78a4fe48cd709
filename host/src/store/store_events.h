#pragma once

#include <filesystem>
#include <string>

namespace ritmora {

// What happened to the user's saved data, for the host to tell the user: an empty board or a
// lost tick must never go unexplained. Called from worker threads (or the thread that opens the
// store), never with a store lock held; implementations hand the news to their own thread.
class StoreEvents {
public:
    virtual ~StoreEvents() = default;

    // An existing store file could not be used; it was renamed to `keptAs` and the store
    // opened empty.
    virtual void setAside(const std::filesystem::path& keptAs) = 0;
    // Saving started failing; called once for a streak of failed saves, not for each.
    virtual void saveFailed(const std::string& message) = 0;
    // A save succeeded after saveFailed: the file holds everything again.
    virtual void saveRecovered() = 0;
};

}  // namespace ritmora
