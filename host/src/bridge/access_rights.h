#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"

namespace ritmora {

// The compiled-in, already resolved grant table: which service operations the page may call.
class AccessRights {
public:
    struct Grant {
        std::string rightsSet;                    // the rights set that allows the operation
        bool local = true;                        // applies to pages served by the host
        std::vector<std::string> windowPatterns;  // glob patterns over window labels
        std::vector<std::string> webviewPatterns;
    };

    // `catalogue` holds every operation of every service, granted or not.
    AccessRights(std::map<std::string, std::vector<Grant>, std::less<>> grants,
                 std::set<std::string, std::less<>> catalogue);

    // True when `operation` belongs to one of the host's services (granted or not);
    // other names are the program's own commands.
    bool isServiceOperation(std::string_view operation) const;
    // True when at least one grant of `operation` matches the caller.
    bool admits(std::string_view operation, const CallerInfo& caller) const;

    std::vector<std::string> grantedOperations() const;
    std::vector<std::string> refusedOperations() const;  // in the catalogue, never granted

private:
    const std::vector<Grant>* grantsFor(std::string_view operation) const;

    std::map<std::string, std::vector<Grant>, std::less<>> grants_;
    std::set<std::string, std::less<>> catalogue_;
};

// The table compiled into the program.
const AccessRights& resolvedAccessRights();

}  // namespace ritmora
