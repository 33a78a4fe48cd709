#pragma once

#include <string_view>

namespace ritmora {

// The embedded UI's origin: our own scheme on the loopback name. Pages from anywhere else
// are not ours, and every asset answer names this origin for CORS.
inline constexpr std::string_view kAssetScheme = "ritmora";
inline constexpr std::string_view kPageOrigin = "ritmora://localhost";
inline constexpr std::string_view kStartUrl = "ritmora://localhost/index.html";
// Where the page fetches a large answer held for it, by its token; no asset lives there.
inline constexpr std::string_view kHeldReplyPath = "/.reply/";

#ifdef RITMORA_DEV_SERVER
// The build names the port, so that two checkouts can each run a development server.
inline constexpr std::string_view kDevServerOrigin = "http://localhost:" RITMORA_DEV_PORT;
inline constexpr std::string_view kDevServerUrl = "http://localhost:" RITMORA_DEV_PORT "/";
#endif

}  // namespace ritmora
