#include "platform/run.h"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appinfo/app_info_operations.h"
#include "assets/asset_table.h"
#include "assets/embedded_files.h"
#include "bridge/access_rights.h"
#include "bridge/dispatcher.h"
#include "bridge/run_key.h"
#include "config/app_context.h"
#include "links/link_operations.h"
#include "notifications/notification_operations.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/gio_url_launcher.h"
#include "platform/gtk/libnotify_notifier.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/main_window.h"
#include "program/greet.h"
#include "startup/context_thread.h"
#include "startup/startup_failure.h"
#include "store/store_operations.h"
#include "store/store_service.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

// What the services are made of; it outlives the dispatcher, whose operations use it.
struct Services {
    WorkerPool& pool;
    gtk::GioUrlLauncher launcher;
    std::unique_ptr<StoreService> store;
    std::unique_ptr<gtk::LibnotifyNotifier> notifier;
};

struct ServiceRegistration {
    const char* pageScript;  // injected into every page, or nullptr
    std::function<void(Services&, Dispatcher&, const AppContext&)> start;
};

// The user's data directory, which the XDG rules require to be absolute.
std::optional<std::filesystem::path> applicationDataDirectory(const std::string& identifier) {
    const char* base = g_get_user_data_dir();
    if (!base || !g_path_is_absolute(base)) return std::nullopt;
    return std::filesystem::path(base) / identifier;
}

// Their order is the order in which they start and in which their page scripts run.
const std::vector<ServiceRegistration>& serviceRegistrations() {
    static const std::vector<ServiceRegistration> services = {
        {"link-opener.js", [](Services& s, Dispatcher& dispatcher,
                              const AppContext&) { registerLinkOperations(dispatcher, s.launcher); }},
        {nullptr,
         [](Services& s, Dispatcher& dispatcher, const AppContext& context) {
             s.store = std::make_unique<StoreService>(applicationDataDirectory(context.config.identifier), s.pool);
             registerStoreOperations(dispatcher, *s.store, s.pool);
         }},
        {"notifications.js",
         [](Services& s, Dispatcher& dispatcher, const AppContext& context) {
             s.notifier =
                 std::make_unique<gtk::LibnotifyNotifier>(context.config.productName, context.config.identifier);
             registerNotificationOperations(dispatcher, *s.notifier);
         }},
        // The shell's one granted operation is served with the link opener's.
        {"shell.js", [](Services&, Dispatcher&, const AppContext&) {}},
    };
    return services;
}

std::string generateKeyOrFail() {
    try {
        return generateRunKey();
    } catch (const std::exception& e) {
        failStartup(std::string("error while running the application: ") + e.what());
    }
}

// Everything that may post to the main loop lives and dies in here.
void runHost() {
    const bool automation = gtk::automationRequested();
    if (!automation) {
        // WebKit opens an inspector port whenever these are set.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    const std::string runKey = generateKeyOrFail();
    WorkerPool pool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    Services services{.pool = pool, .launcher = {}, .store = {}, .notifier = {}};
    Dispatcher dispatcher(resolvedAccessRights(), runKey);
    const auto& registrations = serviceRegistrations();
    registerProgramCommands(dispatcher);

    const AppContext context =
        buildOnContextThread([] { return buildAppContext(embeddedAssets(), defaultWindowIcon()); });
    registerAppInfoOperations(dispatcher, context);
    std::vector<std::string_view> scripts;
    for (const auto& service : registrations) {
        service.start(services, dispatcher, context);
        if (service.pageScript) scripts.push_back(pageScript(service.pageScript));
    }

    gtk::runMainWindow({.context = context,
                        .dispatcher = dispatcher,
                        .pool = pool,
                        .runKey = runKey,
                        .serviceScripts = std::move(scripts),
                        .automation = automation,
                        .compositing = automation && gtk::compositingRequested()});
    services.store->saveAll();
}

}  // namespace

void run() {
    runHost();
    gtk::releaseLateMainLoopTasks();
}

}  // namespace ritmora
