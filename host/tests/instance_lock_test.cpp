#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "startup/instance_lock.h"
#include "startup/startup_failure.h"
#include "test_files.h"
#include "util/machine_name.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;
using Holder = InstanceLock::Holder;
using testing::Immutable;

mode_t modeOf(const fs::path& entry) {
    struct stat info {};
    return ::stat(entry.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLockTest() {
        std::string pattern = (fs::temp_directory_path() / "instance-lock-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        data = root / "share" / "app.ritmora.tracker";
    }
    ~InstanceLockTest() override { fs::remove_all(root); }

    fs::path lockFile() const { return data / ("instance." + machineName() + ".lock"); }

    fs::path root, data;
};

TEST_F(InstanceLockTest, OneHolderPerDirectoryUntilItEnds) {
    {
        const InstanceLock first(data);
        EXPECT_EQ(first.holder(), Holder::thisProcess);
        // flock belongs to the open file, so a second open in this process stands for a
        // second process.
        const InstanceLock second(data);
        EXPECT_EQ(second.holder(), Holder::anotherWithItsWindow);
        const InstanceLock elsewhere(root / "other");
        EXPECT_EQ(elsewhere.holder(), Holder::thisProcess);
    }
    const InstanceLock after(data);
    EXPECT_EQ(after.holder(), Holder::thisProcess);
    EXPECT_TRUE(fs::is_regular_file(lockFile())) << "the lock is this machine's own file";
}

TEST_F(InstanceLockTest, ASecondLaunchTellsAnExitSaveFromARunningWindow) {
    InstanceLock first(data);
    first.windowClosed();
    const InstanceLock second(data);
    EXPECT_EQ(second.holder(), Holder::anotherSaving);
}

TEST_F(InstanceLockTest, AnOlderHostsLockIsHeldAndSeen) {
    fs::create_directories(data);
    std::ofstream(data / "instance.lock").close();
    {
        const InstanceLock lock(data);
        ASSERT_EQ(lock.holder(), Holder::thisProcess);
        const int older = ::open((data / "instance.lock").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(older, LOCK_EX | LOCK_NB), 0) << "an older host would start beside this one";
        ::close(older);
    }
    const int older = ::open((data / "instance.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(older, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(InstanceLock(data).holder(), Holder::anotherWithItsWindow);
    ::close(older);
}

TEST_F(InstanceLockTest, CreatesTheDataDirectoryAndMissingFoldersAbovePrivate) {
    fs::create_directories(root / "home");
    ::chmod((root / "home").c_str(), 0755);
    data = root / "home" / ".local" / "share" / "app.ritmora.tracker";
    const InstanceLock lock(data);
    EXPECT_EQ(modeOf(root / "home" / ".local"), 0700u);
    EXPECT_EQ(modeOf(root / "home" / ".local" / "share"), 0700u);
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(root / "home"), 0755u) << "an existing folder was changed";
}

TEST_F(InstanceLockTest, RefusesToStartWhereNoLockCanBeHad) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a file where the data folder belongs",
         [&] {
             fs::create_directories(data.parent_path());
             std::ofstream(data) << "x";
         }},
        {"a folder where the lock file belongs", [&] { fs::create_directories(lockFile()); }},
        {"a link where the lock file belongs",
         [&] {
             fs::create_directories(data);
             std::ofstream(root / "elsewhere") << "";
             fs::create_symlink(root / "elsewhere", lockFile());
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "share");
        c.make();
        EXPECT_THROW(InstanceLock{data}, StartupError) << c.name;
    }
}

TEST_F(InstanceLockTest, LocksReadOnlyWhereTheFileCannotBeWritten) {
    fs::create_directories(data);
    std::ofstream(lockFile()).close();
    const Immutable readOnly(lockFile());
    if (!readOnly.active()) GTEST_SKIP() << "this file system cannot mark a file immutable";
    const InstanceLock first(data);
    EXPECT_EQ(first.holder(), Holder::thisProcess);
    EXPECT_EQ(InstanceLock(data).holder(), Holder::anotherWithItsWindow) << "a read-only lock still excludes";

    fs::create_directories(root / "frozen");
    const Immutable frozenFolder(root / "frozen");
    EXPECT_THROW(InstanceLock{root / "frozen"}, StartupError) << "no lock file and a folder that takes none";
}

TEST_F(InstanceLockTest, KeepsTheLockWhereTheDataFolderWasDeleted) {
    InstanceLock first(data);
    fs::remove_all(data);
    first.keepHeld();
    EXPECT_EQ(InstanceLock(data).holder(), Holder::anotherWithItsWindow) << "a second host would start beside it";
    first.keepHeld();  // nothing changed since

    // Where a second host came first, this one's saves must stop.
    first.windowClosed();
    fs::remove_all(data);
    const InstanceLock second(data);
    ASSERT_EQ(second.holder(), Holder::thisProcess);
    EXPECT_THROW(first.keepHeld(), std::runtime_error);
}

}  // namespace
}  // namespace ritmora
