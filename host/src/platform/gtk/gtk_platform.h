#pragma once

#include "app/platform.h"
#include "platform/gtk/gio_folder_watcher.h"
#include "platform/gtk/gio_url_launcher.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

// The host's desktop on Linux: GTK 3, WebKitGTK 4.1 and GIO.
class GtkPlatform final : public Platform {
public:
    GtkPlatform();

    bool claimSingleInstance(const std::string& identifier) override;
    std::optional<std::filesystem::path> userDataDirectory() const override;
    UrlLauncher& urlLauncher() override { return launcher_; }
    FolderWatcher& folderWatcher() override { return folderWatcher_; }
    std::unique_ptr<Notifier> createNotifier(const std::string& appName, const std::string& identifier) override;
    void runMainWindow(MainWindowSetup setup) override;

private:
    bool automation_;
    bool compositing_;
    GObjectPtr<GtkApplication> application_;
    GioUrlLauncher launcher_;
    GioFolderWatcher folderWatcher_;
};

}  // namespace ritmora::gtk
