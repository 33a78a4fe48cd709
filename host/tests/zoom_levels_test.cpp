#include "app/zoom_levels.h"

#include <gtest/gtest.h>

namespace ritmora {
namespace {

struct ZoomCase {
    double from;
    double in;
    double out;
};

class ZoomLevels : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomLevels, StepsToTheNextLevelEachWay) {
    const auto& [from, in, out] = GetParam();
    EXPECT_DOUBLE_EQ(zoomedIn(from), in);
    EXPECT_DOUBLE_EQ(zoomedOut(from), out);
}

// From each level, or from between two (a level read back a hair off, a zoom set another way),
// one step each way; the ends hold.
INSTANTIATE_TEST_SUITE_P(Table, ZoomLevels,
                         ::testing::Values(ZoomCase{kDefaultZoom, 1.1, 0.9}, ZoomCase{1.75, 2.0, 1.5},
                                           ZoomCase{2.0, 2.5, 1.75}, ZoomCase{1.3, 1.5, 1.25},
                                           ZoomCase{1.9999, 2.5, 1.75}, ZoomCase{3.0, 3.0, 2.5},
                                           ZoomCase{0.5, 0.67, 0.5}, ZoomCase{7.0, 3.0, 3.0}, ZoomCase{0.1, 0.5, 0.5}));

}  // namespace
}  // namespace ritmora
