#include "store/conflict_copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "store/store_file.h"

namespace ritmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMergedFolder = "merged";

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool isConflictCopyName(std::string_view name, std::string_view storeName) {
    const fs::path store{std::string(storeName)};
    const std::string stem = escaped(store.stem().string());
    const std::string extension = escaped(store.extension().string());
    // store.sync-conflict-20270101-093000-ABCDEF1.bin, store (conflicted copy 2027-01-01
    // 093000).bin, store (Jane's conflicted copy 2027-01-01).bin and its "(1)" repeats, and
    // Ritmora's own store.unmerged-20270101T093000Z.bin.
    const std::regex patterns(stem + R"((\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})" + "|" +
                              R"( \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\))" + "|" +
                              R"( \(.+'s conflicted copy \d{4}-\d{2}-\d{2}( \(\d+\))?\))" + "|" +
                              R"(\.unmerged-\d{8}T\d{6}Z(-\d+)?))" + extension);
    return std::regex_match(name.begin(), name.end(), patterns);
}

std::vector<fs::path> findConflictCopies(const fs::path& target) {
    std::vector<fs::path> copies;
    const std::string storeName = target.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
        if (!isConflictCopyName(it->path().filename().string(), storeName)) continue;
        if (it->symlink_status(error).type() == fs::file_type::regular) copies.push_back(it->path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

fs::path unmergedCopyFile(const fs::path& target, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = target.stem().string() + ".unmerged-" + stamp;
    for (int attempt = 0;; ++attempt) {
        fs::path file = target.parent_path() /
                        (stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + target.extension().string());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error))) return file;
    }
}

fs::path moveMergedCopy(const fs::path& copy, std::string_view day, std::size_t keepDays) {
    const fs::path folder = copy.parent_path() / kMergedFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "creating " + folder.string());
    const std::string name = std::string(day) + " " + copy.filename().string();
    fs::path moved;
    // A copy of the same name may have been merged the same day: then this one takes a number.
    for (int attempt = 0; attempt < 100 && moved.empty(); ++attempt) {
        fs::path to = folder / (attempt == 0 ? name : name + "." + std::to_string(attempt));
        if (renameWithoutReplacing(copy, to))
            moved = to;
        else if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "moving " + copy.string());
    }
    if (moved.empty())
        throw std::runtime_error("every name to keep " + copy.string() + " in " + folder.string() + " is taken");

    // The day each copy was merged leads its name.
    std::vector<std::pair<std::string, fs::path>> kept;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        const auto space = entry.find(' ');
        if (space == day.size()) kept.emplace_back(entry.substr(0, space), it->path());
    }
    std::vector<std::string> days;
    days.reserve(kept.size());
    for (const auto& [mergedOn, _] : kept) days.push_back(mergedOn);
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.size() <= keepDays) return moved;
    const std::string oldestKept = days[days.size() - keepDays];
    for (const auto& [mergedOn, path] : kept)
        if (mergedOn < oldestKept) fs::remove(path, error);
    return moved;
}

}  // namespace ritmora
