#include "app/host.h"
#include "assets/asset_table.h"
#include "assets/embedded_files.h"

namespace ritmora {

void runHost(Platform& platform) {
    runHost(platform, {.assets = embeddedAssets(), .icon = defaultWindowIcon(), .pageScripts = pageScripts()});
}

}  // namespace ritmora
