// What the editor's own export writes, the import shows: one white unlit mesh lying flat.
#include <gtest/gtest.h>

#include "editor/io/export/GltfExport.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/terrain/TerrainGrid.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

TEST(ExportRoundTrip, DefaultTerrainImportsAsOneWhiteUnlitMeshLyingFlat) {
    const std::shared_ptr<const Geometry> grid = makeTerrainGrid(512.0, 128);
    // The text is imported from memory, with no folder to look in, so the export must carry its
    // buffer inside the text.
    const std::string text = exportTerrainText({ExportPart{grid, glm::dvec3(0.0)}});
    const auto r = importGltf(toBytes(text), {});
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.scene->children().size(), 1u);
    auto* mesh = dynamic_cast<Mesh*>(r.scene->children()[0].get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(findAll<Light>(*r.scene).empty());

    // An unlit material arrives as BasicMaterial; a lit one would make this cast null.
    auto* material = dynamic_cast<BasicMaterial*>(mesh->material.get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->color, glm::vec3(1.0f));
    EXPECT_FALSE(material->transparent);

    // The 3x3 part drops the translation and turns the grid's own normal, +Z, into world space,
    // where it must point along +Y.
    const glm::vec3 up = glm::mat3(mesh->worldMatrix()) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);

    const Geometry& g = *mesh->geometry;
    EXPECT_EQ(g.vertexCount(), grid->vertexCount());
    EXPECT_EQ(g.index.type, IndexType::U16);
    EXPECT_EQ(g.index.u16, grid->index.u16);
    // Compared float for float, without tolerance: a digit lost in writing or reading the file
    // would show here.
    EXPECT_EQ(g.attribute("position")->data, grid->attribute("position")->data);
    EXPECT_EQ(g.attribute("uv")->data, grid->attribute("uv")->data);
}

}  // namespace
}  // namespace ridgemere
