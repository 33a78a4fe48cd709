#include <gtest/gtest.h>

#include <cstdlib>

// Sanitizers bring an allocator of their own, which glibc's settings do not reach.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define RITMORA_GLIBC_MALLOC 1
#include <malloc.h>
#endif

#include "util/large_blocks.h"

namespace ritmora {
namespace {

#ifdef RITMORA_GLIBC_MALLOC
// A megabyte asked for again after one was freed: without the fixed threshold glibc now takes
// it from the arena, where it stays resident once freed. Run in a fresh process, since chunks
// that earlier tests left free in this one's arena would serve the block whatever the threshold.
bool secondBlockIsMappedAndReturned() {
    keepLargeBlocksMapped();
    // Called through a volatile pointer, so the compiler cannot drop a block nobody reads.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    void* first = allocate(kBytes);
    if (first == nullptr) return false;
    std::free(first);

    const auto mappedBefore = mallinfo2().hblkhd;
    void* second = allocate(kBytes);
    if (second == nullptr) return false;
    const bool mapped = mallinfo2().hblkhd >= mappedBefore + kBytes;
    std::free(second);
    return mapped && mallinfo2().hblkhd == mappedBefore;
}

TEST(LargeBlocksDeathTest, StayMappedAfterOneWasFreed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(secondBlockIsMappedAndReturned() ? 0 : 1), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace ritmora
