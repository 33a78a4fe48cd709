#include "app/data_directory.h"

namespace ritmora {

std::optional<std::filesystem::path> applicationDataDirectory(const std::optional<std::filesystem::path>& base,
                                                              std::string_view identifier) {
    if (!base || !base->is_absolute()) return std::nullopt;
    return *base / identifier;
}

}  // namespace ritmora
