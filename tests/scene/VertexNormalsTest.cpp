#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/Geometry.h"
#include "editor/scene/VertexNormals.h"

namespace ridgemere {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> kUp = {0, 0, 1};

struct NormalCase {
    std::string name;
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<float> expected;  // unit normals, x, y, z per vertex
};

class EdgeInputs : public ::testing::TestWithParam<NormalCase> {};

TEST_P(EdgeInputs, GiveUnitNormalsWithoutSpoilingNeighbours) {
    const NormalCase& c = GetParam();
    std::vector<float> normals(c.positions.size(), 7.0f);
    computeVertexNormals(c.positions, std::span<const std::uint16_t>(c.indices),
                         TriangleOrder::List, normals);
    ASSERT_EQ(normals.size(), c.expected.size());
    for (std::size_t i = 0; i < normals.size(); ++i) {
        EXPECT_FLOAT_EQ(normals[i], c.expected[i]) << "component " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Normals, EdgeInputs,
    ::testing::Values(
        NormalCase{"EmptyMesh", {}, {}, {}},
        // A big flat and a small standing triangle share vertex 0: face vectors (0, 0, 16) and
        // (1, 0, 0); vertex 5 is in no triangle.
        NormalCase{"AreaWeighted",
                   {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, -1, 0, 9, 9, 9},
                   {0, 1, 2, 0, 3, 4},
                   {1 / std::sqrt(257.0f), 0, 16 / std::sqrt(257.0f), 0, 0, 1, 0, 0, 1, 1, 0, 0, 1,
                    0, 0, 0, 0, 1}},
        // Three corners on one line: no area, so no direction; +Z instead of a zero normal.
        NormalCase{"DegenerateTriangle",
                   {0, 0, 0, 1, 1, 1, 2, 2, 2},
                   {0, 1, 2},
                   {0, 0, 1, 0, 0, 1, 0, 0, 1}},
        // Vertex 3 is NaN: its triangle adds nothing, the clean triangle beside it still counts.
        NormalCase{"NaNPosition",
                   {0, 0, 0, 1, 0, 0, 0, 1, 0, kNaN, 0, 0},
                   {0, 1, 2, 1, 3, 2},
                   {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
        // Facing down: the winding decides the direction.
        NormalCase{
            "Clockwise", {0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2}, {0, 0, -1, 0, 0, -1, 0, 0, -1}}),
    [](const auto& info) { return info.param.name; });

TEST(VertexNormals, RefuseAnIndexOutOfRangeBeforeWriting) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<std::uint16_t> indices = {0, 1, 3};
    std::vector<float> normals(positions.size(), 7.0f);
    try {
        computeVertexNormals(positions, std::span<const std::uint16_t>(indices),
                             TriangleOrder::List, normals);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("vertex 3 of only 3"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(normals, std::vector<float>(9, 7.0f));

    std::vector<float> tooShort(3);
    EXPECT_THROW(computeVertexNormals(positions, std::monostate{}, TriangleOrder::List, tooShort),
                 std::invalid_argument);
}

// A unit square as a strip and as a fan: every triangle faces +Z only if the strip's odd
// triangles are turned round.
TEST(VertexNormals, StripsAndFansKeepOneFacing) {
    const std::vector<float> strip = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<float> fan = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    for (const auto& [positions, order] :
         {std::pair{strip, TriangleOrder::Strip}, std::pair{fan, TriangleOrder::Fan}}) {
        std::vector<float> normals(positions.size());
        computeVertexNormals(positions, std::monostate{}, order, normals);
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(std::vector<float>(normals.begin() + v * 3, normals.begin() + v * 3 + 3), kUp)
                << "vertex " << v;
        }
    }
}

TEST(VertexNormals, GeometryUsesItsDrawModeAndIndexWidth) {
    Geometry geometry;
    geometry.mode = DrawMode::TriangleStrip;
    geometry.setAttribute("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3);
    geometry.setIndex32({0, 1, 2, 3});
    geometry.computeVertexNormals();
    const Attribute* normal = geometry.attribute("normal");
    ASSERT_NE(normal, nullptr);
    for (std::size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(normal->data[v * 3 + 2], 1.0f) << "vertex " << v;
    }
}

}  // namespace
}  // namespace ridgemere
