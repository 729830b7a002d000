/*
 * Checks that TerrainMeshes keeps the scene root in step with the chunk list of a TerrainDocument.
 * The document listens to the settings and builds the chunks; TerrainMeshes adds them to the root
 * as they come, gives them the material and takes them out again when the list is replaced or it
 * is destroyed itself. Each test opens a document, creates the meshes as a local that ends before
 * the document does, and compares the root's chunks with the document's.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/scene/Material.h"
#include "editor/viewport/content/TerrainMeshes.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

class TerrainMeshesTest : public ::testing::Test {
  protected:
    // The settings are written before the document is created, so it builds once, with these
    // values.
    void open(double size, double grid) {
        stores.settings.set(&SettingsState::geometrySize, size);
        stores.settings.set(&SettingsState::geometryGridSize, grid);
        document = std::make_unique<TerrainDocument>(stores.settings);
    }

    void finish() {
        ASSERT_TRUE(waitUntil([this] { return !document->building(); }));
    }

    Scene& root() { return *stores.sceneGraph.state().scene; }

    // Gives raw pointers in child order without the other children, so that comparing with
    // documentChunks() checks identity and order in one step.
    std::vector<const TerrainChunk*> chunksInRoot() {
        std::vector<const TerrainChunk*> result;
        for (const auto& child : root().children()) {
            if (auto* chunk = dynamic_cast<const TerrainChunk*>(child.get())) {
                result.push_back(chunk);
            }
        }
        return result;
    }

    std::vector<const TerrainChunk*> documentChunks() {
        std::vector<const TerrainChunk*> result;
        for (const auto& chunk : document->chunks()) {
            result.push_back(chunk.get());
        }
        return result;
    }

    // The document is constructed on stores.settings, so stores must outlive it.
    Stores stores{nullptr};
    std::unique_ptr<TerrainDocument> document;
};

TEST_F(TerrainMeshesTest, ShowsTheChunksAsTheyComeAfterWhatTheRootHeldWithTheMaterial) {
    root().add(std::make_shared<Group>());  // something that is not the terrain's
    open(768, 1);                           // 36 chunks
    int built = 0;
    TerrainMeshes meshes(*document, stores.sceneGraph, [&] { ++built; });
    auto first = std::make_shared<BasicMaterial>();
    meshes.setMaterial(first);
    ASSERT_TRUE(waitUntil([this] { return !document->chunks().empty(); }));
    auto second = std::make_shared<StandardMaterial>();
    meshes.setMaterial(second);
    finish();

    // 36 chunks and the group that was there before.
    ASSERT_EQ(root().children().size(), 37u);
    EXPECT_EQ(chunksInRoot(), documentChunks());
    for (const auto& chunk : document->chunks()) {
        EXPECT_EQ(chunk->material, second);
    }
    EXPECT_EQ(built, 1);
}

TEST_F(TerrainMeshesTest, AReplacedListLeavesTheSceneAndTheNewOneComes) {
    open(768, 4);
    int built = 0;
    TerrainMeshes meshes(*document, stores.sceneGraph, [&] { ++built; });
    finish();
    // The copy keeps the replaced chunks alive, so their parent can be checked after the rebuild.
    const ChunkList old = document->chunks();
    stores.settings.set(&SettingsState::geometryGridSize, 8);  // a rebuild
    finish();
    for (const auto& chunk : old) {
        EXPECT_EQ(chunk->parent(), nullptr) << "a chunk of the replaced list is still shown";
    }
    EXPECT_EQ(chunksInRoot(), documentChunks());
    ASSERT_TRUE(document->undo());  // an adopted list
    // There is no finish() before this: the four chunks of grid 4 must be back as soon as undo
    // returns, in place of the single chunk of grid 8 (768 / 8 is 96 cells a side).
    EXPECT_EQ(document->chunks().size(), 4u);
    EXPECT_EQ(chunksInRoot(), documentChunks());
    EXPECT_EQ(built, 3);  // the first build, the rebuild and the adopted list
}

TEST_F(TerrainMeshesTest, TakesItsChunksOutOfTheSceneWhenItGoes) {
    open(768, 4);
    finish();
    {
        TerrainMeshes meshes(*document, stores.sceneGraph);
        EXPECT_EQ(chunksInRoot(), documentChunks());  // a list already built shows at once
    }
    EXPECT_TRUE(chunksInRoot().empty());
    // The document still owns its chunks; only their place in the scene is gone.
    for (const auto& chunk : document->chunks()) {
        EXPECT_EQ(chunk->parent(), nullptr);
    }
}

}  // namespace
}  // namespace ridgemere
