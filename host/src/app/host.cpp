#include "app/host.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/data_directory.h"
#include "app/platform.h"
#include "appinfo/app_info_operations.h"
#include "assets/asset_table.h"
#include "assets/embedded_files.h"
#include "bridge/access_rights.h"
#include "bridge/dispatcher.h"
#include "bridge/run_key.h"
#include "config/app_context.h"
#include "links/link_operations.h"
#include "notifications/notice_delivery.h"
#include "notifications/notification_operations.h"
#include "notifications/notifier.h"
#include "notifications/store_notices.h"
#include "program/greet.h"
#include "startup/context_thread.h"
#include "startup/instance_lock.h"
#include "startup/startup_failure.h"
#include "store/store_operations.h"
#include "store/store_service.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

// What the services are made of; it outlives the dispatcher, whose operations use it.
struct Services {
    Platform& platform;
    WorkerPool& pool;
    InstanceLock* lock;  // nullptr where there is no data directory to lock
    // In this order, so each goes before what it reports to.
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<NoticeDelivery> notices;
    std::unique_ptr<StoreNotices> storeNotices;
    std::unique_ptr<StoreService> store;
};

struct ServiceRegistration {
    const char* pageScript;  // injected into every page, or nullptr
    std::function<void(Services&, Dispatcher&, const AppContext&)> start;
};

// Their order is the order in which they start and in which their page scripts run.
const std::vector<ServiceRegistration>& serviceRegistrations() {
    static const std::vector<ServiceRegistration> services = {
        {"link-opener.js", [](Services& s, Dispatcher& dispatcher,
                              const AppContext&) { registerLinkOperations(dispatcher, s.platform.urlLauncher()); }},
        {nullptr,
         [](Services& s, Dispatcher& dispatcher, const AppContext& context) {
             const auto data = applicationDataDirectory(s.platform.userDataDirectory(), context.config.identifier);
             s.storeNotices = std::make_unique<StoreNotices>(context.config.productName, data.value_or(""));
             StoreOptions options{.events = s.storeNotices.get(), .watcher = &s.platform.folderWatcher()};
             // A save is this host's only while it holds the lock, even after the folder was deleted.
             if (s.lock) options.beforeSave = [lock = s.lock] { lock->keepHeld(); };
             s.store = std::make_unique<StoreService>(data, s.pool, std::move(options));
             registerStoreOperations(dispatcher, *s.store, s.pool);
             // The one file the page opens: read it while the window comes up.
             s.store->openAhead("store.bin");
         }},
        {"notifications.js",
         [](Services& s, Dispatcher& dispatcher, const AppContext& context) {
             s.notifier = s.platform.createNotifier(context.config.productName, context.config.identifier);
             s.notices = std::make_unique<NoticeDelivery>(*s.notifier);
             registerNotificationOperations(dispatcher, *s.notices);
             s.storeNotices->deliverThrough(*s.notices);
         }},
        // The shell's one granted operation is served with the link opener's.
        {"shell.js", [](Services&, Dispatcher&, const AppContext&) {}},
    };
    return services;
}

// Whatever goes wrong before the window opens is a start-up failure of the whole host.
template <class Step>
auto duringStartup(const Step& step) -> decltype(step()) {
    try {
        return step();
    } catch (const StartupError&) {
        throw;
    } catch (const std::exception& e) {
        throw StartupError(std::string("error while running the application: ") + e.what());
    }
}

// Starts the services in their order and answers their page scripts in the same order.
std::vector<std::string_view> startServices(Services& services, Dispatcher& dispatcher, const AppContext& context,
                                            std::span<const EmbeddedFile> pageScripts) {
    std::vector<std::string_view> scripts;
    for (const auto& service : serviceRegistrations()) {
        service.start(services, dispatcher, context);
        if (service.pageScript) scripts.push_back(pageScript(pageScripts, service.pageScript));
    }
    return scripts;
}

}  // namespace

void runHost(Platform& platform, const HostContent& content) {
    std::optional<InstanceLock> lock;  // first: held until everything else is gone
    const std::string runKey = duringStartup(generateRunKey);
    WorkerPool pool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    Services services{.platform = platform,
                      .pool = pool,
                      .lock = nullptr,
                      .notifier = {},
                      .notices = {},
                      .storeNotices = {},
                      .store = {}};

    const AppContext context = buildOnContextThread([&] { return buildAppContext(content.assets, content.icon); });
    Dispatcher dispatcher(*context.accessRights, runKey);
    registerProgramCommands(dispatcher);
    // Before any service can reach the user's data, and before the desktop is asked: a host
    // hanging in its exit save no longer answers there, and must not stall this one.
    const auto data = applicationDataDirectory(platform.userDataDirectory(), context.config.identifier);
    if (data) {
        lock.emplace(*data);
        if (lock->holder() == InstanceLock::Holder::anotherSaving) {
            throw StartupError("the previous Ritmora is still saving the data in " + data->string() +
                               "; start it again once it has ended");
        }
    }
    // One host per user: another one's window comes to the front instead.
    if (!platform.claimSingleInstance(context.config.identifier)) return;
    if (lock && lock->holder() != InstanceLock::Holder::thisProcess)
        throw StartupError("Ritmora is already running on the data in " + data->string());
    services.lock = lock ? &*lock : nullptr;
    registerAppInfoOperations(dispatcher, context);
    auto scripts = duringStartup([&] { return startServices(services, dispatcher, context, content.pageScripts); });

    platform.runMainWindow({.context = context,
                            .dispatcher = dispatcher,
                            .pool = pool,
                            .runKey = runKey,
                            .serviceScripts = std::move(scripts)});
    if (lock) lock->windowClosed();
    services.store->saveAll();
    services.notices->stop();
}

}  // namespace ritmora
