#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ritmora {

// The user's application-data directory by the XDG rules: XDG_DATA_HOME when it is absolute,
// else ~/.local/share. A relative XDG_DATA_HOME is ignored, as the rules require; nothing
// when the home directory is unknown or relative too.
std::optional<std::filesystem::path> userDataDirectory(const char* xdgDataHome, const char* home);

// Where the store files live: the identifier's folder in the user's application-data
// directory. A relative base is ignored, as the XDG rules require, so the data never lands
// wherever the process happened to start.
std::optional<std::filesystem::path> applicationDataDirectory(const std::optional<std::filesystem::path>& base,
                                                              std::string_view identifier);

}  // namespace ritmora
