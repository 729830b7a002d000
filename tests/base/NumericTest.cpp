/*
 * Checks that roundHalfUp sends exact halves upwards even below zero, so -1.5 gives -1, where
 * std::round would give -2.
 */
#include <gtest/gtest.h>

#include "editor/base/Numeric.h"

namespace ridgemere {
namespace {

TEST(RoundHalfUp, SendsHalvesTowardPositiveInfinity) {
    struct Case {
        double value;
        double rounded;
    };
    for (const Case& c : {Case{0.5, 1}, Case{25.6, 26}, Case{51.2, 51}, Case{50.5, 51},
                          Case{-0.5, 0}, Case{-1.5, -1}, Case{409.6, 410}}) {
        EXPECT_EQ(roundHalfUp(c.value), c.rounded) << c.value;
    }
}

}  // namespace
}  // namespace ridgemere
