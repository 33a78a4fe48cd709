/*
 * Checks that buildOnContextThread runs its builder on a named thread of its own with a large
 * stack and returns the context built there. The builder itself records the facts about its
 * thread. The failure cases are death tests, in which exitOnStartupFailure must end the process
 * with code 101 and a single line on standard error.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "config/app_context.h"
#include "startup/context_thread.h"
#include "startup/startup_failure.h"

namespace ritmora {
namespace {

using ::testing::ExitedWithCode;

// Filled by the builder on the new thread and read by the test once buildOnContextThread has
// returned. The defaults fail the checks if a query did not work.
struct ThreadFacts {
    bool onAnotherThread = false;
    std::size_t stackBytes = 0;
    std::string name;
};

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
    const pthread_t caller = pthread_self();
    ThreadFacts facts;
    const AppContext context = buildOnContextThread([&] {
        facts.onAnotherThread = !pthread_equal(pthread_self(), caller);
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &facts.stackBytes);
            pthread_attr_destroy(&attributes);
        }
        // Linux thread names have at most 15 characters and a NUL, so 16 bytes hold any of them.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        facts.name = name;
        AppContext built;
        built.config.productName = "built on the thread";
        return built;
    });
    EXPECT_EQ(context.config.productName, "built on the thread");
    EXPECT_TRUE(facts.onAnotherThread);
    // A lower bound of 8388608 bytes, as the system may give a thread more than was asked for.
    EXPECT_GE(facts.stackBytes, std::size_t{8} << 20);
    EXPECT_EQ(facts.name, "app-context");
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithOneLine) {
    // The threadsafe style runs the death test in a freshly started process, so it does not depend
    // on the state of threads in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failedBuild = [] {
        exitOnStartupFailure([] {
            buildOnContextThread([]() -> AppContext { throw std::runtime_error("the start address does not parse"); });
        });
    };
    // The anchors cover the whole error output, so an extra line before or after the message fails
    // the test.
    EXPECT_EXIT(failedBuild(), ExitedWithCode(101),
                "^failed to create the generated application context: the start address does not parse\n$");
}

// The address space already in use, so a limit just above it leaves no room for the stack.
[[maybe_unused]] rlim_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    // The first field of statm is the total program size in pages, hence the multiplication by the
    // page size.
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeCreatedEndsTheProcessWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs the address space this test takes away";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withoutRoomForAStack = [] {
        // One more mebibyte leaves room for small allocations but not for an 8 MiB stack, so
        // creating the thread fails. The limit applies only to the death test's child process.
        const rlim_t limit = addressSpaceInUse() + (1u << 20);
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_AS, &cap);
        exitOnStartupFailure([] { buildOnContextThread([] { return AppContext{}; }); });
    };
    EXPECT_EXIT(withoutRoomForAStack(), ExitedWithCode(101), "^unable to create thread with 8MiB stack: [^\n]+\n$");
#endif
}

}  // namespace
}  // namespace ritmora
