/*
 * Stretches a height grid to another size by blending the four source samples around each target
 * sample. The positions and weights for columns and rows are worked out once per axis, then shared
 * by the whole grid, so the inner loop does only lookups and three blends: two along the columns
 * and one between the rows.
 */
#include "editor/io/heightmap/Resample.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ridgemere {

namespace {

// Where target sample t of `targetCount` reads a source of `sourceCount` samples: the sample
// before it and the weight of the one after.
struct Tap {
    int before;
    double weight;
};

// Going from 3 samples to 5, t = 1 gives scaled 2, so before is 2 / 4 = 0 and the weight 0.5; t =
// 2 gives 4, so before is 1 with weight 0. An axis with a single sample on either side reads
// source sample 0, which also avoids dividing by zero.
std::vector<Tap> taps(int sourceCount, int targetCount) {
    std::vector<Tap> result(static_cast<std::size_t>(targetCount));
    for (int t = 0; t < targetCount; ++t) {
        if (targetCount == 1 || sourceCount == 1) {
            result[t] = {0, 0.0};
            continue;
        }
        // Exact in integers, so corners land on corners and whole positions have no weight.
        const long long scaled = static_cast<long long>(t) * (sourceCount - 1);
        const int before = static_cast<int>(scaled / (targetCount - 1));
        const double weight = static_cast<double>(scaled % (targetCount - 1)) / (targetCount - 1);
        // The last source sample has none after it, so it is expressed as the one before it with
        // full weight; the sample at before + 1 then exists whenever the source has two or more.
        result[t] = {std::min(before, sourceCount - 2), before == sourceCount - 1 ? 1.0 : weight};
    }
    return result;
}

}  // namespace

HeightGrid resampleBilinear(HeightGrid source, int columns, int rows) {
    if (source.columns < 1 || source.rows < 1 || columns < 1 || rows < 1 ||
        source.heights.size() != source.sampleCount()) {
        throw std::invalid_argument("cannot resample " + std::to_string(source.columns) + " x " +
                                    std::to_string(source.rows) + " samples onto " +
                                    std::to_string(columns) + " x " + std::to_string(rows));
    }
    if (source.columns == columns && source.rows == rows) {
        return source;
    }
    const std::vector<Tap> across = taps(source.columns, columns);
    const std::vector<Tap> down = taps(source.rows, rows);
    HeightGrid target;
    target.columns = columns;
    target.rows = rows;
    target.heights.resize(target.sampleCount());
    // With a single source column or row there is no neighbour, so the step is zero and the same
    // sample is read twice instead of one past the end.
    const int nextColumn = source.columns > 1 ? 1 : 0;
    const std::size_t nextRow = source.rows > 1 ? source.columns : 0;
    for (int j = 0; j < rows; ++j) {
        const Tap& v = down[j];
        const float* top = &source.heights[static_cast<std::size_t>(v.before) * source.columns];
        const float* bottom = top + nextRow;
        float* out = &target.heights[static_cast<std::size_t>(j) * columns];
        for (int i = 0; i < columns; ++i) {
            const Tap& u = across[i];
            // The blends run in double and are narrowed to float once, at the end.
            const double upper = top[u.before] + u.weight * (top[u.before + nextColumn] -
                                                             static_cast<double>(top[u.before]));
            const double lower =
                bottom[u.before] +
                u.weight * (bottom[u.before + nextColumn] - static_cast<double>(bottom[u.before]));
            out[i] = static_cast<float>(upper + v.weight * (lower - upper));
        }
    }
    return target;
}

}  // namespace ridgemere
