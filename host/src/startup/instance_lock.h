#pragma once

#include <filesystem>

namespace ritmora {

// An exclusive lock on a file in the application's data directory, held for the life of the
// process, so that two hosts never share one store even where the desktop cannot tell that
// one runs already (no session bus, or another one).
class InstanceLock {
public:
    // Creates the directory (private to the user) and the lock file when missing. A directory
    // that cannot be locked is logged and left unlocked: the store reports its own failures.
    explicit InstanceLock(const std::filesystem::path& directory);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another process holds the lock, and with it the store.
    bool heldByAnother() const { return heldByAnother_; }

private:
    int fd_ = -1;
    bool heldByAnother_ = false;
};

}  // namespace ritmora
