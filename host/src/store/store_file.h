#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/json_canonical.h"
#include "store/save_file_system.h"
#include "store/store_limits.h"
#include "util/result.h"

namespace ritmora {

// A store's members by name, each its canonical text; shared so that a save can take a
// snapshot without copying values.
using StoreMembers = std::map<std::string, std::shared_ptr<const CanonicalValue>, std::less<>>;

using ByteSink = std::function<void(std::string_view)>;

// The store file of `members`: two-space indentation, members in byte order, UTF-8 as is, no
// trailing newline; written in pieces, or its size.
void writeStoreFile(const StoreMembers& members, const ByteSink& write);
std::size_t storeFileBytes(const StoreMembers& members);
std::string serializeStore(const StoreMembers& members);

// The file a save replaces: `file`, or where it points when it is a symbolic link, so a link
// that the user made (into a synchronised folder, say) stays a link.
std::filesystem::path saveTarget(const std::filesystem::path& file);

// Replaces `file` (its save target) with `content` so that a crash or a full disk leaves
// either the old file or the new one: a temporary file beside it with the old file's owner and
// mode, written, flushed, renamed over it, and the directory flushed. Creates missing
// directories, private to the user. Throws std::system_error; on failure no temporary file is
// left behind.
void replaceFileAtomically(const std::filesystem::path& file, const std::function<void(const ByteSink&)>& content,
                           SaveFileSystem& system = systemFileSystem());
void replaceFileAtomically(const std::filesystem::path& file, std::string_view content,
                           SaveFileSystem& system = systemFileSystem());

// The calendar date of `now` in the local time zone, as YYYY-MM-DD: the user's day.
std::string localDay(std::chrono::system_clock::time_point now);

// This machine's copy of the store file as it was before the first save of `day`. Beside the
// file (its save target) rather than in a folder of their own, so that undoing a mistake is one
// copy within the folder the user already found.
std::filesystem::path backupFile(const std::filesystem::path& file, std::string_view day);

// Before a run's first save on the day of `now`: keeps the file's current content as that
// day's backup, unless there is one, and a second copy that day when a backup of a later day
// shows that the clock went back; then removes this machine's backups of all but the newest
// `keep` days up to today. True when it made one; throws when it cannot.
bool keepDailyBackup(const std::filesystem::path& file, std::chrono::system_clock::time_point now, std::size_t keep);

// What tells one content of the store file from another: a change of time alone is none.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t hash = 0;  // of the content; not for adversaries, only to tell saves apart
};

// Whether `file` (its save target) still holds the content `stamp` describes: size and time
// first, and where they differ, the content's hash.
bool stillHolds(const std::filesystem::path& file, FileStamp& stamp, std::size_t maxBytes = kMaxStoreFileBytes);

// Hashes a content written in pieces; how it is cut into pieces does not change the value.
class ContentHash {
public:
    void add(std::string_view piece);
    std::uint64_t value() const;

private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kBlockBytes = kLanes * 8;

    void addBlock(const char* block);

    std::array<std::uint64_t, kLanes> lanes_ = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL,
                                                0xc2b2ae3d27d4eb4fULL};
    std::array<char, kBlockBytes> pending_{};  // the start of a block the next piece completes
    std::size_t pendingBytes_ = 0;
    std::uint64_t length_ = 0;
};

// Size and time of `file` as it is now, with `hash` for its content.
FileStamp stampFile(const std::filesystem::path& file, std::uint64_t hash);

// One version of the store file as read: its members and its stamp.
struct StoreVersion {
    StoreMembers members;
    FileStamp stamp;
};

// Reads and checks a store file without touching it: nothing when it is missing, a Failure
// when it is not a regular file, cannot be read, holds no JSON object or is too large.
Result<std::optional<StoreVersion>> readStoreVersion(const std::filesystem::path& file,
                                                     std::size_t maxBytes = kMaxStoreFileBytes);

// Renames an unusable file to "<name>.corrupt-<UTC time>" and answers the new name; throws
// std::runtime_error when it cannot.
std::filesystem::path setAsideUnusable(const std::filesystem::path& file, std::chrono::system_clock::time_point now,
                                       const std::string& reason);

// Renames `from` to `to` unless `to` exists; false with errno set when it did not.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

struct LoadedStore {
    StoreMembers members;
    FileStamp stamp;  // of what was read
    // Where an unusable file was moved, and why it could not be used.
    std::optional<std::filesystem::path> setAsideAs;
    std::string problem;
};

// The members of the store file; none when the file does not exist.
// Removes temporary files that interrupted saves left. A file that is not a regular file,
// cannot be read, does not hold a JSON object or would exceed `maxBytes` when saved is renamed
// to "<name>.corrupt-<UTC time>" first, so it is never overwritten; throws std::runtime_error
// when it cannot be moved aside.
LoadedStore loadStoreFile(const std::filesystem::path& file, std::chrono::system_clock::time_point now,
                          std::size_t maxBytes = kMaxStoreFileBytes);

}  // namespace ritmora
