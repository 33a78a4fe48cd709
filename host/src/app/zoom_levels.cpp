#include "app/zoom_levels.h"

#include <algorithm>
#include <array>

namespace ritmora {
namespace {

constexpr std::array kLevels{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// A level read back from the engine can be off by a rounding step.
constexpr double kSameLevel = 0.005;

}  // namespace

double zoomedIn(double current) {
    const auto next =
        std::find_if(kLevels.begin(), kLevels.end(), [current](double level) { return level > current + kSameLevel; });
    return next == kLevels.end() ? kLevels.back() : *next;
}

double zoomedOut(double current) {
    const auto previous = std::find_if(kLevels.rbegin(), kLevels.rend(),
                                       [current](double level) { return level < current - kSameLevel; });
    return previous == kLevels.rend() ? kLevels.front() : *previous;
}

}  // namespace ritmora
