#include "platform/gtk/gio_folder_watcher.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "util/log.h"

namespace ritmora::gtk {

struct GioFolderWatcher::Watch {
    GObjectPtr<GFileMonitor> monitor;
    std::function<void(const std::string&)> changed;
};

namespace {

void tellName(GFile* file, const std::function<void(const std::string&)>& changed) {
    if (!file) return;
    const GCharPtr name(g_file_get_basename(file));
    if (name.get()) changed(name.get());
}

void onChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer data) {
    const auto& changed = static_cast<const std::function<void(const std::string&)>*>(data);
    // A rename within the folder names the old entry and the new one.
    tellName(file, *changed);
    tellName(other, *changed);
}

}  // namespace

GioFolderWatcher::GioFolderWatcher() = default;

GioFolderWatcher::~GioFolderWatcher() {
    for (const auto& watch : watches_) {
        g_signal_handlers_disconnect_by_data(watch->monitor.get(), &watch->changed);
        g_file_monitor_cancel(watch->monitor.get());
    }
}

void GioFolderWatcher::watch(const std::filesystem::path& folder, std::function<void(const std::string&)> changed) {
    onMainLoop([this, folder, changed = std::move(changed)]() mutable {
        const GObjectPtr<GFile> directory = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
        GError* error = nullptr;
        auto monitor = GObjectPtr<GFileMonitor>::adopt(
            g_file_monitor_directory(directory.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &error));
        if (!monitor) {
            logError("cannot watch " + folder.string() +
                     " for changes from outside: " + (error ? error->message : "unknown error"));
            g_clear_error(&error);
            return;
        }
        auto watch = std::make_unique<Watch>(Watch{.monitor = std::move(monitor), .changed = std::move(changed)});
        g_signal_connect(watch->monitor.get(), "changed", G_CALLBACK(onChanged), &watch->changed);
        watches_.push_back(std::move(watch));
    });
}

}  // namespace ritmora::gtk
