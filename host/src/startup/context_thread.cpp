/*
 * Runs a builder on a temporary thread with a larger stack and waits for it, so callers see an
 * ordinary blocking call. The result or the error text crosses back in a Build on the caller's
 * stack.
 */
#include "startup/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "startup/startup_failure.h"

namespace ritmora {
namespace {

constexpr std::size_t kStackSize = 8u << 20;

struct Build {
    const std::function<AppContext()>& build;
    std::optional<AppContext> context;
    std::string error;
};

void* buildOnThread(void* data) {
    auto& build = *static_cast<Build*>(data);
    pthread_setname_np(pthread_self(), "app-context");
    // An exception that escaped a thread's start function would end the process, so its text is
    // carried back and thrown again by the caller.
    try {
        build.context = build.build();
    } catch (const std::exception& e) {
        build.error = e.what();
    }
    return nullptr;
}

}  // namespace

AppContext buildOnContextThread(const std::function<AppContext()>& build) {
    Build result{.build = build, .context = {}, .error = {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread;
    if (status == 0) status = pthread_create(&thread, &attributes, buildOnThread, &result);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        throw StartupError(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
    // The join must precede any read of the result, and it keeps `result` alive while the thread
    // writes to it.
    pthread_join(thread, nullptr);
    if (!result.context) throw StartupError("failed to create the generated application context: " + result.error);
    return std::move(*result.context);
}

}  // namespace ritmora
