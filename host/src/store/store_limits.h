#pragma once

#include <cstddef>

namespace ritmora {

// The largest store file, as this host writes it, that it opens and saves. Fifty years of
// daily ticks on a hundred habits come to 40 MB; the limit keeps a broken or hostile file from
// filling memory, and because load and save apply the same limit, whatever opens can be saved.
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{256} << 20;

}  // namespace ritmora
