#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace ritmora {

// The file system calls of a save, in the order a save makes them: the one place where
// another platform's full flush and rename would go, and where tests fail each step. Each
// answers as its POSIX call does: -1 with errno set on failure.
class SaveFileSystem {
public:
    virtual ~SaveFileSystem() = default;

    // Creates and opens a new file, private to the user, from `pattern`, whose six trailing X
    // it replaces; answers the descriptor.
    virtual int createTemporary(std::string& pattern) = 0;
    // Gives the new file the mode and, where the process may, the owner of `replaced`: a save
    // must not change who may read the user's file. Nothing to do when `replaced` is missing.
    virtual int copyOwnerAndMode(int fd, const std::string& replaced) = 0;
    virtual ssize_t write(int fd, std::string_view bytes) = 0;
    // Starts written bytes on their way to the disk, so the flush waits for less; best effort.
    virtual void startWriteback(int fd, off_t offset, off_t length) = 0;
    virtual int flushFile(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int flushDirectory(const std::string& directory) = 0;
    virtual int remove(const std::string& file) = 0;
};

// The calls of this system.
SaveFileSystem& systemFileSystem();

}  // namespace ritmora
