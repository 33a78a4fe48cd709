#pragma once

#include <string>

#include "store/json_canonical.h"

namespace ritmora {

// The habit list of a version from outside as the page needs it for its merge: each habit the
// store's own list (`own`, the page's last write) also holds keeps only the days of its log
// that the own one lacks. Merged logs are a union, so the other days add nothing, and a merge
// of years of history then hands the page what changed rather than all of it. Any other value
// is answered as it is.
std::string newDaysOnly(const CanonicalValue& theirs, const CanonicalValue* own);

}  // namespace ritmora
