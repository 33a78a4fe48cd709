// Starts a program on the current X display and measures it from outside, the same way for
// any program: milliseconds from fork until each given colour covers enough of the root
// window, the first paint being when all of them do, then the summed PSS and Private_Dirty of
// every process it started. Prints one JSON object and ends them all.
//
//   paint_watch --colour ffd200:20000 [--colour f2f2f2:50000 ...] [--timeout-ms 30000]
//               [--settle-ms 5000] [--snapshot first-paint.ppm] [--early-snapshot partial.ppm]
//               -- program [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct ColourCount {
    std::uint32_t colour = 0;  // 0xRRGGBB
    long minPixels = 0;
};

struct Options {
    std::vector<ColourCount> colours;
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds settle{5000};
    std::string snapshot;        // where to keep the screen as it was at the first paint
    std::string earlySnapshot;   // and as it was when only some of the colours were there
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
        if (arg == "--colour") {
            const auto colon = value.find(':');
            if (colon == std::string::npos) throw std::invalid_argument("--colour wants RRGGBB:MINPIXELS");
            options.colours.push_back({static_cast<std::uint32_t>(std::stoul(value.substr(0, colon), nullptr, 16)),
                                       std::stol(value.substr(colon + 1))});
        } else if (arg == "--timeout-ms")
            options.timeout = std::chrono::milliseconds(std::stol(value));
        else if (arg == "--settle-ms")
            options.settle = std::chrono::milliseconds(std::stol(value));
        else if (arg == "--snapshot")
            options.snapshot = value;
        else if (arg == "--early-snapshot")
            options.earlySnapshot = value;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty() || options.colours.empty())
        throw std::invalid_argument(
            "usage: paint_watch --colour RRGGBB:MINPIXELS [--colour ...] [--timeout-ms T] "
            "[--settle-ms S] [--snapshot FILE] [--early-snapshot FILE] -- program [args...]");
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

    // How many pixels of each colour one grab of the screen holds.
    static std::vector<long> count(const XImage* image, const std::vector<ColourCount>& colours) {
        const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
        std::vector<unsigned long> wanted;
        for (const auto& [colour, _] : colours)
            wanted.push_back(channel(image->red_mask, colour >> 16 & 0xff) |
                             channel(image->green_mask, colour >> 8 & 0xff) | channel(image->blue_mask, colour & 0xff));
        std::vector<long> matches(colours.size());
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x)
                for (std::size_t i = 0; i < wanted.size(); ++i) matches[i] += (row[x] & mask) == wanted[i];
        }
        return matches;
    }

    // Binary PPM, so a person can check what counted as the first paint.
    static void writePpm(XImage* image, const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image->width << ' ' << image->height << "\n255\n";
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                     static_cast<char>(pixel)};
                out.write(rgb, 3);
            }
    }

    std::unique_ptr<XImage, ImageDestroyer> grab() const {
        std::unique_ptr<XImage, ImageDestroyer> image(
            XGetImage(display_.get(), root_, 0, 0, width_, height_, AllPlanes, ZPixmap));
        if (!image) throw std::runtime_error("XGetImage failed");
        if (image->bits_per_pixel != 32) throw std::runtime_error("only 32-bit pixels are supported");
        return image;
    }

private:
    std::unique_ptr<Display, DisplayCloser> display_;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct Memory {
    long pssKib = 0;
    // Written pages no other process maps: unlike PSS, not lowered by other WebKit or Chromium
    // users, and unlike Private_Clean, not moved by what the page cache keeps.
    long privateDirtyKib = 0;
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
        else if (field == "Private_Dirty:")
            memory.privateDirtyKib = std::stol(line.substr(field.size()));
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
    const auto& colours = options.colours;
    const auto before = RootWatch::count(screen.grab().get(), colours);
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (before[i] >= colours[i].minPixels) {
            std::printf("{\"error\": \"a colour is on screen before the start\"}\n");
            return 1;
        }

    const auto start = Clock::now();
    const pid_t child = launch(options.command);
    // When each colour first covered its share, so a header that paints before the rows shows.
    std::vector<double> seenMs(colours.size(), -1);
    std::size_t seen = 0;
    while (seen < colours.size() && Clock::now() - start < options.timeout) {
        const auto image = screen.grab();
        const auto counts = RootWatch::count(image.get(), colours);
        const std::chrono::duration<double, std::milli> now = Clock::now() - start;
        const std::size_t seenBefore = seen;
        for (std::size_t i = 0; i < colours.size(); ++i)
            if (seenMs[i] < 0 && counts[i] >= colours[i].minPixels) {
                seenMs[i] = now.count();
                ++seen;
            }
        if (seen == colours.size()) {
            if (!options.snapshot.empty()) RootWatch::writePpm(image.get(), options.snapshot);
            break;
        }
        if (seenBefore == 0 && seen > 0 && !options.earlySnapshot.empty())
            RootWatch::writePpm(image.get(), options.earlySnapshot);
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        std::this_thread::sleep_for(2ms);
    }
    if (seen < colours.size()) {
        endAll();
        std::printf("{\"error\": \"not every colour painted before the program ended or timed out\"}\n");
        return 1;
    }
    const double painted = *std::max_element(seenMs.begin(), seenMs.end());

    std::this_thread::sleep_for(options.settle);
    std::vector<ProcessInfo> processes;
    Memory total;
    for (pid_t pid : descendants(getpid())) {
        processes.push_back({pid, commandName(pid), memoryOf(pid)});
        total.pssKib += processes.back().memory.pssKib;
        total.privateDirtyKib += processes.back().memory.privateDirtyKib;
    }
    endAll();

    std::printf("{\"paint_ms\": %.1f, \"colour_ms\": [", painted);
    for (std::size_t i = 0; i < seenMs.size(); ++i) std::printf("%s%.1f", i ? ", " : "", seenMs[i]);
    std::printf("], \"pss_kib\": %ld, \"private_dirty_kib\": %ld, \"processes\": [", total.pssKib,
                total.privateDirtyKib);
    for (std::size_t i = 0; i < processes.size(); ++i)
        std::printf("%s{\"name\": %s, \"pss_kib\": %ld, \"private_dirty_kib\": %ld}", i ? ", " : "",
                    jsonString(processes[i].name).c_str(), processes[i].memory.pssKib,
                    processes[i].memory.privateDirtyKib);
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
