/*
 * Checks that InstanceLock grants a data directory to one holder at a time, creates the directory
 * with private permissions, and does not mistake an unusable path for a rival. The tests work
 * below a temporary root that the fixture removes before and after each of them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "startup/instance_lock.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart; the removal clears what an
    // earlier process with the same id may have left.
    InstanceLockTest() : root(fs::temp_directory_path() / ("instance-lock-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
    }
    ~InstanceLockTest() override { fs::remove_all(root); }

    const fs::path root;
};

TEST_F(InstanceLockTest, OneHolderPerDirectoryUntilItEnds) {
    const fs::path data = root / "share" / "app.ritmora.tracker";
    {
        const InstanceLock first(data);
        EXPECT_FALSE(first.heldByAnother());
        // flock belongs to the open file, so a second open in this process stands for a
        // second process.
        const InstanceLock second(data);
        EXPECT_TRUE(second.heldByAnother());
        // The lock belongs to the directory, so another one is free while first still holds data.
        const InstanceLock elsewhere(root / "other");
        EXPECT_FALSE(elsewhere.heldByAnother());
    }
    const InstanceLock after(data);
    EXPECT_FALSE(after.heldByAnother());
}

TEST_F(InstanceLockTest, CreatesTheDataDirectoryPrivate) {
    const fs::path data = root / "share" / "app.ritmora.tracker";
    const InstanceLock lock(data);
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST_F(InstanceLockTest, AnUnusableDirectoryIsNotTakenForAnotherHolder) {
    fs::create_directories(root);
    const fs::path file = root / "a-file";
    { std::ofstream(file) << "x"; }
    // A regular file stands where the parent directory should be, so nothing can be created below
    // it. Failing to lock must still not read as another instance running.
    const InstanceLock lock(file / "app.ritmora.tracker");
    EXPECT_FALSE(lock.heldByAnother());
}

}  // namespace
}  // namespace ritmora
