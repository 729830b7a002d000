/*
 * Checks that pipeInBlocks carries a producer's bytes to a consumer whole, in order and cut into
 * blocks of the given size. A patterned producer feeds pieces that need not line up with the
 * blocks, and the consumer lambdas record what reaches them. The later tests bound how far the
 * producer may run ahead and see that an exception from either side comes back to the caller.
 */
#include "editor/io/export/BlockPipe.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ridgemere {
namespace {

// Hands `total` bytes (a running pattern) to the sink in pieces of `piece` bytes.
FileWriter::Producer pattern(std::size_t total, std::size_t piece,
                             std::atomic<std::size_t>* produced = nullptr) {
    return [=](const FileWriter::Sink& sink) {
        std::string bytes(piece, '\0');
        for (std::size_t at = 0; at < total; at += piece) {
            const std::size_t n = std::min(piece, total - at);
            for (std::size_t i = 0; i < n; ++i) {
                // 251 shares no factor with the block sizes 16 and 3, so a lost or swapped block
                // shifts the pattern and shows.
                bytes[i] = static_cast<char>((at + i) % 251);
            }
            sink(bytes.data(), n);
            if (produced != nullptr) {
                *produced += n;
            }
        }
    };
}

TEST(BlockPipeTest, BytesArriveWholeInOrderInFullBlocks) {
    struct Case {
        std::size_t total, piece, block;
    };
    // No bytes, a piece shorter than a block, an exact fit, 62 full blocks with 8 bytes over, and
    // pieces longer than a block: 333 blocks of 3 and one byte.
    const Case cases[] = {{0, 7, 16}, {5, 7, 16}, {16, 16, 16}, {1000, 7, 16}, {1000, 100, 3}};
    for (const Case& c : cases) {
        std::string received;
        std::vector<std::size_t> sizes;
        pipeInBlocks(
            pattern(c.total, c.piece),
            [&](const char* data, std::size_t size) {
                received.append(data, size);
                sizes.push_back(size);
            },
            c.block, 2);
        std::string expected;
        for (std::size_t i = 0; i < c.total; ++i) {
            expected.push_back(static_cast<char>(i % 251));
        }
        EXPECT_EQ(received, expected) << c.total << " bytes in pieces of " << c.piece;
        // Written as k + 1 < size because size - 1 would wrap round when nothing arrived.
        for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
            EXPECT_EQ(sizes[k], c.block) << "only the last block may be short";
        }
    }
}

TEST(BlockPipeTest, TheProducerStaysAFewBlocksAhead) {
    std::atomic<std::size_t> produced{0};
    std::size_t furthestAhead = 0;
    std::size_t consumed = 0;
    pipeInBlocks(
        pattern(1 << 20, 100, &produced),
        [&](const char*, std::size_t size) {
            // Read before consumed grows, so the block now in the consumer's hands still counts as
            // ahead.
            furthestAhead = std::max(furthestAhead, produced - consumed);
            consumed += size;
        },
        1024, 4);
    // The waiting blocks, the one being filled and a piece in hand, no more.
    EXPECT_LE(furthestAhead, (4 + 2) * 1024 + 100);
}

TEST(BlockPipeTest, AnErrorOnEitherSideStopsBothAndIsRethrown) {
    EXPECT_THROW(pipeInBlocks(
                     [](const FileWriter::Sink& sink) {
                         // Three bytes fill one block of 2 and leave a partial one when the throw
                         // comes.
                         sink("abc", 3);
                         throw std::runtime_error("encoder failed");
                     },
                     [](const char*, std::size_t) {}, 2, 2),
                 std::runtime_error);

    std::atomic<std::size_t> produced{0};
    try {
        pipeInBlocks(
            pattern(std::size_t{1} << 30, 4096, &produced),
            [](const char*, std::size_t) { throw std::runtime_error("disk full"); }, 4096, 2);
        FAIL() << "the writer's error was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "disk full");
    }
    // At 4096 bytes a piece this allows fewer than 256 pieces of the 262144 on offer.
    EXPECT_LT(produced, std::size_t{1} << 20) << "the producer ran on after the writer stopped";
}

}  // namespace
}  // namespace ridgemere
