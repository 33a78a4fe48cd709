#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ritmora {

class AssetTable;

struct AssetResponse {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one web-view request under the asset scheme from the table. Any name that matches
// no file gets the document, so the page never sees an error unless the document is missing.
// Never throws: a failure while serving is a 500, since a request left unfinished stalls the
// page's load for good.
AssetResponse serveAsset(const AssetTable& assets, std::string_view uri);

}  // namespace ritmora
