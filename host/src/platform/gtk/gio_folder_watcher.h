#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/folder_watcher.h"

namespace ritmora::gtk {

// Folder watches through GIO's file monitors, which report on the main loop.
class GioFolderWatcher final : public FolderWatcher {
public:
    GioFolderWatcher();
    ~GioFolderWatcher() override;
    GioFolderWatcher(const GioFolderWatcher&) = delete;
    GioFolderWatcher& operator=(const GioFolderWatcher&) = delete;

    void watch(const std::filesystem::path& folder, std::function<void(const std::string& name)> changed) override;

private:
    struct Watch;
    std::vector<std::unique_ptr<Watch>> watches_;  // touched on the main loop only
};

}  // namespace ritmora::gtk
