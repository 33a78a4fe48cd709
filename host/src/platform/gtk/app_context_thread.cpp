/*
 * Runs the context builder on a pthread with a chosen stack size, waits for it, and moves the
 * result out. The two threads share one Build on the caller's stack, which brings back either the
 * context or the text of an exception.
 */
#include "platform/gtk/app_context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "assets/asset_table.h"
#include "config/app_context.h"
#include "platform/gtk/startup_failure.h"

namespace ritmora::gtk {
namespace {

constexpr std::size_t kStackSize = 8u << 20;

struct Build {
    std::optional<AppContext> context;
    std::string error;
};

void* buildOnThread(void* data) {
    auto& build = *static_cast<Build*>(data);
    pthread_setname_np(pthread_self(), "app-context");
    // An exception that left the thread's start function would terminate the process, so its text
    // is carried back instead.
    try {
        build.context = buildAppContext(embeddedAssets(), defaultWindowIcon());
    } catch (const std::exception& e) {
        build.error = e.what();
    }
    return nullptr;
}

}  // namespace

AppContext buildAppContextOnLargeStack() {
    Build build;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread;
    // Pthread calls return their error code, so status keeps the first failure and 0 lets the next
    // step run.
    if (status == 0) status = pthread_create(&thread, &attributes, buildOnThread, &build);
    pthread_attr_destroy(&attributes);
    if (status != 0) failStartup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
    // The thread writes into this frame's build, so it must have finished before build is read or
    // goes away.
    pthread_join(thread, nullptr);
    if (!build.context) failStartup("failed to create the generated application context: " + build.error);
    return std::move(*build.context);
}

}  // namespace ritmora::gtk
