#include "store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "bridge/json_text.h"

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
    // close() reports delayed write errors on some file systems, so saves check it.
    int closeNow() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void writeAll(int fd, std::string_view content, const std::string& name) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("writing " + name);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Removes the temporary file unless the rename has consumed it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

std::optional<std::string> readWholeFile(const fs::path& file, int& error) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return content;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string utcStamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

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

fs::path moveAside(const fs::path& file, std::chrono::system_clock::time_point now, const std::string& reason) {
    const std::string base = file.string() + ".corrupt-" + utcStamp(now);
    // Two bad opens within one second must not overwrite the first copy.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(file, aside)) return aside;
        if (errno != EEXIST) {
            throw std::runtime_error("store file " + file.string() + " is unusable (" + reason +
                                     ") and cannot be moved aside: " + std::generic_category().message(errno));
        }
    }
    throw std::runtime_error("store file " + file.string() + " is unusable (" + reason +
                             ") and every name to move it aside is taken");
}

}  // namespace

std::string serializeStore(const nlohmann::json& cache) {
    return cache.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void replaceFileAtomically(const fs::path& file, std::string_view content) {
    const fs::path directory = file.parent_path();
    fs::create_directories(directory);

    std::string pattern = file.string() + ".tmp-XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) throwErrno("creating a temporary file beside " + file.string());
    TemporaryFile temporary(pattern);

    writeAll(fd.get(), content, temporary.path());
    if (::fsync(fd.get()) != 0) throwErrno("flushing " + temporary.path());
    if (fd.closeNow() != 0) throwErrno("closing " + temporary.path());
    if (::rename(temporary.path().c_str(), file.c_str()) != 0)
        throwErrno("renaming " + temporary.path() + " to " + file.string());
    temporary.release();

    // Without this the rename itself may not survive a power cut.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) throwErrno("opening " + directory.string());
    if (::fsync(dir.get()) != 0) throwErrno("flushing " + directory.string());
}

LoadedStore loadStoreFile(const fs::path& file, std::chrono::system_clock::time_point now) {
    const auto unusable = [&](std::string problem) {
        LoadedStore empty;
        empty.setAsideAs = moveAside(file, now, problem);
        empty.problem = std::move(problem);
        return empty;
    };
    int error = 0;
    const auto content = readWholeFile(file, error);
    if (!content) {
        if (error == ENOENT) return {};
        return unusable(std::generic_category().message(error));
    }
    std::string parseError;
    auto parsed = parseUntrustedJson(*content, parseError);
    if (!parsed) return unusable(parseError);
    if (!parsed->is_object()) return unusable(std::string("holds ") + parsed->type_name() + ", not an object");
    return {.members = std::move(*parsed), .setAsideAs = std::nullopt, .problem = {}};
}

}  // namespace ritmora
