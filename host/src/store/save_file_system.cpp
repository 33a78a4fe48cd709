#include "store/save_file_system.h"

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkostemp is POSIX, not in <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/private_directories.h"

namespace ritmora {
namespace {

class PosixFileSystem final : public SaveFileSystem {
public:
    int createTemporary(std::string& pattern) override { return ::mkostemp(pattern.data(), O_CLOEXEC); }

    int copyOwnerAndMode(int fd, const std::string& replaced) override {
        struct stat existing {};
        if (::stat(replaced.c_str(), &existing) != 0) return errno == ENOENT ? 0 : -1;
        struct stat created {};
        if (::fstat(fd, &created) != 0) return -1;
        // Only root or the owner of both may hand a file over; others keep it their own.
        if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
            ::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            return -1;
        // After the owner: a change of owner may clear set-id bits.
        return ::fchmod(fd, existing.st_mode & 07777);
    }

    ssize_t write(int fd, std::string_view bytes) override { return ::write(fd, bytes.data(), bytes.size()); }

    void startWriteback(int fd, off_t offset, off_t length) override {
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    }

    int flushFile(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const std::string& from, const std::string& to) override { return ::rename(from.c_str(), to.c_str()); }

    int flushDirectory(const std::string& directory) override { return ritmora::flushDirectory(directory); }

    int remove(const std::string& file) override { return ::unlink(file.c_str()); }
};

}  // namespace

SaveFileSystem& systemFileSystem() {
    static PosixFileSystem system;
    return system;
}

}  // namespace ritmora
