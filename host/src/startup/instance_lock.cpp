#include "startup/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "startup/startup_failure.h"
#include "util/machine_name.h"
#include "util/private_directories.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;

// Close-on-exec, or a browser we launch would keep the lock after we end. Never through a
// link: whatever it points to is not ours to lock.
int openLockFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || (errno != EROFS && errno != EACCES && errno != EPERM && errno != EISDIR)) return fd;
    // flock works on a descriptor open for reading only.
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

bool isRegularFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return true;
    errno = EINVAL;
    return false;
}

// The window's mark: a shared lock on the file's first byte while the window is open. Open
// file description locks, unlike flock, can be asked who holds them.
bool markWindowOpen(int fd, bool open) {
    struct flock range {};
    range.l_type = open ? F_RDLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool windowMarked(int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type != F_UNLCK;
}

std::string failure(const fs::path& file) { return "cannot lock " + file.string() + ": " + std::strerror(errno); }

}  // namespace

InstanceLock::InstanceLock(const fs::path& directory)
    : directory_(directory), file_(directory / ("instance." + machineName() + ".lock")) {
    try {
        createPrivateDirectories(directory_);
    } catch (const std::system_error& e) {
        throw StartupError(std::string("cannot lock the data in ") + directory_.string() + ": " + e.what());
    }
    fd_ = openLockFile(file_);
    if (fd_ < 0 || !isRegularFile(fd_)) {
        const std::string reason = failure(file_);
        if (fd_ >= 0) ::close(fd_);
        throw StartupError(reason);
    }
    markWindowOpen(fd_, true);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) throw StartupError(failure(file_));
        holder_ = windowMarked(fd_) ? Holder::anotherWithItsWindow : Holder::anotherSaving;
        return;
    }
    // An older host locks only this name; where it exists, hold it too, so that it sees this one.
    const fs::path older = directory_ / "instance.lock";
    olderFd_ = ::open(older.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (olderFd_ >= 0 && isRegularFile(olderFd_) && ::flock(olderFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        holder_ = Holder::anotherWithItsWindow;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
    if (olderFd_ >= 0) ::close(olderFd_);
}

void InstanceLock::keepHeld() {
    std::lock_guard lock(mutex_);
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::stat(file_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return;
    createPrivateDirectories(directory_);
    const int fd = openLockFile(file_);
    if (fd < 0 || !isRegularFile(fd) || (windowOpen_ && !markWindowOpen(fd, true)) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        const std::string reason = failure(file_);
        if (fd >= 0) ::close(fd);
        if (taken) throw std::runtime_error("another Ritmora has taken the data in " + directory_.string());
        throw std::runtime_error(reason);
    }
    ::close(fd_);
    fd_ = fd;
}

void InstanceLock::windowClosed() {
    std::lock_guard lock(mutex_);
    windowOpen_ = false;
    markWindowOpen(fd_, false);
}

}  // namespace ritmora
