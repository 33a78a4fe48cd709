#pragma once

#include <functional>
#include <stdexcept>

namespace ritmora {

// The one way start-up fails: thrown where the failure happens, whatever the layer, and
// turned into the process's answer in one place only.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `host`. A StartupError escaping it becomes its message as the one line on stderr and
// exit status 101; run() calls this, and nothing else ends the process for start-up.
void exitOnStartupFailure(const std::function<void()>& host);

}  // namespace ritmora
