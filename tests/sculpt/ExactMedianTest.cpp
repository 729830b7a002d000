// The median, found alone by selection or shared among threads by counting, equals the median
// of the values gathered and sorted, however they are spread over parts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/sculpt/ExactMedian.h"

namespace ridgemere {
namespace {

double sortedMedian(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    if (values.size() % 2 == 1) {
        return values[half];
    }
    return (double(values[half - 1]) + double(values[half])) / 2.0;
}

double countedMedian(ExactMedian& median, const std::vector<std::vector<float>>& parts,
                     bool share) {
    return median.find(
        parts.size(),
        [&](std::size_t part, auto&& add) {
            for (const float v : parts[part]) {
                add(v);
            }
        },
        share);
}

struct MedianCase {
    std::string name;
    std::vector<float> values;
};

std::vector<MedianCase> medianCases() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f);
    std::vector<float> spread(20001);
    for (float& v : spread) {
        v = std::round(wide(rng) * 1000.0f) / 1000.0f;
    }
    std::vector<float> evenSpread(spread.begin(), spread.end() - 1);
    std::vector<float> plateau(1000, 2.5f);
    plateau.insert(plateau.end(), {-1.0f, 7.0f, 7.0f});
    return {
        {"one value", {4.25f}},
        {"odd, shuffled", {3.0f, -1.0f, 2.0f, 10.0f, -7.5f}},
        {"even, middle pair in one bin", {1.0f, 1.0001f, 1.0002f, 1.0003f}},
        // 1 and 2 differ in the upper half of their keys: the lower middle is a bin's largest.
        {"even, middle pair in two bins", {0.5f, 1.0f, 2.0f, 4.0f}},
        {"even, middle pair either side of zero", {-3.0f, -0.001f, 0.001f, 3.0f}},
        {"negative only", {-0.5f, -1e6f, -2.0f, -3.25f, -1e-6f, -7.0f}},
        {"a plateau of equal heights", plateau},
        {"many spread heights, odd", spread},
        {"many spread heights, even", evenSpread},
    };
}

TEST(ExactMedian, EqualsTheMedianOfTheSortedValues) {
    ExactMedian median;  // reused, as a sculptor reuses it
    for (const MedianCase& c : medianCases()) {
        const double expected = sortedMedian(c.values);
        for (const std::size_t partCount : {std::size_t{1}, std::size_t{3}, std::size_t{17}}) {
            // Uneven parts, some of them empty.
            std::vector<std::vector<float>> parts(partCount);
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                parts[(i * i) % partCount].push_back(c.values[i]);
            }
            for (const bool share : {false, true}) {
                EXPECT_EQ(countedMedian(median, parts, share), expected)
                    << c.name << ", " << partCount << " parts" << (share ? ", shared" : "");
            }
        }
    }
}

// Shared, each call starts from the bins that held the middle values of the last one; steps
// where the upper middle value stays in its bin while the lower one moves to another, or where
// both move, come out exact all the same.
TEST(ExactMedian, StartingFromTheLastBinsNeverChangesTheResult) {
    const std::vector<std::vector<float>> steps = {
        {0.5f, 1.0f, 2.0f, 4.0f},   // the middle pair in two bins
        {0.25f, 0.5f, 2.0f, 4.0f},  // the upper one stays, the lower one moves
        {0.25f, 2.0f, 2.0f, 4.0f},  // both in the upper one's bin
        {0.25f, 2.0f, 2.0f, 4.0f},  // again: everything as last time
        {1.0f, 3.0f, 9.0f},         // an odd count elsewhere
        {-8.0f, -1.0f, 0.5f, 7.0f},
    };
    ExactMedian median;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(countedMedian(median, {steps[i]}, true), sortedMedian(steps[i])) << "step " << i;
    }
}

TEST(ExactMedian, OfNoValuesIsZero) {
    ExactMedian median;
    EXPECT_EQ(countedMedian(median, {{}, {}}, true), 0.0);
    EXPECT_EQ(countedMedian(median, {}, false), 0.0);
}

TEST(ExactMedian, KeysKeepTheOrderOfTheValues) {
    const float ordered[] = {-INFINITY, -1e30f, -2.0f, -1e-40f, -0.0f,   0.0f,
                             1e-40f,    0.5f,   1.0f,  3e38f,   INFINITY};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(ExactMedian::orderKey(ordered[i]), ExactMedian::orderKey(ordered[i + 1]))
            << ordered[i] << " before " << ordered[i + 1];
    }
    for (const float v : ordered) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ExactMedian::fromKey(ExactMedian::orderKey(v))),
                  std::bit_cast<std::uint32_t>(v));
    }
}

}  // namespace
}  // namespace ridgemere
