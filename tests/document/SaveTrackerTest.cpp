/*
 * Checks which chunks the next save has to write. A save takes a plan(), writes it and reports it
 * with saved(), and edits or a replacement may arrive in between. What arrives after the plan was
 * made must stay pending.
 */
#include <gtest/gtest.h>

#include "editor/document/SaveTracker.h"

namespace ridgemere {
namespace {

using Chunks = std::vector<std::size_t>;

TEST(SaveTracker, AFirstSaveWritesEverythingThenOnlyWhatChanged) {
    SaveTracker tracker(4);
    EXPECT_TRUE(tracker.pending());
    auto plan = tracker.plan();
    EXPECT_TRUE(plan.complete);
    EXPECT_EQ(plan.chunks, (Chunks{0, 1, 2, 3}));
    tracker.saved(plan);
    EXPECT_FALSE(tracker.pending());

    tracker.edited({2});
    // Chunk 2 is edited twice but planned once, and the plan is in ascending order whatever the
    // order of the edits.
    tracker.edited({2, 0});
    plan = tracker.plan();
    EXPECT_FALSE(plan.complete);
    EXPECT_EQ(plan.chunks, (Chunks{0, 2}));
    EXPECT_TRUE(tracker.plan(true).complete);  // "save as" writes a whole new file
    EXPECT_EQ(tracker.plan(true).chunks.size(), 4u);
}

TEST(SaveTracker, EditsDuringASaveStayPending) {
    SaveTracker tracker(4);
    tracker.saved(tracker.plan());
    tracker.edited({1});
    const auto plan = tracker.plan();
    tracker.edited({1});  // while the save runs
    // The plan covers chunk 1, but only as it was before the second edit, so the chunk may not be
    // marked as saved.
    tracker.saved(plan);
    EXPECT_TRUE(tracker.pending());
    EXPECT_EQ(tracker.plan().chunks, (Chunks{1}));
}

TEST(SaveTracker, AReplacementDuringASaveNeedsAWholeFile) {
    SaveTracker tracker(4);
    const auto plan = tracker.plan();
    tracker.replaced(9);  // a new size while the save runs
    // This plan was for the old four chunks, so finishing it says nothing about the nine new ones.
    tracker.saved(plan);
    EXPECT_TRUE(tracker.plan().complete);
    EXPECT_EQ(tracker.plan().chunks.size(), 9u);

    tracker.matchesFile();  // an opened project
    EXPECT_FALSE(tracker.pending());
    tracker.edited({12});  // outside the terrain: ignored
    EXPECT_FALSE(tracker.pending());
}

}  // namespace
}  // namespace ridgemere
