#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/viewport/content/ChunkLevelRefresh.h"

namespace ridgemere {
namespace {

// A row of chunks of 8 × 8 cells, 16 m apart along x, with levels that fit: more than a frame
// builds, so that a frame leaves some to the worker.
class ChunkLevelRefreshTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kCount = ChunkLevelRefresh::kFrameBuilds + 8;
    static constexpr float kSide = 16.0f;

    void SetUp() override { makeChunks(); }

    void makeChunks() {
        chunks.clear();
        for (std::size_t i = 0; i < kCount; ++i) {
            auto chunk = std::make_shared<TerrainChunk>(makeTerrainGrid(kSide, 8), nullptr,
                                                        glm::dvec3(kSide * float(i), 0, 0));
            chunk->detailLevels = buildChunkLevels(chunk->geometry);
            chunks.push_back(chunk);
        }
    }

    // A hill of `height` over the chunk: no level keeps it whole.
    static void raise(TerrainChunk& chunk, float height) {
        auto p = chunk.positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            p[3 * v + 2] = height * std::sin(p[3 * v] * 0.7f) * std::cos(p[3 * v + 1] * 0.3f);
        }
        chunk.positionAttribute().markChanged();
    }

    static bool fits(const TerrainChunk& chunk) {
        return chunk.detailLevels && chunk.detailLevels->fits(*chunk.geometry);
    }

    ChunkList chunks;
    int frameRequests = 0;
    ChunkLevelRefresh refresh{[this] { ++frameRequests; }};
};

// A frame builds the chunks nearest the eye itself; the rest wait for the worker, drawn in
// full meanwhile (the levels they had are of another surface), until its delivery asks for a
// frame.
TEST_F(ChunkLevelRefreshTest, AFrameBuildsTheNearestStaleChunksAndLeavesTheRestToTheWorker) {
    constexpr std::size_t kFrameBuilds = ChunkLevelRefresh::kFrameBuilds;
    struct Case {
        const char* what;
        float eyeX;
        std::size_t firstBuilt;  // the frame builds kFrameBuilds chunks from this one on
    };
    const Case cases[] = {
        {"eye at the first chunk", -100.0f, 0},
        {"eye at the last chunk", kSide * float(kCount) + 100.0f, kCount - kFrameBuilds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeChunks();
        frameRequests = 0;
        std::vector<std::shared_ptr<const DetailLevels>> before;
        for (std::size_t i = 0; i < kCount; ++i) {
            raise(*chunks[i], 2.0f + float(i));
            before.push_back(chunks[i]->detailLevels);
        }
        refresh.refreshForFrame(chunks, {c.eyeX, 50.0f, 0.0f});
        ASSERT_TRUE(refresh.running());
        for (std::size_t i = 0; i < kCount; ++i) {
            const bool built = i >= c.firstBuilt && i < c.firstBuilt + kFrameBuilds;
            EXPECT_EQ(fits(*chunks[i]), built) << "chunk " << i;
            if (!built) {
                EXPECT_EQ(chunks[i]->detailLevels, before[i]) << "chunk " << i;
                EXPECT_FALSE(before[i]->fits(*chunks[i]->geometry))
                    << "chunk " << i << " is drawn in full meanwhile";
            }
        }
        EXPECT_EQ(frameRequests, 0);

        refresh.finishNow();
        EXPECT_FALSE(refresh.running());
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_TRUE(fits(*chunks[i])) << "chunk " << i;
            EXPECT_GT(chunks[i]->detailLevels->errors.front(), 0.0f) << "chunk " << i;
        }
        EXPECT_EQ(frameRequests, 1);
    }
}

