#include "platform/run.h"

#include "app/host.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/main_loop.h"
#include "startup/startup_failure.h"
#include "util/large_blocks.h"

namespace ritmora {

void run() {
    keepLargeBlocksMapped();
    exitOnStartupFailure([] {
        gtk::GtkPlatform platform;
        // Everything that may post to the main loop lives and dies in runHost.
        runHost(platform);
    });
    gtk::releaseLateMainLoopTasks();
}

}  // namespace ritmora
