// Runs the real store service on a data directory and changes the collection until it is
// killed, telling its parent on stdout what it did: "start N" after opening (N the change the
// file held), "set N" before each change, "saved N" after an exit save has returned, and
// "aside" when the file it found could not be used.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "crash_collection.h"
#include "store/store_events.h"
#include "store/store_service.h"
#include "util/worker_pool.h"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    // Unbuffered, so that nothing said is lost with the process.
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

class ToldEvents : public ritmora::StoreEvents {
public:
    void setAside(const std::filesystem::path&) override { say("aside"); }
    void saveFailed(const std::string& message) override { say("failed " + message); }
    void saveRecovered() override {}
};

int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_DIRECTORY\n", argv[0]);
        return 2;
    }
    ToldEvents events;
    ritmora::WorkerPool pool(2);
    // A short delay, so that deferred saves run all the time beside the exit saves.
    ritmora::StoreService service(argv[1], pool, {.saveDelay = std::chrono::milliseconds(1), .events = &events});
    ritmora::Store& store = service.store(service.open("store.bin"));
    auto [habits, present] = store.get("habits");
    int change = present ? ritmora::reliability::changeOf(habits) : 0;
    say("start " + std::to_string(change));
    for (;;) {
        ++change;
        say("set " + std::to_string(change));
        store.set("habits", ritmora::reliability::collectionAfter(change));
        if (change % 4 == 0) {
            service.saveAll();
            say("saved " + std::to_string(change));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_crash_helper: %s\n", error.what());
        return 1;
    }
}