// After a write of very many chunks the frame builds all but kFullChunks of them itself, the
// nearest first: the rest are drawn in full until the worker is done, and drawing many in full
// would take far longer than building their levels.
TEST_F(ChunkLevelRefreshTest, AFrameLeavesNoMoreThanAFewChunksToBeDrawnInFull) {
    constexpr std::size_t kMany = ChunkLevelRefresh::kFullChunks + 40;
    for (std::size_t i = chunks.size(); i < kMany; ++i) {
        auto chunk = std::make_shared<TerrainChunk>(makeTerrainGrid(kSide, 8), nullptr,
                                                    glm::dvec3(kSide * float(i), 0, 0));
        chunk->detailLevels = buildChunkLevels(chunk->geometry);
        chunks.push_back(chunk);
    }
    for (const auto& chunk : chunks) {
        raise(*chunk, 2.0f);
    }
    refresh.refreshForFrame(chunks, {-100.0f, 50.0f, 0.0f});
    for (std::size_t i = 0; i < kMany; ++i) {
        EXPECT_EQ(fits(*chunks[i]), i < kMany - ChunkLevelRefresh::kFullChunks) << "chunk " << i;
    }
    refresh.finishNow();
}

// An undo or redo swaps a surface back in that had its levels built: they are taken back at
// once, by the frame and by a refresh alike, instead of the chunk being drawn in full until
// they are built again; a surface written since is built anew.
TEST_F(ChunkLevelRefreshTest, ASurfaceThatComesBackTakesBackItsLevels) {
    TerrainChunk& chunk = *chunks.front();
    const std::shared_ptr<Geometry> first = chunk.geometry;
    const auto firstLevels = chunk.detailLevels;
    refresh.refreshForFrame(chunks, {});  // as every frame does
    auto second = std::make_shared<Geometry>(*first);
    second->attribute("position")->data[3 * 40 + 2] = 4.0f;
    chunk.replaceGeometry(second);
    refresh.refreshForFrame(chunks, {});
    ASSERT_TRUE(fits(chunk));
    const auto secondLevels = chunk.detailLevels;
    EXPECT_NE(secondLevels, firstLevels);

    for (const bool byFrame : {true, false}) {
        SCOPED_TRACE(byFrame ? "frame" : "refresh");
        chunk.replaceGeometry(first);  // undo
        byFrame ? refresh.refreshForFrame(chunks, {}) : void(refresh.refresh(chunks));
        EXPECT_EQ(chunk.detailLevels, firstLevels);
        EXPECT_FALSE(refresh.running());
        chunk.replaceGeometry(second);  // redo
        byFrame ? refresh.refreshForFrame(chunks, {}) : void(refresh.refresh(chunks));
        EXPECT_EQ(chunk.detailLevels, secondLevels);
        EXPECT_FALSE(refresh.running());
    }
    raise(chunk, 1.0f);  // the chunk's own copy of the second surface, written
    refresh.refreshForFrame(chunks, {});
    EXPECT_TRUE(fits(chunk));
    EXPECT_NE(chunk.detailLevels, secondLevels);
}

// Written while the worker builds its levels (it may hold the surface or be done with it), a
// chunk is not given levels of the surface it had: it waits for the next build.
TEST_F(ChunkLevelRefreshTest, AChunkWrittenWhileItsBuildRunsIsNotGivenLevelsThatNoLongerFit) {
    for (const auto& chunk : chunks) {
        raise(*chunk, 3.0f);
    }
    const auto before = chunks.back()->detailLevels;
    ASSERT_TRUE(refresh.refresh(chunks));
    EXPECT_FALSE(refresh.refresh(chunks)) << "one build at a time";
    raise(*chunks.back(), -5.0f);
    refresh.finishNow();
    EXPECT_EQ(chunks.back()->detailLevels, before);
    EXPECT_FALSE(fits(*chunks.back()));
    EXPECT_TRUE(fits(*chunks.front()));
    EXPECT_EQ(frameRequests, 1) << "the delivery asks for the frame that builds it again";

    refresh.refreshForFrame(chunks, {});
    EXPECT_TRUE(fits(*chunks.back()));
    EXPECT_FALSE(refresh.running()) << "nothing left for the worker";
}

}  // namespace
}  // namespace ridgemere
