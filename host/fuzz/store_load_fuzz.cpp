// Arbitrary store file contents: loading never throws, keeps the user's bytes (in place or
// set aside, never lost), and what it loads survives a save and a second load unchanged.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "store/store_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDirectory() {
    static const fs::path directory = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "store-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(workDirectory()); });
        return fs::path(pattern);
    }();
    return directory;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) std::abort();
}

// The one file in the folder besides the store itself: where a bad file was set aside.
fs::path setAsideFile(const fs::path& store) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        if (entry.path() == store) continue;
        if (!found.empty()) std::abort();
        found = entry.path();
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const fs::path store = workDirectory() / "store.bin";
    const auto now = std::chrono::system_clock::now();
    writeFile(store, content);

    const ritmora::LoadedStore loaded = ritmora::loadStoreFile(store, now);

    const fs::path aside = setAsideFile(store);
    if (aside.empty()) {
        // Accepted: the file is untouched, and a save of what loaded reads back the same.
        if (loaded.setAsideAs || readFile(store) != content) std::abort();
        ritmora::replaceFileAtomically(store, ritmora::serializeStore(loaded.members));
        const ritmora::LoadedStore again = ritmora::loadStoreFile(store, now);
        if (again.setAsideAs || ritmora::serializeStore(again.members) != ritmora::serializeStore(loaded.members))
            std::abort();
    } else {
        // Refused: it opens empty, says where the old bytes went, and keeps them whole.
        if (!loaded.members.empty() || fs::exists(store)) std::abort();
        if (loaded.setAsideAs != aside || loaded.problem.empty()) std::abort();
        if (readFile(aside) != content) std::abort();
    }
    fs::remove_all(workDirectory());
    fs::create_directory(workDirectory());
    return 0;
}
