#include "store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "store/json_canonical.h"
#include "store/json_pretty.h"
#include "store/save_file_system.h"
#include "util/ascii.h"
#include "util/json_text.h"
#include "util/machine_name.h"
#include "util/page_buffer.h"
#include "util/private_directories.h"
#include "util/result.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

std::string errnoText() { return std::generic_category().message(errno); }

void writeAll(SaveFileSystem& system, int fd, std::string_view content, const std::string& name) {
    while (!content.empty()) {
        const ssize_t written = system.write(fd, content);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("writing " + name);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Closes the temporary file unless closed, and removes it unless the rename has consumed it.
class TemporaryFile {
public:
    TemporaryFile(SaveFileSystem& system, int fd, std::string path)
        : system_(system), fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) system_.close(fd_);
        if (!path_.empty()) system_.remove(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // close() reports delayed write errors on some file systems, so saves check it.
    int closeNow() {
        const int result = system_.close(fd_);
        fd_ = -1;
        return result;
    }
    void release() { path_.clear(); }

private:
    SaveFileSystem& system_;
    int fd_;
    std::string path_;
};

constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;  // mkostemp's XXXXXX

// "<name>.<machine>.tmp-": each machine sharing a synchronised folder keeps to its own.
std::string temporaryPrefix(const fs::path& target) {
    return target.filename().string() + "." + machineName() + std::string(kTemporaryInfix);
}

// A save interrupted by a crash leaves its temporary file; nothing else would ever remove it.
// Those of other machines may be in the middle of their save; those of hosts that did not name
// the machine ("<name>.tmp-") are this folder's own leftovers.
void removeLeftoverTemporaries(const fs::path& target) {
    const std::string prefixes[] = {temporaryPrefix(target), target.filename().string() + std::string(kTemporaryInfix)};
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool leftover = std::ranges::any_of(prefixes, [&](const std::string& prefix) {
            return name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix);
        });
        if (leftover && it->symlink_status(error).type() == fs::file_type::regular) fs::remove(it->path(), error);
    }
}

std::string describeType(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

// A file's bytes, in a buffer not filled with zeros first: the read overwrites them at once.
// They follow the room the store's reader writes into, which then parses them in place.
struct FileBytes {
    PageBuffer buffer;
    std::size_t size = 0;

    char* text() const { return buffer.data() + kUncheckedWriteRoom; }
    std::size_t room() const { return buffer.size() - kUncheckedWriteRoom - size; }
    std::string_view view() const { return {text(), size}; }
};

// Reads only a regular file, and never blocks on opening it: a FIFO or a device would hang
// the open, and with it the exit save. Nothing when the file is missing; fails when it is
// unusable.
Result<std::optional<FileBytes>> readRegularFile(const fs::path& file, std::size_t maxBytes) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT) return {std::nullopt};
        return Failure{errnoText()};
    }
    if (!S_ISREG(info.st_mode)) return Failure{describeType(info.st_mode)};
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return {std::nullopt};
        return Failure{errnoText()};
    }
    // The path may have been swapped between stat and open.
    if (::fstat(fd.get(), &info) != 0) return Failure{errnoText()};
    if (!S_ISREG(info.st_mode)) return Failure{describeType(info.st_mode)};
    const auto tooLarge = [&] {
        return Failure{"is larger than the " + std::to_string(maxBytes) + " bytes a store may hold"};
    };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return tooLarge();

    // One byte of room past the size seen tells a file that grew meanwhile.
    FileBytes content{.buffer = PageBuffer(kUncheckedWriteRoom + static_cast<std::size_t>(info.st_size) + 1),
                      .size = 0};
    for (;;) {
        if (content.room() == 0) {
            PageBuffer grown(kUncheckedWriteRoom + content.size + 1 + content.size / 8);
            std::memcpy(grown.data() + kUncheckedWriteRoom, content.text(), content.size);
            content.buffer = std::move(grown);
        }
        const ssize_t n = ::read(fd.get(), content.text() + content.size, content.room());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure{errnoText()};
        }
        content.size += static_cast<std::size_t>(n);
        if (content.size > maxBytes) return tooLarge();
    }
    return {std::move(content)};
}

