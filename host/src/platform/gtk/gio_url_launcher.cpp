/*
 * Hands a URL to GIO's asynchronous launcher from the main loop and reports the outcome through
 * the caller's callback: the error text on failure, nullopt on success. The callback crosses the C
 * interface as a heap-allocated std::function.
 */
#include "platform/gtk/gio_url_launcher.h"

#include <gio/gio.h>

#include <memory>

#include "platform/gtk/engine_environment.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"

namespace ritmora::gtk {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back what launch allocated, so the callback is freed on both return paths, after it
    // has run.
    const std::unique_ptr<Done> done(static_cast<Done*>(data));
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri_finish(result, error.out())) return (*done)(std::string(error.message()));
    (*done)(std::nullopt);
}

}  // namespace

void GioUrlLauncher::launch(std::string url, std::function<void(std::optional<std::string> error)> done) {
    // The async launch completes on the thread-default main context, so start it on the main loop.
    onMainLoop([url = std::move(url), done = std::move(done)]() mutable {
        const auto context = launchContextWithoutEngineSettings();
        g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, onLaunched,
                                                new Done(std::move(done)));
    });
}

}  // namespace ritmora::gtk
