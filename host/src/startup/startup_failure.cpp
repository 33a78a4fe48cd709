#include "startup/startup_failure.h"

#include <cstdio>
#include <cstdlib>

namespace ritmora {

void failStartup(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(101);
}

}  // namespace ritmora
