#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"

namespace ritmora {

// The compiled-in, already resolved grant table: which service operations the page may call.
class AccessRights {
public:
    struct Grant {
        bool local = true;                       // applies to pages served by the host
        std::vector<std::string> windowPatterns; // glob patterns over window labels
        std::vector<std::string> webviewPatterns;
    };

    // True when `operation` belongs to one of the host's services (granted or not);
    // other names are the program's own commands.
    bool isServiceOperation(std::string_view operation) const;
    // True when at least one grant of `operation` matches the caller.
    bool admits(std::string_view operation, const CallerInfo& caller) const;

    std::size_t grantedCount() const;
    const std::vector<Grant>* grantsFor(std::string_view operation) const;
};

// The table compiled into the program.
const AccessRights& resolvedAccessRights();

}  // namespace ritmora
