#include "platform/gtk/engine_environment.h"

#include <atomic>

namespace ritmora::gtk {
namespace {

constexpr const char* kShaderCacheOff = "MESA_SHADER_CACHE_DISABLE";

// False where the user set the variable: then it is theirs, and passes on as it is.
std::atomic<bool> shaderCacheOffByUs{false};

}  // namespace

void keepEngineOffDisk() {
    // Mesa opens a shader cache under the user's cache folder as soon as GL starts, even for a
    // view painted on the CPU.
    if (g_getenv(kShaderCacheOff)) return;
    g_setenv(kShaderCacheOff, "true", TRUE);
    shaderCacheOffByUs = true;
}

GObjectPtr<GAppLaunchContext> launchContextWithoutEngineSettings() {
    auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    if (shaderCacheOffByUs) g_app_launch_context_unsetenv(context.get(), kShaderCacheOff);
    return context;
}

}  // namespace ritmora::gtk
