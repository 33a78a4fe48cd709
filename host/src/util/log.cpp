#include "util/log.h"

#include <cstdio>
#include <string>

namespace ritmora {
namespace {

void writeLine(std::string_view message) {
    // One write per line keeps lines from different threads whole.
    std::string line = "ritmora: ";
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void logDebug([[maybe_unused]] std::string_view message) {
#ifndef NDEBUG
    writeLine(message);
#endif
}

void logError(std::string_view message) { writeLine(message); }

}  // namespace ritmora
