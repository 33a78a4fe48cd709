#pragma once

#include <filesystem>
#include <mutex>

namespace ritmora {

// An exclusive lock on a file in the application's data directory, held for the life of the
// process, so that two hosts never share one store even where the desktop cannot tell that
// one runs already (no session bus, or another one).
//
// The file is "instance.<machine>.lock": in a data folder that a sync engine shares, each
// machine locks a file of its own (a lock is only ever seen on its own machine anyway).
class InstanceLock {
public:
    enum class Holder {
        thisProcess,
        anotherWithItsWindow,  // another host runs, or an older one that said no more
        anotherSaving,         // another host has closed its window and is still saving
    };

    // Creates the directory and any missing folder above it private to the user, and the lock
    // file when missing; where the file cannot be opened for writing (a read-only folder), it
    // is locked read-only. Throws StartupError when no lock can be had at all, since a host
    // without one could run beside another on the same store.
    explicit InstanceLock(const std::filesystem::path& directory);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Holder holder() const { return holder_; }

    // Before each save: where the data folder or the lock file has been deleted (and may have
    // come back), locks the file in its place again, so that a second host still sees this
    // one. Throws std::runtime_error when it cannot, or another host has taken it meanwhile:
    // then the store is no longer this host's to write.
    void keepHeld();

    // The window has closed and only the exit save is left: a second launch is told so.
    void windowClosed();

private:
    const std::filesystem::path directory_;
    const std::filesystem::path file_;
    std::mutex mutex_;
    int fd_ = -1;
    int olderFd_ = -1;  // "instance.lock" of hosts that did not name the machine
    bool windowOpen_ = true;
    Holder holder_ = Holder::thisProcess;
};

}  // namespace ritmora
