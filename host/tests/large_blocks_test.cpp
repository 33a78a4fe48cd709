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
// it from the arena, where it stays resident once freed.
TEST(LargeBlocks, StayMappedAfterOneWasFreed) {
    keepLargeBlocksMapped();
    // Called through a volatile pointer, so the compiler cannot drop a block nobody reads.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    void* first = allocate(kBytes);
    ASSERT_NE(first, nullptr);
    std::free(first);

    const auto mappedBefore = mallinfo2().hblkhd;
    void* second = allocate(kBytes);
    ASSERT_NE(second, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + kBytes);
    std::free(second);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "freeing it returns the mapping";
}
#endif

}  // namespace
}  // namespace ritmora
