/*
 * Computes both paths from the arguments alone, without reading the environment or touching the
 * disk, so a returned directory may not exist yet.
 */
#include "app/data_directory.h"

namespace ritmora {

std::optional<std::filesystem::path> userDataDirectory(const char* xdgDataHome, const char* home) {
    // An empty value is not absolute either, so it falls through to home like an unset one.
    if (xdgDataHome && std::filesystem::path(xdgDataHome).is_absolute()) return std::filesystem::path(xdgDataHome);
    if (!home || !std::filesystem::path(home).is_absolute()) return std::nullopt;
    return std::filesystem::path(home) / ".local" / "share";
}

std::optional<std::filesystem::path> applicationDataDirectory(const std::optional<std::filesystem::path>& base,
                                                              std::string_view identifier) {
    if (!base || !base->is_absolute()) return std::nullopt;
    return *base / identifier;
}

}  // namespace ritmora
