/*
 * Checks the arithmetic that links a slider's whole positions to decimal values, in both
 * directions, and the scaling of those values for display. A SliderSteps is built from a minimum,
 * a maximum and a step, and position 0 is the minimum. Doubles are compared with EXPECT_EQ, so a
 * result has to be the very double its literal denotes, not merely close to it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/ui/widgets/SliderSteps.h"

namespace ridgemere {
namespace {

struct StepCase {
    // Becomes part of the test name, so it has to be unique and hold only letters, digits and
    // underscores.
    const char* name;
    SliderSteps steps;
    double stored;
    int position;  // where the slider shows the stored value
    double shown;  // the value of that position
};

// Values between two steps show the nearer one, the higher of two equally near; values are
// decimal (0.3, never 0.30000000000000004).
class SliderPositions : public ::testing::TestWithParam<StepCase> {};

TEST_P(SliderPositions, ShowsTheNearestStepAsADecimal) {
    const StepCase& c = GetParam();
    // For 0.25 on {0.1, 1, 0.1}, (0.25 - 0.1) / 0.1 is 1.5, halfway, so position 2 is expected,
    // which reads back as 0.3.
    EXPECT_EQ(c.steps.positionOf(c.stored), c.position);
    EXPECT_EQ(c.steps.valueAt(c.position), c.shown);
}

// NaN fails every ordered comparison, so clamping by comparison alone may let it through, and
// converting it to int is undefined; hence its own case.
INSTANTIATE_TEST_SUITE_P(
    Sliders, SliderPositions,
    ::testing::Values(StepCase{"hardnessDefaultHalfwayGoesUp", {0.1, 1, 0.1}, 0.25, 2, 0.3},
                      StepCase{"strengthDefaultOnAStep", {0.1, 1, 0.1}, 0.5, 4, 0.5},
                      StepCase{"exposureDefault", {0.1, 2, 0.1}, 1.2, 11, 1.2},
                      StepCase{"exposureTop", {0.1, 2, 0.1}, 2, 19, 2},
                      StepCase{"renderScaleHalfway", {0.25, 2, 0.25}, 0.375, 1, 0.5},
                      StepCase{"renderScaleDefault", {0.25, 2, 0.25}, 1, 3, 1},
                      StepCase{"sunIntensityTenth", {0, 4, 0.1}, 0.7, 7, 0.7},
                      StepCase{"sunHeightFraction", {0, 1, 0.01}, 0.33, 33, 0.33},
                      StepCase{"belowMinimumClamps", {0.1, 1, 0.1}, -3, 0, 0.1},
                      StepCase{"aboveMaximumClamps", {1, 256, 1}, 1000, 255, 256},
                      StepCase{"notANumberShowsTheMinimum", {1, 256, 1}, std::nan(""), 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SliderSteps, CountsOnlyWholeStepsWithinTheRange) {
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((SliderSteps{0.1, 1, 0.1}.lastPosition()), 9);
    EXPECT_EQ((SliderSteps{0.1, 2, 0.1}.lastPosition()), 19);
    EXPECT_EQ((SliderSteps{0.25, 2, 0.25}.lastPosition()), 7);
    EXPECT_EQ((SliderSteps{0, 1, 0.01}.lastPosition()), 100);
    // A maximum between steps ends at the last step below it.
    EXPECT_EQ((SliderSteps{0, 1, 0.3}.lastPosition()), 3);
    // In plain doubles 3 * 0.3 falls just short of 0.9.
    EXPECT_EQ((SliderSteps{0, 1, 0.3}.valueAt(3)), 0.9);
    // An empty range has one position, the minimum.
    EXPECT_EQ((SliderSteps{5, 5, 1}.lastPosition()), 0);
}

TEST(SliderSteps, EveryTenthStepIsItsDecimal) {
    const SliderSteps steps{0.1, 1, 0.1};
    const double tenths[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1};
    // The bound comes from the steps, so tenths needs an entry for each of positions 0 to 9.
    for (int i = 0; i <= steps.lastPosition(); ++i) {
        EXPECT_EQ(steps.valueAt(i), tenths[i]) << i;
        EXPECT_EQ(steps.positionOf(tenths[i]), i) << i;
        EXPECT_EQ(scaledForDisplay(steps.valueAt(i), 100), (i + 1) * 10) << i;
    }
}

// Plain 0.07 * 100 gives 7.000000000000001, which has to become 7, while real decimals such as
// 12.3 survive.
TEST(SliderSteps, ScaledValuesLoseOnlyBinaryNoise) {
    EXPECT_EQ(scaledForDisplay(0.25, 100), 25);
    EXPECT_EQ(scaledForDisplay(0.3, 100), 30);
    EXPECT_EQ(scaledForDisplay(0.07, 100), 7);
    EXPECT_EQ(scaledForDisplay(1.75, 100), 175);
    EXPECT_EQ(scaledForDisplay(0.123, 100), 12.3);
    EXPECT_EQ(scaledForDisplay(0.001, 100), 0.1);
}

}  // namespace
}  // namespace ridgemere