// `now` as strftime's `format` makes it, in UTC or in the local time zone.
std::string timeText(std::chrono::system_clock::time_point now, const char* format, bool local) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    if (local)
        localtime_r(&seconds, &parts);
    else
        gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::string utcStamp(std::chrono::system_clock::time_point now) { return timeText(now, "%Y%m%dT%H%M%SZ", false); }

}  // namespace

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // The file system cannot refuse to replace; check first, accepting the tiny race.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

fs::path setAsideUnusable(const fs::path& file, std::chrono::system_clock::time_point now, const std::string& reason) {
    const std::string base = file.string() + ".corrupt-" + utcStamp(now);
    // Two bad opens within one second must not overwrite the first copy.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(file, aside)) return aside;
        if (errno != EEXIST) {
            throw std::runtime_error("store file " + file.string() + " is unusable (" + reason +
                                     ") and cannot be moved aside: " + errnoText());
        }
    }
    throw std::runtime_error("store file " + file.string() + " is unusable (" + reason +
                             ") and every name to move it aside is taken");
}

namespace {

constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * kHashPrime;
    return hash ^ (hash >> 29);
}

}  // namespace

// FNV-style, eight bytes per step, in independent lanes so that the multiplications overlap
// and hashing keeps up with the writes. Only our own saves must be told from other content.
void ContentHash::addBlock(const char* block) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        std::uint64_t word = 0;
        std::memcpy(&word, block + lane * 8, 8);
        lanes_[lane] = mixWord(lanes_[lane], word);
    }
}

void ContentHash::add(std::string_view piece) {
    length_ += piece.size();
    if (pendingBytes_ > 0) {
        const std::size_t taken = std::min(piece.size(), kBlockBytes - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, piece.data(), taken);
        pendingBytes_ += taken;
        piece.remove_prefix(taken);
        if (pendingBytes_ < kBlockBytes) return;
        addBlock(pending_.data());
        pendingBytes_ = 0;
    }
    for (; piece.size() >= kBlockBytes; piece.remove_prefix(kBlockBytes)) addBlock(piece.data());
    if (!piece.empty()) std::memcpy(pending_.data(), piece.data(), piece.size());
    pendingBytes_ = piece.size();
}

std::uint64_t ContentHash::value() const {
    std::uint64_t hash = length_;
    for (const std::uint64_t lane : lanes_) hash = mixWord(hash, lane);
    for (std::size_t i = 0; i < pendingBytes_; ++i) hash = mixWord(hash, static_cast<unsigned char>(pending_[i]));
    return hash;
}

FileStamp stampFile(const fs::path& file, std::uint64_t hash) {
    struct stat info {};
    if (::stat(saveTarget(file).c_str(), &info) != 0) return {.size = 0, .modifiedNs = 0, .hash = hash};
    return {.size = static_cast<std::uint64_t>(info.st_size),
            .modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            .hash = hash};
}

bool stillHolds(const fs::path& file, FileStamp& stamp, std::size_t maxBytes) {
    const FileStamp now = stampFile(file, stamp.hash);
    if (now.size == stamp.size && now.modifiedNs == stamp.modifiedNs) return true;
    const fs::path target = saveTarget(file);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return false;
    const auto read = readRegularFile(target, maxBytes);
    if (!read || !*read) return false;
    ContentHash hash;
    hash.add((*read)->view());
    if (hash.value() != stamp.hash || (*read)->size != stamp.size) return false;
    stamp.modifiedNs = now.modifiedNs;  // touched, not changed
    return true;
}

void writeStoreFile(const StoreMembers& members, const ByteSink& write) {
    if (members.empty()) return write("{}");
    PrettyWriter out(write);
    out.append("{");
    bool first = true;
    for (const auto& [name, value] : members) {
        out.append(first ? "\n  " : ",\n  ");
        first = false;
        out.append(quotedName(name));
        out.append(": ");
        out.value(value->text, 1);
    }
    out.append("\n}");
    out.finish();
}

std::size_t storeFileBytes(const StoreMembers& members) {
    if (members.empty()) return 2;
    std::size_t bytes = 1 + 2;  // the braces, the last one on a line of its own
    for (const auto& [name, value] : members) bytes += 4 + quotedName(name).size() + 2 + value->fileBytes;
    return bytes - 1;  // no comma after the last member
}

