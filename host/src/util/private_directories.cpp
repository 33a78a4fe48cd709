#include "util/private_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace ritmora {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

int flushDirectory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flushed = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

void createPrivateDirectories(const fs::path& directory) {
    std::vector<fs::path> missing;
    for (fs::path at = directory; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                errno = ENOTDIR;
                throwErrno("creating " + directory.string());
            }
            break;
        }
        if (errno != ENOENT) throwErrno("inspecting " + at.string());
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    std::reverse(missing.begin(), missing.end());
    for (const fs::path& created : missing) {
        if (::mkdir(created.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("creating " + created.string());
        if (flushDirectory(created.parent_path()) != 0) throwErrno("flushing " + created.parent_path().string());
    }
}

}  // namespace ritmora
