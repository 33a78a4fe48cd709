/*
 * Runs a callable and ends the process only for StartupError; other exceptions reach the caller.
 */
#include "startup/startup_failure.h"

#include <cstdio>
#include <cstdlib>

namespace ritmora {

void exitOnStartupFailure(const std::function<void()>& host) {
    try {
        host();
    } catch (const StartupError& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        std::exit(101);
    }
}

}  // namespace ritmora
