#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ritmora {

struct AppContext;
class Dispatcher;
class FolderWatcher;
class Notifier;
class UrlLauncher;
class WorkerPool;

// What the main window is opened with. Everything referred to outlives the window.
struct MainWindowSetup {
    const AppContext& context;
    Dispatcher& dispatcher;                        // the backend may add its window operations before the page loads
    WorkerPool& pool;                              // serves the UI's assets
    std::string runKey;                            // the page's bridge script carries it with every call
    std::vector<std::string_view> serviceScripts;  // injected after the bridge, in this order
};

// The desktop underneath the host: one implementation per backend (platform/gtk/ today).
//
// Contract:
// - The host calls every member from the main thread, after the constructor has returned
//   and before the platform is destroyed; what they hand out lives as long as the platform.
// - userDataDirectory does not block; it answers the per-user application-data directory
//   as the desktop names it, and nullopt when there is none.
// - The URL launcher may be called from any thread and must not block: it answers through
//   its callback, from any thread. The notifier's deliver is called only on the notices' own
//   delivery thread, so it may block (a round trip to the desktop); its cancel may come from
//   any thread and must make that round trip give up at once.
// - runMainWindow opens the main window on the UI's start page and blocks in the desktop's
//   event loop until the window is closed or the user quits. The backend hands page calls to
//   setup.dispatcher in the order the page made them, one at a time, from any thread; their
//   replies may come from any thread, and the backend carries each one back to the main loop
//   before it touches the web view. Throws StartupError when the window or its web view
//   cannot be created.
class Platform {
public:
    virtual ~Platform() = default;

    // Claims the application's identity on the desktop before anything touches the user's
    // data; called once, before runMainWindow. False when another process of this user runs
    // the application already: it has been asked to bring its window to the front, and this
    // one should end.
    virtual bool claimSingleInstance(const std::string& identifier) = 0;
    virtual std::optional<std::filesystem::path> userDataDirectory() const = 0;
    virtual UrlLauncher& urlLauncher() = 0;
    // Watches may be started from any thread; they report only while runMainWindow runs.
    virtual FolderWatcher& folderWatcher() = 0;
    virtual std::unique_ptr<Notifier> createNotifier(const std::string& appName, const std::string& identifier) = 0;
    virtual void runMainWindow(MainWindowSetup setup) = 0;
};

}  // namespace ritmora