std::string serializeStore(const StoreMembers& members) {
    std::string text;
    text.reserve(storeFileBytes(members));
    writeStoreFile(members, [&](std::string_view piece) { text.append(piece); });
    return text;
}

fs::path saveTarget(const fs::path& file) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit
    fs::path at = file;
    for (int link = 0; link < kMaxLinks; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return at;
        // A dangling link is followed too: the first save creates the file it names.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return file;
}

void replaceFileAtomically(const fs::path& file, std::string_view content, SaveFileSystem& system) {
    replaceFileAtomically(
        file, [content](const ByteSink& write) { write(content); }, system);
}

void replaceFileAtomically(const fs::path& file, const std::function<void(const ByteSink&)>& content,
                           SaveFileSystem& system) {
    const fs::path target = saveTarget(file);
    const fs::path directory = target.parent_path();
    createPrivateDirectories(directory);

    std::string pattern = (directory / temporaryPrefix(target)).string() + std::string(kTemporarySuffixLength, 'X');
    const int fd = system.createTemporary(pattern);
    if (fd < 0) throwErrno("creating a temporary file beside " + target.string());
    TemporaryFile temporary(system, fd, pattern);
    if (system.copyOwnerAndMode(fd, target.string()) != 0)
        throwErrno("giving " + temporary.path() + " the owner and mode of " + target.string());

    // Each piece starts on its way to the disk at once, while the next is produced, so the
    // flush below waits only for the last of them.
    off_t written = 0;
    content([&](std::string_view piece) {
        writeAll(system, fd, piece, temporary.path());
        system.startWriteback(fd, written, static_cast<off_t>(piece.size()));
        written += static_cast<off_t>(piece.size());
    });
    if (system.flushFile(fd) != 0) throwErrno("flushing " + temporary.path());
    if (temporary.closeNow() != 0) throwErrno("closing " + temporary.path());
    if (system.rename(temporary.path(), target.string()) != 0)
        throwErrno("renaming " + temporary.path() + " to " + target.string());
    temporary.release();

    // Without this the rename itself may not survive a power cut.
    if (system.flushDirectory(directory.string()) != 0) throwErrno("flushing " + directory.string());
}

std::string localDay(std::chrono::system_clock::time_point now) { return timeText(now, "%Y-%m-%d", true); }

namespace {

constexpr std::string_view kBackupSuffix = ".bak";

struct Backup {
    std::string name;
    std::string day;      // YYYY-MM-DD
    bool second = false;  // the day's second copy, kept when the clock was set back
};

bool hasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? !ascii::isDigit(text[i]) : text[i] != shape[i]) return false;
    }
    return true;
}

// This machine's backups of the store named `storeName`: "<name>.YYYY-MM-DD.<machine>.bak",
// the day's second copy "<name>.YYYY-MM-DDTHHMMSS.<machine>.bak", and "<name>.YYYY-MM-DD.bak"
// from hosts that did not name the machine. Another machine's are left to it.
std::optional<Backup> ownBackup(std::string_view name, std::string_view storeName) {
    constexpr std::string_view kDay = "0000-00-00";
    constexpr std::string_view kTime = "T000000";
    if (!name.starts_with(storeName) || !name.substr(storeName.size()).starts_with(".") ||
        !name.ends_with(kBackupSuffix))
        return std::nullopt;
    std::string_view rest = name.substr(storeName.size() + 1);
    rest.remove_suffix(kBackupSuffix.size());
    Backup backup{.name = std::string(name), .day = std::string(rest.substr(0, kDay.size()))};
    if (!hasShape(backup.day, kDay)) return std::nullopt;
    rest.remove_prefix(kDay.size());
    if (hasShape(rest.substr(0, kTime.size()), kTime)) {
        backup.second = true;
        rest.remove_prefix(kTime.size());
    }
    if (rest.empty() && !backup.second) return backup;
    if (rest == "." + machineName()) return backup;
    return std::nullopt;
}

