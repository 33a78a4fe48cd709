#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ritmora {

// Tells of changes to the entries of a folder, as the desktop reports them; a sync engine
// replaces a file by renaming another over it, which a watch of the file itself would miss.
class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;

    // May be called from any thread. `changed` is called, on a thread of the watcher's own,
    // with the name of each entry created, changed, deleted or moved in or out, for as long
    // as the watcher lives; it must not block.
    virtual void watch(const std::filesystem::path& folder, std::function<void(const std::string& name)> changed) = 0;
};

}  // namespace ritmora
