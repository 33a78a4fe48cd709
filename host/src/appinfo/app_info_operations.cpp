#include "appinfo/app_info_operations.h"

#include "bridge/dispatcher.h"
#include "config/app_context.h"

namespace ritmora {
namespace {

// The window toolkit and web engine this host is built on; the core does not link them, so
// it names them rather than asking their run-time versions.
constexpr const char* kFrameworkVersion = "GTK 3 + WebKitGTK 4.1";

}  // namespace

void registerAppInfoOperations(Dispatcher& dispatcher, const AppContext& context) {
    dispatcher.addOperation("appName", fixedAnswer(context.config.productName));
    dispatcher.addOperation("appVersion", fixedAnswer(context.config.version.text()));
    dispatcher.addOperation("appFrameworkVersion", fixedAnswer(kFrameworkVersion));
    dispatcher.addOperation("appIdentifier", fixedAnswer(context.config.identifier));
    // Run from a plain build, not from an installer's bundle.
    dispatcher.addOperation("appBundleType", fixedAnswer(nullptr));
    dispatcher.addOperation("appSupportsMultipleWindows", fixedAnswer(false));
}

}  // namespace ritmora
