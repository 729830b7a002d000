/*
 * Checks how TerrainChunks turns the size and grid settings into chunks in the scene root, in the
 * shared ref and in the chunk store. The fixture subscribes to the store first; mount() then
 * writes the settings and creates the object, which builds in the background, and finish() polls
 * until no build is running. Later settings changes reach the object through the settings store
 * and replace the whole list. The callbacks record progress and count releases and finished
 * builds, so the tests can check the course of a build as well as its result.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/Material.h"
#include "editor/viewport/content/TerrainChunks.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

class TerrainChunksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        published = stores.chunks.subscribe([this](const ChunkState& now, const ChunkState&) {
            // The size is noted at the moment of publishing because one list object grows through
            // a build; read afterwards, every entry would show the final length.
            publications.push_back({now.chunks.get(), now.chunks->size()});
        });
    }

    // The settings are written before the object is created, so its first build already uses them
    // and neither write counts as a rebuild.
    void mount(double size, double grid) {
        stores.settings.setGeometrySize(size);
        stores.settings.setGeometryGridSize(grid);
        TerrainChunks::Callbacks callbacks;
        callbacks.progress = [this](const TerrainBuildProgress& p) { progress.push_back(p); };
        callbacks.released = [this] { ++released; };
        callbacks.built = [this] { ++built; };
        chunks = std::make_unique<TerrainChunks>(stores.settings, stores.chunks, stores.sceneGraph,
                                                 ref, callbacks);
    }

    // A timeout is recorded as a failure but returns only from this helper, so the calling test
    // still runs on.
    void finish() {
        ASSERT_TRUE(waitUntil([this] { return !chunks->building(); }));
    }

    Scene& root() { return *stores.sceneGraph.state().scene; }

    // Keeps the root's child order and passes over children of other types, so the result can be
    // compared with ref index by index.
    std::vector<TerrainChunk*> chunksInRoot() {
        std::vector<TerrainChunk*> result;
        for (const auto& child : root().children()) {
            if (auto* chunk = dynamic_cast<TerrainChunk*>(child.get())) {
                result.push_back(chunk);
            }
        }
        return result;
    }

    struct Publication {
        // Held only to compare identity; it does not keep the list alive.
        const ChunkList* list;
        std::size_t size;
    };

    // stores and ref are declared before chunks, which works on both, so they are destroyed after
    // it.
    Stores stores{nullptr};
    std::shared_ptr<ChunkList> ref;
    std::unique_ptr<TerrainChunks> chunks;
    Subscription published;
    std::vector<Publication> publications;
    std::vector<TerrainBuildProgress> progress;
    int released = 0;
    int built = 0;
};

TEST_F(TerrainChunksTest, MountBuildsIntoTheRootAndPublishesOneListAfterEveryChunk) {
    root().add(std::make_shared<Group>());  // something that is not the terrain's
    mount(768, 4);
    auto material = std::make_shared<StandardMaterial>();
    chunks->setMaterial(material);
    // Drops whatever was published up to here, so that the count below covers only the chunks as
    // they come in.
    publications.clear();
    finish();

    ASSERT_EQ(ref->size(), 4u);
    EXPECT_EQ(stores.chunks.state().chunks, ref);
    // The same list object each time, one chunk longer each time.
    ASSERT_EQ(publications.size(), 4u);
    for (std::size_t i = 0; i < publications.size(); ++i) {
        EXPECT_EQ(publications[i].list, ref.get());
        EXPECT_EQ(publications[i].size, i + 1);
    }
    // In the root after what was there, in creation order, every one with the material.
    ASSERT_EQ(root().children().size(), 5u);
    // 768 / 4 is 192 cells a side, laid out as 2 × 2 chunks 384 units wide, so the centres lie 192
    // from the middle. x runs fastest, then z.
    const std::vector<glm::vec3> origins{
        {-192, 0, -192}, {192, 0, -192}, {-192, 0, 192}, {192, 0, 192}};
    for (std::size_t i = 0; i < 4; ++i) {
        // Child 0 is the group added before the mount, hence the offset of one.
        EXPECT_EQ(root().children()[i + 1], (*ref)[i]);
        EXPECT_EQ((*ref)[i]->worldPosition(), origins[i]);
        EXPECT_EQ((*ref)[i]->material, material);
    }
    EXPECT_EQ(built, 1);
    EXPECT_EQ(chunks->buildCount(), 1u);
}

TEST_F(TerrainChunksTest, OnlyARealChangeOfSizeOrGridRebuildsEveryChunk) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> change;
        bool rebuilds;
        std::size_t chunksAfter;
    };
    // The cases run in this order on one terrain, each starting from the settings the one before
    // left. Size 1024 at grid 4 is 256 cells a side, still 2 × 2 chunks; grid 8 makes that 128
    // cells, which fit one chunk; size 64 at grid 8 is only 8 cells.
    const Case cases[] = {
        {"same size", [](SettingsStore& s) { s.setGeometrySize(768); }, false, 4},
        {"same grid", [](SettingsStore& s) { s.setGeometryGridSize(4); }, false, 4},
        {"another setting", [](SettingsStore& s) { s.setSunHeight(10); }, false, 4},
        {"new size, same layout", [](SettingsStore& s) { s.setGeometrySize(1024); }, true, 4},
        {"new grid", [](SettingsStore& s) { s.setGeometryGridSize(8); }, true, 1},
        {"new size", [](SettingsStore& s) { s.setGeometrySize(64); }, true, 1},
    };
    mount(768, 4);
    finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holding the old list keeps its address in use, so a new list cannot compare equal to it
        // by chance.
        const auto oldList = ref;
        // A copy of the pointers, which keeps the old chunks alive so their parent can still be
        // asked for after the rebuild.
        const auto oldChunks = *ref;
        const auto buildsBefore = chunks->buildCount();
        c.change(stores.settings);
        finish();

        EXPECT_EQ(chunks->buildCount(), buildsBefore + (c.rebuilds ? 1 : 0));
        EXPECT_EQ(ref == oldList, !c.rebuilds);
        ASSERT_EQ(ref->size(), c.chunksAfter);
        EXPECT_EQ(stores.chunks.state().chunks, ref);
        if (c.rebuilds) {
            for (const auto& old : oldChunks) {
                EXPECT_EQ(old->parent(), nullptr) << "an old chunk is still in the scene";
            }
        }
        const auto inRoot = chunksInRoot();
        ASSERT_EQ(inRoot.size(), ref->size());
        for (std::size_t i = 0; i < inRoot.size(); ++i) {
            EXPECT_EQ(inRoot[i], (*ref)[i].get());
        }
    }
    EXPECT_EQ(released, 4);  // the mount and three rebuilds
}

TEST_F(TerrainChunksTest, BackgroundBuildGivesTheChunksOfASynchronousBuild) {
    mount(768, 1);  // 36 chunks of 128 × 128 cells
    finish();
    // The same size and grid built in one call serve as the reference, so no geometry has to be
    // written out here.
    const auto expected = buildTerrainChunks(768, 1);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(ref->size(), expected->size());
    for (std::size_t i = 0; i < ref->size(); ++i) {
        SCOPED_TRACE(i);
        const TerrainChunk& got = *(*ref)[i];
        const TerrainChunk& want = *(*expected)[i];
        EXPECT_EQ(got.worldMatrix(), want.worldMatrix());
        for (const char* name : {"position", "normal", "uv"}) {
            EXPECT_EQ(got.geometry->attribute(name)->data, want.geometry->attribute(name)->data)
                << name;
        }
        EXPECT_EQ(got.geometry->index.u16, want.geometry->index.u16);
        EXPECT_EQ(got.hierarchy().nodes().size(), want.hierarchy().nodes().size());
    }
    // Progress went from 0 to the end without going back.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().built, 0u);
    EXPECT_EQ(progress.back().built, 36u);
    EXPECT_EQ(progress.back().text(), "36 / 36");
    EXPECT_DOUBLE_EQ(progress.back().fraction(), 1.0);
    // Equal neighbours are allowed: a report may repeat a count but may not lower it.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].built, progress[i - 1].built);
        EXPECT_EQ(progress[i].total, 36u);
    }
}

TEST_F(TerrainChunksTest, ANewerChangeCancelsTheBuildsBeforeIt) {
    // Chunks built but not yet taken over never show; chunks taken over leave again.
    for (const bool takeSomeOver : {false, true}) {
        SCOPED_TRACE(takeSomeOver ? "after some chunks came" : "before any chunk came");
        // The old object has to go before mount() writes the settings, or it would answer them
        // with rebuilds of its own.
        chunks.reset();
        mount(5120, 1);  // 1600 chunks
        if (takeSomeOver) {
            ASSERT_TRUE(waitUntil([this] { return chunks->progress().built >= 1; }));
        }
        // Copies the chunks taken over so far, which keeps them alive for the parent check after
        // their removal.
        const auto early = *ref;
        built = 0;
        stores.settings.setGeometryGridSize(4);  // 100 chunks, cancelled at once by the next
        // Cleared between the two changes, so everything recorded from here on must carry the list
        // of the last build; one late publication from a cancelled build would show up as a
        // foreign pointer.
        publications.clear();
        stores.settings.setGeometrySize(512);  // 1 chunk
        finish();

        ASSERT_EQ(ref->size(), 1u);
        EXPECT_EQ(stores.chunks.state().chunks, ref);
        for (const auto& p : publications) {
            EXPECT_EQ(p.list, ref.get());
        }
        EXPECT_EQ(chunksInRoot(), std::vector<TerrainChunk*>{(*ref)[0].get()});
        for (const auto& old : early) {
            EXPECT_EQ(old->parent(), nullptr);
        }
        EXPECT_EQ(built, 1);  // only the last build finished
        EXPECT_EQ(chunks->progress().text(), "1 / 1");
        stores.settings.setGeometryGridSize(1);  // back to the start for the next round
        stores.settings.setGeometrySize(5120);
    }
}

TEST_F(TerrainChunksTest, TheMaterialStepReachesChunksInAndChunksToCome) {
    mount(768, 1);
    auto first = std::make_shared<BasicMaterial>();
    chunks->setMaterial(first);
    // At least one chunk must already wear the first material, so that the second has to replace
    // it there as well as reach the chunks still to come.
    ASSERT_TRUE(waitUntil([this] { return chunks->progress().built >= 1; }));
    auto second = std::make_shared<StandardMaterial>();
    chunks->setMaterial(second);
    finish();
    for (const auto& chunk : *ref) {
        EXPECT_EQ(chunk->material, second);
    }
}

TEST_F(TerrainChunksTest, ASizeTheLayoutRefusesLeavesAnEmptyTerrainAndSaysWhy) {
    testing::LogCapture log;
    mount(512, 4);
    finish();
    stores.settings.set([](SettingsState& s) { s.geometrySize = 0; });
    // A refused layout must also end the building state, otherwise this wait would time out.
    finish();
    EXPECT_TRUE(ref->empty());
    EXPECT_EQ(stores.chunks.state().chunks, ref);
    EXPECT_TRUE(chunksInRoot().empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Failed to build the terrain"), std::string::npos);
    // A usable size afterwards builds again.
    stores.settings.setGeometrySize(64);
    finish();
    // The grid is still 4, so 64 / 4 gives 16 cells a side, which fit one chunk.
    EXPECT_EQ(ref->size(), 1u);
}

}  // namespace
}  // namespace ridgemere
