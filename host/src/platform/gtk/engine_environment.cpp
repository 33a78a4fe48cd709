#include "platform/gtk/engine_environment.h"

#include <array>
#include <atomic>

namespace ritmora::gtk {
namespace {

struct EngineVariable {
    const char* name;
    const char* value;
    bool forCompositing;
    // False where the user set the variable: then it is theirs, and passes on as it is.
    std::atomic<bool> setByUs{false};
};

std::array<EngineVariable, 2> engineVariables{{
    // Mesa opens a shader cache under the user's cache folder as soon as GL starts, even for a
    // view painted on the CPU.
    {"MESA_SHADER_CACHE_DISABLE", "true", true},
    // The DMA-BUF renderer opens an EGL display (on a software rasteriser where no GPU is) at
    // the first web context, about 100 ms of the main thread before the page can load, though
    // a view painted on the CPU never uses it.
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1", false},
}};

}  // namespace

void setEngineEnvironment(bool compositing) {
    for (auto& variable : engineVariables) {
        if (g_getenv(variable.name) || (compositing && !variable.forCompositing)) continue;
        g_setenv(variable.name, variable.value, TRUE);
        variable.setByUs = true;
    }
}

GObjectPtr<GAppLaunchContext> launchContextWithoutEngineSettings() {
    auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const auto& variable : engineVariables)
        if (variable.setByUs) g_app_launch_context_unsetenv(context.get(), variable.name);
    return context;
}

}  // namespace ritmora::gtk
