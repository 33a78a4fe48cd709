// Starts a program on the current X display and measures it from outside, the same way for
// any program: milliseconds from fork until a given colour covers enough of the root window,
// then the summed PSS and private memory of every process it started. Prints one JSON object and ends them all.
//
//   paint_watch --colour ffd200 --min-pixels 20000 [--timeout-ms 30000] [--settle-ms 500]
//               [--snapshot first-paint.ppm] -- program [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::uint32_t colour = 0;  // 0xRRGGBB
    long minPixels = 0;
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds settle{500};
    std::string snapshot;        // where to keep the screen as it was at the first paint
    std::vector<char*> command;  // NULL-terminated for execvp
};

Options parseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) throw std::invalid_argument("missing value for " + arg);
        const std::string value = argv[++i];
        if (arg == "--colour")
            options.colour = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        else if (arg == "--min-pixels")
            options.minPixels = std::stol(value);
        else if (arg == "--timeout-ms")
            options.timeout = std::chrono::milliseconds(std::stol(value));
        else if (arg == "--settle-ms")
            options.settle = std::chrono::milliseconds(std::stol(value));
        else if (arg == "--snapshot")
            options.snapshot = value;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty() || options.minPixels <= 0)
        throw std::invalid_argument(
            "usage: paint_watch --colour RRGGBB --min-pixels N [--timeout-ms T] "
            "[--settle-ms S] [--snapshot FILE] -- program [args...]");
    options.command.push_back(nullptr);
    return options;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Places the 8-bit channel `value` where `mask` says, for any 24-bit TrueColor layout.
unsigned long channel(unsigned long mask, std::uint32_t value) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return (static_cast<unsigned long>(value) << shift) & mask;
}

class RootWatch {
public:
    RootWatch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("cannot open the X display named by DISPLAY");
        root_ = DefaultRootWindow(display_.get());
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_.get(), root_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
    }

    long count(std::uint32_t colour) const {
        const auto image = grab();
        const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
        const unsigned long wanted = channel(image->red_mask, colour >> 16 & 0xff) |
                                     channel(image->green_mask, colour >> 8 & 0xff) |
                                     channel(image->blue_mask, colour & 0xff);
        long matches = 0;
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x) matches += (row[x] & mask) == wanted;
        }
        return matches;
    }

    // Binary PPM, so a person can check what counted as the first paint.
    void writePpm(const std::string& path) const {
        const auto image = grab();
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image->width << ' ' << image->height << "\n255\n";
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image.get(), x, y);
                const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                     static_cast<char>(pixel)};
                out.write(rgb, 3);
            }
    }

private:
    std::unique_ptr<XImage, ImageDestroyer> grab() const {
        std::unique_ptr<XImage, ImageDestroyer> image(
            XGetImage(display_.get(), root_, 0, 0, width_, height_, AllPlanes, ZPixmap));
        if (!image) throw std::runtime_error("XGetImage failed");
        if (image->bits_per_pixel != 32) throw std::runtime_error("only 32-bit pixels are supported");
        return image;
    }

    std::unique_ptr<Display, DisplayCloser> display_;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct Memory {
    long pssKib = 0;
    // Pages no other process maps: unlike PSS, not lowered by other WebKit or Chromium users.
    long privateKib = 0;
};

struct ProcessInfo {
    pid_t pid;
    std::string name;
    Memory memory;
};

// Every live process below `ancestor`; as a child subreaper we also adopt daemonised ones.
std::vector<pid_t> descendants(pid_t ancestor) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // The command name may hold spaces and parentheses; the fields resume after the last ')'.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (state == 'Z') continue;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{ancestor};
    while (!pending.empty()) {
        const pid_t next = pending.back();
        pending.pop_back();
        auto [begin, end] = children.equal_range(next);
        for (auto it = begin; it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

Memory memoryOf(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    Memory memory;
    std::string line;
    while (std::getline(rollup, line)) {
        const auto field = line.substr(0, line.find(':') + 1);
        if (field == "Pss:")
            memory.pssKib = std::stol(line.substr(field.size()));
        else if (field == "Private_Clean:" || field == "Private_Dirty:")
            memory.privateKib += std::stol(line.substr(field.size()));
    }
    return memory;
}

std::string commandName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

pid_t launch(std::vector<char*>& command) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;
    // Our stdout carries the result; the program's own output goes to stderr.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(command[0], command.data());
    std::perror(command[0]);
    _exit(127);
}

void reapFinished() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Ends every process the program started, politely first.
void endAll() {
    for (pid_t pid : descendants(getpid())) kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline && !descendants(getpid()).empty()) {
        reapFinished();
        std::this_thread::sleep_for(20ms);
    }
    for (pid_t pid : descendants(getpid())) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

int watch(Options& options) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const RootWatch screen;
    if (screen.count(options.colour) >= options.minPixels) {
        std::printf("{\"error\": \"the colour is on screen before the start\"}\n");
        return 1;
    }

    const auto start = Clock::now();
    const pid_t child = launch(options.command);
    std::chrono::duration<double, std::milli> painted{-1};
    while (Clock::now() - start < options.timeout) {
        if (screen.count(options.colour) >= options.minPixels) {
            painted = Clock::now() - start;
            if (!options.snapshot.empty()) screen.writePpm(options.snapshot);
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        std::this_thread::sleep_for(2ms);
    }
    if (painted.count() < 0) {
        endAll();
        std::printf("{\"error\": \"no paint of the colour before the program ended or timed out\"}\n");
        return 1;
    }

    std::this_thread::sleep_for(options.settle);
    std::vector<ProcessInfo> processes;
    Memory total;
    for (pid_t pid : descendants(getpid())) {
        processes.push_back({pid, commandName(pid), memoryOf(pid)});
        total.pssKib += processes.back().memory.pssKib;
        total.privateKib += processes.back().memory.privateKib;
    }
    endAll();

    std::printf("{\"paint_ms\": %.1f, \"pss_kib\": %ld, \"private_kib\": %ld, \"processes\": [", painted.count(),
                total.pssKib, total.privateKib);
    for (std::size_t i = 0; i < processes.size(); ++i)
        std::printf("%s{\"name\": %s, \"pss_kib\": %ld, \"private_kib\": %ld}", i ? ", " : "",
                    jsonString(processes[i].name).c_str(), processes[i].memory.pssKib, processes[i].memory.privateKib);
    std::printf("]}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options options = parseOptions(argc, argv);
        return watch(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "paint_watch: %s\n", error.what());
        endAll();
        return 2;
    }
}
