/*
 * Takes a non-blocking exclusive lock on a file in the data directory and keeps its descriptor
 * open, as the lock lasts only that long. Failures are logged, not thrown.
 */
#include "startup/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "util/log.h"

namespace ritmora {

namespace fs = std::filesystem;

InstanceLock::InstanceLock(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory.parent_path(), error);
    // Mode 0700 applies only to a directory made here; an existing one keeps its permissions.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        logError("cannot create " + directory.string() + ": " + std::strerror(errno));
        return;
    }
    const fs::path file = directory / "instance.lock";
    // Close-on-exec, or a browser we launch would keep the lock after we end.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        logError("cannot open " + file.string() + ": " + std::strerror(errno));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Only EWOULDBLOCK means another holder; other errors leave the flag false, so the caller is
    // not told that a host is running.
    heldByAnother_ = errno == EWOULDBLOCK;
    if (!heldByAnother_) logError("cannot lock " + file.string() + ": " + std::strerror(errno));
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace ritmora
