#include "util/large_blocks.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ritmora {

void keepLargeBlocksMapped() {
#ifdef __GLIBC__
    // glibc's own starting value; setting it at all is what stops it from rising.
    constexpr int kThresholdBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
#endif
}

}  // namespace ritmora
