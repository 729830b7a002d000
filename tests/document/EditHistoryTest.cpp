/*
 * Checks that terrain edits can be undone and redone exactly, whether a step still holds live
 * surfaces or packed ones, and that the history keeps to its budget and its state ids. Most tests
 * drive an EditedTerrain: the recorder sees the chunks before and after a stroke, the resulting
 * step goes into the history, and undo or redo swaps the step's surfaces with those of the chunks.
 * Tests of eviction, ids and failures use hand-made steps without a terrain. The last two tests
 * cover packing and restoring surfaces outside the history.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "editor/document/EditHistory.h"
#include "editor/document/TerrainEdits.h"
#include "tests/document/DocumentTestSupport.h"

namespace ridgemere {
namespace {

using testing::flatTerrain;
using testing::sculptLine;
using testing::surfaces;

// 1024 / 4 is 256 cells a side, at 128 cells a chunk, so each chunk is 512 wide and all four meet
// at the origin.
constexpr TerrainShape kShape{1024.0, 4.0};  // 2 × 2 chunks

// Packs the step's live surfaces, as the editor's worker does soon after each change.
void pack(EditHistory& history, std::uint64_t id) {
    // The step is found by its id, so it can be packed even after an undo has moved the history
    // away from it.
    history.revise(id, packLiveSurfaces);
}

// A terrain with a history, edited stroke by stroke as the editor does; with `packing` off,
// every step stays live, as when the user is quicker than the worker.
struct EditedTerrain {
    ChunkList chunks = flatTerrain(kShape.size, kShape.grid);
    Sculptor sculptor;
    StrokeRecorder recorder;
    EditHistory history;
    bool packing = true;

    explicit EditedTerrain(std::size_t budget = EditHistory::kDefaultBudget) : history(budget) {}

    // Returns whether the stroke made a step. The recorder has to see the chunks before the first
    // chisel step and again after the last, since the step comes from what changed in between.
    // After record() the history's state id is that of the new step, which is how settle() finds
    // it.
    bool stroke(glm::dvec2 from, glm::dvec2 to, ChiselEffect effect = ChiselEffect::Rise) {
        recorder.begin(chunks);
        sculptLine(sculptor, chunks, from, to, 12, effect);
        auto step = recorder.finish(chunks, kShape);
        if (step) {
            history.record(std::move(*step));
            settle(history.stateId());
        }
        return step.has_value();
    }
    // The id is read before the undo, because afterwards stateId() names the state below the step.
    // The step just undone is the one that received new surfaces and needs packing. With nothing
    // left to undo, the id is that of the base state, and packing it has to be harmless.
    bool undo() {
        const auto id = history.stateId();
        const bool done = history.undo([this](EditStep& step) { exchangeSurfaces(chunks, step); });
        settle(id);
        return done;
    }
    bool redo() {
        // The same exchange serves undo and redo: each call swaps what the step holds with what
        // the chunks hold, so the step is ready for the opposite direction. Here the id is read
        // afterwards, when the redone step is the current one.
        const bool done = history.redo([this](EditStep& step) { exchangeSurfaces(chunks, step); });
        settle(history.stateId());
        return done;
    }
    void settle(std::uint64_t id) {
        if (packing) {
            pack(history, id);
        }
    }
};

TEST(EditHistory, UndoAndRedoGiveBackEverySurfaceBitForBitPackedOrLive) {
    // Packed steps rebuild their surfaces from bytes and live ones hand them back, so both ways
    // have to give equal results.
    for (const bool packing : {true, false}) {
        SCOPED_TRACE(packing ? "packed" : "live");
        EditedTerrain terrain;
        terrain.packing = packing;
        const auto flat = surfaces(terrain.chunks);
        // Across the middle, where all four chunks meet, then a lowering over the first.
        ASSERT_TRUE(terrain.stroke({-40.0, -40.0}, {40.0, 40.0}));
        const auto afterFirst = surfaces(terrain.chunks);
        ASSERT_TRUE(terrain.stroke({-30.0, 20.0}, {10.0, -10.0}, ChiselEffect::Lower));
        const auto afterSecond = surfaces(terrain.chunks);
        // Without this a second stroke that changed nothing would let the undo checks below pass
        // without proving anything.
        ASSERT_NE(afterFirst, afterSecond);

        ASSERT_TRUE(terrain.undo());
        EXPECT_EQ(surfaces(terrain.chunks), afterFirst);
        ASSERT_TRUE(terrain.undo());
        EXPECT_EQ(surfaces(terrain.chunks), flat);
        EXPECT_FALSE(terrain.undo());

        ASSERT_TRUE(terrain.redo());
        EXPECT_EQ(surfaces(terrain.chunks), afterFirst);
        ASSERT_TRUE(terrain.redo());
        EXPECT_EQ(surfaces(terrain.chunks), afterSecond);
        EXPECT_FALSE(terrain.redo());

        // The restored chunks still answer rays through their hierarchies.
        for (const auto& chunk : terrain.chunks) {
            // Height is along Z in a chunk's own frame, so a ray from 500 up, pointing down, has
            // to hit the ground.
            EXPECT_TRUE(chunk->raycastLocal({{1.0, 1.0, 500.0}, {0.0, 0.0, -1.0}}));
        }
    }
}

TEST(EditHistory, AnUndoDownToUntouchedGroundSharesTheGroundAgain) {
    for (const bool packing : {true, false}) {
        SCOPED_TRACE(packing ? "packed" : "live");
        EditedTerrain terrain;
        terrain.packing = packing;
        const auto flat = surfaces(terrain.chunks);
        // Kept as a pointer, so that the check after the undo can tell the shared ground itself
        // from a copy with equal values.
        const auto ground = terrain.chunks[0]->groundGeometry();
        // Lists the chunks that have a surface of their own instead of the shared ground.
        auto written = [&] {
            std::vector<std::size_t> indices;
            for (std::size_t i = 0; i < terrain.chunks.size(); ++i) {
                if (!terrain.chunks[i]->sharesSurface()) {
                    indices.push_back(i);
                }
            }
            return indices;
        };
        // Within one chunk, then back.
        ASSERT_TRUE(terrain.stroke({-400.0, -400.0}, {-300.0, -400.0}));
        const auto touched = written();
        ASSERT_EQ(touched.size(), 1u);
        ASSERT_TRUE(terrain.undo());
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(terrain.chunks[touched[0]]->geometry, ground);
        EXPECT_EQ(surfaces(terrain.chunks), flat);

        // Written again, the chunk copies the ground and the others keep it.
        ASSERT_TRUE(terrain.stroke({-400.0, -300.0}, {-300.0, -300.0}, ChiselEffect::Lower));
        EXPECT_EQ(written(), touched);
        const auto lowered = surfaces(terrain.chunks);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            // True for each untouched chunk and false for the touched one, so one line checks that
            // the stroke changed its chunk and that writing it did not alter the ground the others
            // share.
            EXPECT_EQ(lowered[i] == flat[i], i != touched[0]) << "chunk " << i;
        }
        // Goes down to the shared ground and up again, so the redo has to replace a shared surface
        // with the chunk's own.
        ASSERT_TRUE(terrain.undo());
        ASSERT_TRUE(terrain.redo());
        EXPECT_EQ(surfaces(terrain.chunks), lowered);
    }
}

TEST(EditHistory, ALiveStepCountsWholeAndDropsNothingUntilItIsPacked) {
    EditedTerrain terrain;
    terrain.packing = false;
    ASSERT_TRUE(terrain.stroke({-300.0, -300.0}, {-260.0, -300.0}));
    const std::size_t live = terrain.history.memoryBytes();
    // 129 × 129 vertices at 24 bytes and 128 × 128 × 6 indices at 2 bytes make 595,992 bytes, so
    // the step has to count a little more than the bare arrays.
    EXPECT_GT(live, 596'000u);  // one 128-cell chunk's positions, normals and indices

    // A budget that two live steps outgrow and two packed ones fit.
    EditedTerrain small(live);
    small.packing = false;
    ASSERT_TRUE(small.stroke({-300.0, -300.0}, {-260.0, -300.0}));
    const auto firstId = small.history.stateId();
    ASSERT_TRUE(small.stroke({300.0, 300.0}, {260.0, 300.0}));
    EXPECT_EQ(small.history.size(), 2u);
    pack(small.history, firstId);
    // One packed step and one live step together are still over the budget, yet nothing may be
    // dropped before the second has had its chance to shrink.
    EXPECT_EQ(small.history.size(), 2u);  // the second is still live
    // No undo has happened, so the current state id is the second step's.
    pack(small.history, small.history.stateId());
    EXPECT_EQ(small.history.size(), 2u);
    EXPECT_LE(small.history.memoryBytes(), small.history.budget());
}

TEST(EditHistory, APackingThatLandsAfterAnUndoLeavesTheStepsNewSurfacesAlone) {
    EditedTerrain terrain;
    terrain.packing = false;
    const auto flat = surfaces(terrain.chunks);
    ASSERT_TRUE(terrain.stroke({-40.0, -40.0}, {40.0, 40.0}));
    const auto sculpted = surfaces(terrain.chunks);
    const auto id = terrain.history.stateId();
    // The worker packs the press's surfaces while the user undoes the stroke.
    std::vector<std::shared_ptr<Geometry>> packing;
    // Only collects pointers to the surfaces the step holds now, those from before the stroke.
    // Packing them happens outside the history, which leaves room for the undo in between.
    terrain.history.revise(id, [&](EditStep& step) { packing = liveSurfaces(step); });
    auto packed = packSurfaces(packing);
    ASSERT_TRUE(terrain.undo());
    // By now the undo has put the sculpted surfaces into the step. settlePacked() is given the
    // pointers that were packed along with the result, and must not overwrite surfaces that came
    // later. If it did, the redo below would bring back flat ground.
    terrain.history.revise(id,
                           [&](EditStep& step) { settlePacked(step, packing, std::move(packed)); });
    EXPECT_EQ(surfaces(terrain.chunks), flat);
    ASSERT_TRUE(terrain.redo());
    EXPECT_EQ(surfaces(terrain.chunks), sculpted);
}

TEST(EditHistory, ANewEditAfterAnUndoDropsTheRedoSteps) {
    EditedTerrain terrain;
    ASSERT_TRUE(terrain.stroke({-40.0, 0.0}, {40.0, 0.0}));
    ASSERT_TRUE(terrain.stroke({0.0, -40.0}, {0.0, 40.0}));
    ASSERT_TRUE(terrain.undo());
    const auto afterFirst = surfaces(terrain.chunks);
    ASSERT_TRUE(terrain.stroke({100.0, 100.0}, {120.0, 100.0}));
    // The undone stroke can no longer be reached, so two steps remain: the first stroke and the
    // new one.
    EXPECT_FALSE(terrain.history.canRedo());
    EXPECT_EQ(terrain.history.size(), 2u);
    // Leads back to the state the new stroke began from, not to the dropped one.
    ASSERT_TRUE(terrain.undo());
    EXPECT_EQ(surfaces(terrain.chunks), afterFirst);
}

TEST(EditHistory, AStrokeThatTouchesNothingOrOutlivesItsTerrainMakesNoStep) {
    EditedTerrain terrain;
    EXPECT_FALSE(terrain.stroke({5000.0, 5000.0}, {5100.0, 5000.0}));  // off the terrain

    // The recorder is driven by hand, because stroke() gives no chance to swap the terrain between
    // begin() and finish().
    terrain.recorder.begin(terrain.chunks);
    terrain.chunks = flatTerrain(512.0, 4.0);  // a rebuild during the stroke
    sculptLine(terrain.sculptor, terrain.chunks, {0.0, 0.0}, {10.0, 0.0}, 3);
    // The chunks seen at the start are gone, so there is nothing a step could be undone into.
    EXPECT_FALSE(terrain.recorder.finish(terrain.chunks, {512.0, 4.0}));
    EXPECT_EQ(terrain.history.size(), 0u);
}

TEST(EditHistory, AStepKeepsOnlyTheChunksTheStrokeTouchedPacked) {
    EditedTerrain terrain;
    // Well inside chunk 0 (the −X, −Z corner).
    ASSERT_TRUE(terrain.stroke({-300.0, -300.0}, {-260.0, -300.0}));
    // One flat 128-cell chunk, packed to well under its 596 kB.
    EXPECT_LT(terrain.history.memoryBytes(), 596'000u / 2);
    std::vector<std::size_t> touched;
    // Notes the chunk numbers first and then still makes the exchange, so the terrain and the
    // history stay in agreement.
    terrain.history.undo([&](EditStep& step) {
        for (const auto& record : step.chunks) {
            touched.push_back(record.chunk);
        }
        exchangeSurfaces(terrain.chunks, step);
    });
    EXPECT_EQ(touched, std::vector<std::size_t>{0});
}

TEST(EditHistory, OldestStepsGoFirstAndTheNewestStaysWhateverItsSize) {
    // The bytes are only filler with a known size. They are never unpacked, since the callbacks of
    // this test do nothing.
    EditStep small;
    small.chunks.push_back({0, PackedSurface(1000), nullptr});
    EditStep large;
    large.chunks.push_back({0, PackedSurface(5000), nullptr});
    auto noop = [](EditStep&) {};

    // Exactly three small steps fit, so the fourth brings the total to four and one has to go.
    EditHistory history(3 * small.bytes());
    history.record(small);
    history.record(small);
    history.record(small);
    EXPECT_EQ(history.size(), 3u);
    history.record(small);
    EXPECT_EQ(history.size(), 3u);  // the oldest went
    EXPECT_LE(history.memoryBytes(), history.budget());

    // Adding it pushes out all three small steps. The newest step is exempt from the budget, or a
    // very large edit could not be undone at all.
    history.record(large);  // larger than the whole budget: alone, but still undoable once
    EXPECT_EQ(history.size(), 1u);
    EXPECT_TRUE(history.undo(noop));
    EXPECT_FALSE(history.undo(noop));
    EXPECT_TRUE(history.redo(noop));
}

TEST(EditHistory, StateIdsTellSavedStatesApart) {
    // Room for one step of 6000 bytes but not for two, which the eviction at the end relies on.
    EditHistory history(10'000);
    auto noop = [](EditStep&) {};
    const auto start = history.stateId();
    // An empty step still gets an id of its own, so ids do not depend on what a step contains.
    history.record({});
    const auto one = history.stateId();
    EXPECT_NE(one, start);
    history.undo(noop);
    EXPECT_EQ(history.stateId(), start);
    history.redo(noop);
    EXPECT_EQ(history.stateId(), one);

    // An undo and a different edit do not come back to a saved id.
    history.undo(noop);
    // Recorded from the start state, this step takes the place of the undone one. Reusing its id
    // would make a different terrain look like the saved one.
    history.record({});
    EXPECT_NE(history.stateId(), one);
    EXPECT_NE(history.stateId(), start);

    // Evicted steps leave their id behind as the base state.
    EditStep big;
    big.chunks.push_back({0, PackedSurface(6000), nullptr});
    history.record(big);
    const auto afterBig = history.stateId();
    // Two big steps exceed 10,000 bytes, so the first is evicted. The undo then reaches the oldest
    // state left, which is the one after the evicted step and must still carry that step's id.
    history.record(big);
    history.undo(noop);
    EXPECT_EQ(history.stateId(), afterBig);
}

TEST(EditHistory, AFailedExchangeLeavesTheHistoryWhereItWas) {
    EditHistory history;
    history.record({});
    const auto id = history.stateId();
    // The exception reaches the caller, and the step must stay on the undo side, so the position
    // may move only after the exchange has succeeded.
    EXPECT_THROW(history.undo([](EditStep&) { throw std::runtime_error("disk"); }),
                 std::runtime_error);
    EXPECT_EQ(history.stateId(), id);
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

TEST(TerrainEdits, SculptedChunksPackIntoAFreshTerrainBitForBit) {
    EditedTerrain terrain;
    ASSERT_TRUE(terrain.stroke({-40.0, -40.0}, {40.0, 40.0}));
    ASSERT_TRUE(terrain.stroke({200.0, 200.0}, {260.0, 200.0}, ChiselEffect::Ramp));
    const auto records = sculptedChunks(terrain.chunks);
    // The first stroke crosses the point where the four chunks meet, so all of them have their own
    // surface. The second adds to one of these.
    EXPECT_EQ(records.size(), 4u);

    ChunkList fresh = flatTerrain(kShape.size, kShape.grid);
    restoreChunks(fresh, records);
    EXPECT_EQ(surfaces(fresh), surfaces(terrain.chunks));

    // 512 / 4 is 128 cells, a single chunk, so the records of chunks 1 to 3 have nowhere to go.
    ChunkList smaller = flatTerrain(512.0, 4.0);
    EXPECT_THROW(restoreChunks(smaller, records), std::out_of_range);
}

TEST(PackedSurface, ASurfaceOfOtherCountsIsRefusedAndChangesNothing) {
    // Both terrains are a single chunk, but of 128 and 64 cells a side: 16,641 vertices against
    // 4,225.
    const ChunkList large = flatTerrain(512.0, 4.0);
    const ChunkList small = flatTerrain(64.0, 1.0);
    const PackedSurface packed = packSurface(*large[0]->geometry);
    const auto before = surfaces(small);
    EXPECT_THROW(restoreSurface(*small[0], packed), std::invalid_argument);
    // Cut to 10 bytes, the packed data is incomplete, and it is refused with the same exception as
    // a wrong count.
    EXPECT_THROW(restoreSurface(*small[0], std::span<const std::byte>(packed).first(10)),
                 std::invalid_argument);
    EXPECT_EQ(surfaces(small), before);
}

}  // namespace
}  // namespace ridgemere
