#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ritmora {

// Where the store files live: the identifier's folder in the user's application-data
// directory. A relative base is ignored, as the XDG rules require, so the data never lands
// wherever the process happened to start.
std::optional<std::filesystem::path> applicationDataDirectory(const std::optional<std::filesystem::path>& base,
                                                              std::string_view identifier);

}  // namespace ritmora
