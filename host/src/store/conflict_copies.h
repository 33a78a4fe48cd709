#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace ritmora {

// Whether `name` is a copy that a sync engine left beside the store file `storeName` when two
// machines changed it at once (Syncthing, Nextcloud, Dropbox), or the copy Ritmora itself
// keeps when it ends with a change from outside not yet merged.
bool isConflictCopyName(std::string_view name, std::string_view storeName);

// The conflict copies beside `target` (the store's real file), in name order.
std::vector<std::filesystem::path> findConflictCopies(const std::filesystem::path& target);

// Where Ritmora keeps its own copy of the store at exit when a change from outside is still
// waiting to be merged: a conflict copy, so the next start merges it.
std::filesystem::path unmergedCopyFile(const std::filesystem::path& target, std::chrono::system_clock::time_point now);

// Moves a merged copy into the folder "merged" beside it, named "<day> <name>" after the day it
// was merged, so it is never merged twice and stays at hand as long as the daily backups do:
// copies of all but the newest `keepDays` days of merging are removed. Answers its new place;
// throws std::runtime_error when it cannot move it.
std::filesystem::path moveMergedCopy(const std::filesystem::path& copy, std::string_view day, std::size_t keepDays);

}  // namespace ritmora
