#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/base/Parallel.h"

namespace ridgemere {

// The exact median of many floats spread over parts: the middle value, or for an even count
// the mean in double of the two middle ones (0 for no values). Alone, it gathers the values and
// selects the middle. Shared among threads, it counts the values by the halves of an
// order-preserving key: no gathering and no serial selection, but fixed tables, worth it only
// for many values; one pass when the middle values lie in the bins of the last call, two
// otherwise. Keeps its buffers between calls.
class ExactMedian {
  public:
    // visit(part, add) calls add(value) for every value of the part, once per pass, on any
    // thread. With share, the parts are shared among threads.
    template <typename Visit>
    double find(std::size_t parts, Visit&& visit, bool share) {
        return share ? byCounting(parts, visit) : bySelection(parts, visit);
    }

    // Ascending keys for ascending values; −0 comes just before +0.
    static std::uint32_t orderKey(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        return (bits >> 31) != 0 ? ~bits : bits | 0x80000000u;
    }
    static float fromKey(std::uint32_t key) {
        return std::bit_cast<float>((key >> 31) != 0 ? key & 0x7fffffffu : ~key);
    }

  private:
    static constexpr std::size_t kBins = 1u << 16;

    template <typename Visit>
    double bySelection(std::size_t parts, Visit& visit);
    template <typename Visit>
    double byCounting(std::size_t parts, Visit& visit);

    struct WorkerTables {
        std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(kBins);  // upper halves
        std::vector<std::uint32_t> fine = std::vector<std::uint32_t>(kBins);    // lower halves
        std::uint32_t highestBelow = 0;  // the largest key of the lower middle value's bin
        bool anyBelow = false;
    };
    // The bin holding the value at rank (0 = smallest) among counts adding up to more than
    // rank; rank becomes the value's rank within that bin.
    static std::uint32_t binOf(const std::vector<std::uint64_t>& counts, std::uint64_t& rank);
    void resetWorkers();

    std::vector<float> values_;
    // The bins of the last middle values; at first none.
    std::uint32_t upperBin_ = 0xffffffffu;
    std::uint32_t lowerBin_ = 0xffffffffu;
    std::vector<WorkerTables> workers_;
    std::vector<std::uint64_t> total_ = std::vector<std::uint64_t>(kBins);
};

inline std::uint32_t ExactMedian::binOf(const std::vector<std::uint64_t>& counts,
                                        std::uint64_t& rank) {
    std::uint32_t bin = 0;
    while (rank >= counts[bin]) {
        rank -= counts[bin++];
    }
    return bin;
}

inline void ExactMedian::resetWorkers() {
    workers_.resize(parallelWorkerCount());
    for (WorkerTables& tables : workers_) {
        std::fill(tables.counts.begin(), tables.counts.end(), 0u);
        std::fill(tables.fine.begin(), tables.fine.end(), 0u);
        tables.anyBelow = false;
    }
}

template <typename Visit>
double ExactMedian::bySelection(std::size_t parts, Visit& visit) {
    values_.clear();
    for (std::size_t part = 0; part < parts; ++part) {
        visit(part, [this](float value) { values_.push_back(value); });
    }
    if (values_.empty()) {
        return 0.0;
    }
    const auto half = values_.begin() + std::ptrdiff_t(values_.size() / 2);
    std::nth_element(values_.begin(), half, values_.end());
    const double upper = *half;
    if (values_.size() % 2 == 1) {
        return upper;
    }
    return (double(*std::max_element(values_.begin(), half)) + upper) / 2.0;
}

template <typename Visit>
double ExactMedian::byCounting(std::size_t parts, Visit& visit) {
    // Counts by the lower half of the key, within the upper middle value's bin, and keeps the
    // largest key of the lower middle value's bin when that lies below it.
    auto countWithin = [](WorkerTables& tables, std::uint32_t key, std::uint32_t upperBin,
                          std::uint32_t lowerBin) {
        if (key >> 16 == upperBin) {
            ++tables.fine[key & 0xffffu];
        } else if (key >> 16 == lowerBin) {
            tables.highestBelow = tables.anyBelow ? std::max(tables.highestBelow, key) : key;
            tables.anyBelow = true;
        }
    };
    auto merge = [&](std::vector<std::uint32_t> WorkerTables::*table) {
        std::fill(total_.begin(), total_.end(), 0u);
        for (const WorkerTables& tables : workers_) {
            for (std::size_t bin = 0; bin < kBins; ++bin) {
                total_[bin] += (tables.*table)[bin];
            }
        }
    };
    // One pass over every value: perValue(tables of this thread, key).
    auto pass = [&](auto&& perValue) {
        resetWorkers();
        parallelFor(
            parts,
            [&](std::size_t part, int worker) {
                WorkerTables& tables = workers_[std::size_t(worker)];
                visit(part, [&](float value) { perValue(tables, orderKey(value)); });
            },
            true);
    };
    // By the upper half of each key; and already within the bins that held the middle values
    // last time, which in a stroke's steps over one place they mostly hold again.
    const std::uint32_t guessedUpper = upperBin_, guessedLower = lowerBin_;
    pass([&](WorkerTables& tables, std::uint32_t key) {
        ++tables.counts[key >> 16];
        countWithin(tables, key, guessedUpper, guessedLower);
    });
    merge(&WorkerTables::counts);
    std::uint64_t count = 0;
    for (const std::uint64_t c : total_) {
        count += c;
    }
    if (count == 0) {
        return 0.0;
    }
    const bool even = count % 2 == 0;
    std::uint64_t upperRank = count / 2;
    upperBin_ = binOf(total_, upperRank);
    std::uint64_t lowerRank = even ? count / 2 - 1 : 0;
    lowerBin_ = even ? binOf(total_, lowerRank) : upperBin_;

    const bool guessed =
        upperBin_ == guessedUpper && (lowerBin_ == upperBin_ || lowerBin_ == guessedLower);
    if (!guessed) {
        pass([&](WorkerTables& tables, std::uint32_t key) {
            countWithin(tables, key, upperBin_, lowerBin_);
        });
    }
    merge(&WorkerTables::fine);
    const double upper = fromKey(upperBin_ << 16 | binOf(total_, upperRank));
    if (!even) {
        return upper;
    }
    if (lowerBin_ == upperBin_) {
        return (double(fromKey(upperBin_ << 16 | binOf(total_, lowerRank))) + upper) / 2.0;
    }
    std::uint32_t highestBelow = 0;
    for (const WorkerTables& tables : workers_) {
        if (tables.anyBelow) {
            highestBelow = std::max(highestBelow, tables.highestBelow);
        }
    }
    return (double(fromKey(highestBelow)) + upper) / 2.0;
}

}  // namespace ridgemere
