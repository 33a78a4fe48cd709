#include "app/local_origin.h"

#include "config/page_origin.h"

namespace ritmora {
namespace {

bool isUnderOrigin(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    // "ritmora://localhost.example/" shares the prefix but is another origin.
    return uri.size() == origin.size() || uri[origin.size()] == '/';
}

}  // namespace

bool isLocalPage(std::string_view uri) {
#ifdef RITMORA_DEV_SERVER
    if (isUnderOrigin(uri, kDevServerOrigin)) return true;
#endif
    return isUnderOrigin(uri, kPageOrigin);
}

}  // namespace ritmora
