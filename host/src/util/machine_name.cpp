#include "util/machine_name.h"

#include <unistd.h>

#include <climits>

#include "util/ascii.h"

namespace ritmora {

std::string safeMachineName(std::string_view hostName) {
    constexpr std::size_t kLongest = 64;
    std::string name;
    for (const char c : hostName.substr(0, kLongest)) name += ascii::isAlnum(c) || c == '_' || c == '-' ? c : '_';
    return name.empty() ? "machine" : name;
}

const std::string& machineName() {
    static const std::string name = [] {
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return safeMachineName(host);
    }();
    return name;
}

}  // namespace ritmora
