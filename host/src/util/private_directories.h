#pragma once

#include <filesystem>

namespace ritmora {

// Creates `directory` and each missing folder above it private to the user (0700), as the XDG
// rules ask, and flushes each new entry into its parent, so the path to the data survives a
// power cut along with the data. Leaves existing folders as they are. Throws
// std::system_error.
void createPrivateDirectories(const std::filesystem::path& directory);

// Flushes the entries of `directory` to the disk; -1 with errno set on failure.
int flushDirectory(const std::filesystem::path& directory);

}  // namespace ritmora