void copyFileAtomically(const fs::path& from, const fs::path& to) {
    const auto read = readRegularFile(from, kMaxStoreFileBytes);
    if (!read) throw std::runtime_error("reading " + from.string() + ": " + read.error());
    if (!*read) throw std::runtime_error("reading " + from.string() + ": it is gone");
    replaceFileAtomically(to, (*read)->view());
}

}  // namespace

fs::path backupFile(const fs::path& file, std::string_view day) {
    const fs::path target = saveTarget(file);
    return target.parent_path() /
           (target.filename().string() + "." + std::string(day) + "." + machineName() + std::string(kBackupSuffix));
}

bool keepDailyBackup(const fs::path& file, std::chrono::system_clock::time_point now, std::size_t keep) {
    const fs::path target = saveTarget(file);
    const fs::path directory = target.parent_path();
    const std::string storeName = target.filename().string();
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return false;

    std::vector<Backup> backups;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (auto backup = ownBackup(it->path().filename().string(), storeName)) backups.push_back(std::move(*backup));
    }
    const std::string today = localDay(now);
    const auto any = [&](auto&& test) { return std::ranges::any_of(backups, test); };
    fs::path backup = backupFile(file, today);
    if (any([&](const Backup& b) { return b.day == today; })) {
        // A backup named after a later day means the clock has gone back since (or was ahead
        // then): the file holds what that later run wrote, which today's copy does not. One
        // second copy a day keeps it.
        const bool clockWentBack = any([&](const Backup& b) { return b.day > today; });
        if (!clockWentBack || any([&](const Backup& b) { return b.day == today && b.second; })) return false;
        backup = directory / (storeName + "." + today + timeText(now, "T%H%M%S", true) + "." + machineName() +
                              std::string(kBackupSuffix));
    }
    // Saves replace the file by renaming a new one over it, so a second name for today's file
    // keeps its content for good, at no cost. Where links are not supported, copy.
    if (::link(target.c_str(), backup.c_str()) != 0) {
        if (errno == EEXIST) return false;
        copyFileAtomically(target, backup);
    }

    // Only days up to today count: a copy dated later, from a clock that was wrong, must not
    // push out a real day. What is left of it stays until its day comes.
    std::vector<std::string> days;
    for (const Backup& b : backups)
        if (b.day <= today) days.push_back(b.day);
    days.push_back(today);
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.size() <= keep) return true;
    const std::string& oldestKept = days[days.size() - keep];
    for (const Backup& b : backups)
        if (b.day < oldestKept) fs::remove(directory / b.name, error);
    return true;
}

Result<std::optional<StoreVersion>> readStoreVersion(const fs::path& file, std::size_t maxBytes) {
    const auto read = readRegularFile(file, maxBytes);
    if (!read) return Failure{read.error()};
    if (!*read) return {std::nullopt};
    // The reader writes over the bytes it reads, so they are hashed first.
    ContentHash hash;
    hash.add((*read)->view());
    StoreVersion version{.members = {}, .stamp = stampFile(file, hash.value())};
    version.stamp.size = (*read)->size;
    std::string parseError;
    const bool parsed = canonicalObjectMembers(
        (*read)->buffer.data(), (*read)->size, kMaxJsonDepth,
        [&](std::string name, CanonicalValue value) {
            version.members.emplace(std::move(name), std::make_shared<const CanonicalValue>(std::move(value)));
        },
        parseError);
    if (!parsed) return Failure{parseError};
    // Whatever opens must also save: a file in another layout may grow past the limit when
    // written in ours.
    if (storeFileBytes(version.members) > maxBytes)
        return Failure{"would be larger than the " + std::to_string(maxBytes) + " bytes a store may hold"};
    return {std::move(version)};
}

LoadedStore loadStoreFile(const fs::path& file, std::chrono::system_clock::time_point now, std::size_t maxBytes) {
    removeLeftoverTemporaries(saveTarget(file));
    auto read = readStoreVersion(file, maxBytes);
    if (!read) {
        LoadedStore empty;
        empty.setAsideAs = setAsideUnusable(file, now, read.error());
        empty.problem = read.error();
        return empty;
    }
    if (!*read) return {};
    return {.members = std::move((*read)->members), .stamp = (*read)->stamp, .setAsideAs = std::nullopt, .problem = {}};
}

}  // namespace ritmora
