#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "store/save_file_system.h"
#include "store/store_file.h"
#include "test_files.h"

namespace ritmora {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;

// The system's calls, each step written down and the one named `failing` refused with EIO.
class FailingFileSystem final : public SaveFileSystem {
public:
    explicit FailingFileSystem(std::string failing) : failing_(std::move(failing)) {}

    int createTemporary(std::string& pattern) override {
        return step("create") ? system_.createTemporary(pattern) : -1;
    }
    int copyOwnerAndMode(int fd, const std::string& replaced) override {
        return step("owner") ? system_.copyOwnerAndMode(fd, replaced) : -1;
    }
    ssize_t write(int fd, std::string_view bytes) override { return step("write") ? system_.write(fd, bytes) : -1; }
    void startWriteback(int fd, off_t offset, off_t length) override { system_.startWriteback(fd, offset, length); }
    int flushFile(int fd) override { return step("flush") ? system_.flushFile(fd) : -1; }
    int close(int fd) override {
        // A close that reports an error has still closed the descriptor.
        const int closed = system_.close(fd);
        return step("close") ? closed : -1;
    }
    int rename(const std::string& from, const std::string& to) override {
        return step("rename") ? system_.rename(from, to) : -1;
    }
    int flushDirectory(const std::string& directory) override {
        return step("flush directory") ? system_.flushDirectory(directory) : -1;
    }
    int remove(const std::string& file) override {
        steps.emplace_back("remove");
        return system_.remove(file);
    }

    std::vector<std::string> steps;

private:
    // False, with errno set, when this is the step to fail.
    bool step(const std::string& name) {
        steps.push_back(name);
        if (name != failing_) return true;
        errno = EIO;
        return false;
    }

    SaveFileSystem& system_ = systemFileSystem();
    std::string failing_;
};

class SaveOrder : public ::testing::Test {
protected:
    SaveOrder() {
        std::string pattern = (fs::temp_directory_path() / "ritmora-save-XXXXXX").string();
        directory = ::mkdtemp(pattern.data());
        std::ofstream(file(), std::ios::binary) << "old";
    }
    ~SaveOrder() override { fs::remove_all(directory); }

    fs::path file() const { return directory / "store.bin"; }

    fs::path directory;
};

TEST_F(SaveOrder, StopsAtEachFailingStepAndLeavesTheOldFileOrTheNewOne) {
    struct Case {
        const char* failing;
        std::vector<std::string> steps;
        const char* content;  // what the file holds afterwards
    };
    const Case cases[] = {
        {"", {"create", "owner", "write", "flush", "close", "rename", "flush directory"}, "new"},
        {"create", {"create"}, "old"},
        {"owner", {"create", "owner", "close", "remove"}, "old"},
        {"write", {"create", "owner", "write", "close", "remove"}, "old"},
        {"flush", {"create", "owner", "write", "flush", "close", "remove"}, "old"},
        {"close", {"create", "owner", "write", "flush", "close", "remove"}, "old"},
        {"rename", {"create", "owner", "write", "flush", "close", "rename", "remove"}, "old"},
        // The new file is in place, but the rename may not survive a power cut: that is a failure.
        {"flush directory", {"create", "owner", "write", "flush", "close", "rename", "flush directory"}, "new"},
    };
    for (const auto& c : cases) {
        std::ofstream(file(), std::ios::binary) << "old";
        FailingFileSystem system(c.failing);
        if (*c.failing)
            EXPECT_THROW(replaceFileAtomically(file(), "new", system), std::system_error) << c.failing;
        else
            EXPECT_NO_THROW(replaceFileAtomically(file(), "new", system));
        EXPECT_EQ(system.steps, c.steps) << c.failing;
        EXPECT_EQ(readFile(file()), c.content) << c.failing;
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{"store.bin"}) << c.failing << ": a temporary is left";
    }
}

// The calls a process makes, read by a tracer: what the seam promises, on the real system.
struct SystemCall {
    long number;
    unsigned long long arguments[6];
    long long result;
};

// Runs `work` in a child process traced with ptrace and answers its system calls, or nothing
// where this system does not let a process trace its child.
std::optional<std::vector<SystemCall>> traceChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
        ::raise(SIGSTOP);
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        if (child > 0) ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    std::vector<SystemCall> calls;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) break;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            SystemCall call{.number = static_cast<long>(info.entry.nr), .arguments = {}, .result = 0};
            std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.arguments);
            calls.push_back(call);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !calls.empty()) {
            calls.back().result = info.exit.rval;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return calls;
}

TEST_F(SaveOrder, TheSystemSeesWriteFlushRenameAndFlushOfTheFolderInThatOrder) {
    const auto calls = traceChild([&] { replaceFileAtomically(file(), "new content"); });
    if (!calls) GTEST_SKIP() << "this system does not let a test trace its child process";

    // What each descriptor is, as the calls open and close them.
    std::map<long long, std::string> descriptors;
    std::vector<std::string> seen;
    const auto note = [&](const std::string& what) {
        if (seen.empty() || seen.back() != what) seen.push_back(what);
    };
    for (const SystemCall& call : *calls) {
        const auto fd = static_cast<long long>(call.arguments[0]);
        const auto role = descriptors.contains(fd) ? descriptors[fd] : "";
        switch (call.number) {
            case SYS_openat: {
                const auto flags = static_cast<int>(call.arguments[2]);
                if (call.result < 0) break;
                if ((flags & O_CREAT) && (flags & O_EXCL))
                    descriptors[call.result] = "temporary";
                else if (flags & O_DIRECTORY)
                    descriptors[call.result] = "folder";
                else
                    descriptors.erase(call.result);
                break;
            }
            case SYS_close:
                descriptors.erase(fd);
                break;
            case SYS_write:
            case SYS_pwrite64:
                if (role == "temporary") note("write");
                break;
            case SYS_fsync:
            case SYS_fdatasync:
                if (!role.empty()) note("fsync " + role);
                break;
            case SYS_rename:
            case SYS_renameat:
            case SYS_renameat2:
                note("rename");
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"write", "fsync temporary", "rename", "fsync folder"}));
    EXPECT_EQ(readFile(file()), "new content");
}

}  // namespace
}  // namespace ritmora
