#pragma once

namespace ritmora {

// glibc raises its mmap threshold to the size of every large block freed, so from the first
// freed megabyte on, blocks of that size (a store's text, a page message, its reply) come from
// the arena of the thread that asks and stay resident after they are freed. Fixing the
// threshold keeps each such block a mapping of its own, returned to the system when freed.
// Call before the first thread starts; elsewhere than glibc it does nothing.
void keepLargeBlocksMapped();

}  // namespace ritmora
