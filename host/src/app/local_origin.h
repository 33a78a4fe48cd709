#pragma once

#include <string_view>

namespace ritmora {

// True for addresses of pages the host serves itself; in development builds the Vite server
// stands in for the embedded table.
bool isLocalPage(std::string_view uri);

}  // namespace ritmora
