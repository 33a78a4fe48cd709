// Kills the crash helper with SIGKILL at random moments while it changes and saves its store,
// and checks after each kill that the file parses and holds a whole collection no older than
// the last save the helper saw finish. Prints the counts; fails when a file was torn or a save
// lost.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "crash_collection.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the helper reported in one cycle, with -1 for a number it has not given yet. lastSet can be
// ahead of lastSaved when the kill falls between the two.
struct Said {
    int start = -1;
    int lastSet = -1;
    int lastSaved = -1;
    bool aside = false;
};

// Reads the helper's lines as they come; answers false once the pipe is closed.
class HelperOutput {
public:
    explicit HelperOutput(int fd) : fd_(fd) {}

    // Reads at most one chunk, waiting up to the limit for it. A timeout or a failed poll also
    // answers true, so true does not mean that something was read.
    bool readFor(std::chrono::milliseconds limit) {
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return true;
        char buffer[4096];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
        // A chunk can end in the middle of a line, and the rest stays in pending_ until its
        // newline comes: "set 1" followed by "2\n" is taken once, as "set 12".
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
            take(pending_.substr(0, end));
        return true;
    }
    const Said& said() const { return said_; }

private:
    // The number is read from just behind the prefix, so "saved 12" is read from index 6. Lines of
    // another form are ignored.
    void take(const std::string& line) {
        const auto number = [&](std::size_t from) { return std::atoi(line.c_str() + from); };
        if (line.starts_with("start "))
            said_.start = number(6);
        else if (line.starts_with("set "))
            said_.lastSet = number(4);
        else if (line.starts_with("saved "))
            said_.lastSaved = number(6);
        else if (line == "aside")
            said_.aside = true;
    }

    int fd_;
    std::string pending_;
    Said said_;
};

// torn counts each cycle that ended in a problem, a missing file or an unexpected start included.
// lost counts whole files older than a save reported as finished.
struct Counts {
    int cycles = 0;
    int torn = 0;
    int lost = 0;
    int killedDuringWrite = 0;
};

// Code 2 means the run could not be carried out, which sets it apart from the 1 that main returns
// for torn files or lost saves.
int fail(const std::string& what) {
    std::fprintf(stderr, "store_crash_cycles: %s\n", what.c_str());
    return 2;
}

int run(int argc, char** argv) {
    std::string helper;
    int cycles = 100;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--helper") helper = argv[i + 1];
        if (flag == "--cycles") cycles = std::atoi(argv[i + 1]);
        if (flag == "--seed") seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    if (helper.empty() || cycles <= 0) return fail("usage: store_crash_cycles --helper PATH [--cycles N] [--seed S]");

    std::string pattern = (fs::temp_directory_path() / "ritmora-crash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return fail("cannot create a temporary directory");
    const fs::path dataDir = fs::path(pattern) / "data";
    const fs::path file = dataDir / "store.bin";

    std::mt19937 random(seed);
    // Saves of this collection take a few milliseconds, so kills spread over this span land
    // before, during and after them.
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 30000);
    Counts counts;
    int held = 0;  // the change the file holds

    for (; counts.cycles < cycles; ++counts.cycles) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return fail("pipe failed");
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::execl(helper.c_str(), helper.c_str(), dataDir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        HelperOutput said(output[0]);
        for (auto end = std::chrono::steady_clock::now() + 10s;
             said.said().start < 0 && std::chrono::steady_clock::now() < end;) {
            if (!said.readFor(100ms)) break;
        }
        if (said.said().start < 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return fail("the helper did not start (cycle " + std::to_string(counts.cycles) + ")");
        }
        for (auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(killAfterMicroseconds(random));
             std::chrono::steady_clock::now() < end;) {
            said.readFor(1ms);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        while (said.readFor(1000ms)) {
        }
        ::close(output[0]);
        const Said& s = said.said();

        std::error_code noDirectory;
        for (const auto& entry : fs::directory_iterator(dataDir, noDirectory)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("store.bin.") && name.find(".tmp-") != std::string::npos) {
                ++counts.killedDuringWrite;
                break;
            }
        }

        const auto problem = [&]() -> std::string {
            if (s.aside) return "the helper found the file unusable";
            if (s.start != held) return "the helper read change " + std::to_string(s.start);
            if (!fs::exists(file)) return held == 0 && s.lastSaved < 0 ? "" : "the file is gone";
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) return "the file does not parse";
            const int change = ritmora::reliability::changeOf(parsed.value("habits", nlohmann::json()));
            if (change < 0 || parsed["habits"] != ritmora::reliability::collectionAfter(change))
                return "the file holds no whole collection";
            if (change > std::max(s.lastSet, held)) return "the file holds a change never made";
            held = change;
            return "";
        }();
        if (problem.empty()) {
            if (held < s.lastSaved) {
                ++counts.lost;
                std::fprintf(stderr, "cycle %d: holds change %d, %d was saved\n", counts.cycles, held, s.lastSaved);
            }
            continue;
        }
        ++counts.torn;
        std::fprintf(stderr, "cycle %d: %s\n", counts.cycles, problem.c_str());
        // Start over from an empty directory so that one fault is counted once.
        fs::remove_all(dataDir);
        held = 0;
    }
    fs::remove_all(pattern);
    std::printf("cycles: %d, torn files: %d, lost saves: %d, killed while a save was writing: %d (seed %u)\n",
                counts.cycles, counts.torn, counts.lost, counts.killedDuringWrite, seed);
    return counts.torn == 0 && counts.lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_crash_cycles: %s\n", error.what());
        return 1;
    }
}
