/*
 * Checks two rules for the terrain's look: which material is drawn for a chosen type and wireframe
 * setting, and where a matcap image is sampled for an eye and a normal. Both are tables of inputs
 * and expected results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/viewport/lighting/LightingRules.h"
#include "editor/viewport/materials/MaterialRules.h"

namespace ridgemere {
namespace {

TEST(ChooseTerrainMaterial, WireframeAlwaysUsesTheLitMaterial) {
    struct Case {
        MaterialType type;
        bool wireframe;
        MaterialType expected;
    };
    const Case cases[] = {
        {MaterialType::Environment, false, MaterialType::Environment},
        {MaterialType::Environment, true, MaterialType::Environment},
        {MaterialType::Matcap, false, MaterialType::Matcap},
        {MaterialType::Matcap, true, MaterialType::Environment},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseTerrainMaterial(c.type, c.wireframe), c.expected)
            << int(c.type) << " wireframe " << c.wireframe;
    }
}

TEST(MatcapUv, ReadsTheImageAsASphereSeenFromTheFront) {
    struct Case {
        glm::vec3 eye, normal;
        glm::vec2 uv;
    };
    const float s = std::sqrt(0.5f);
    // Expected coordinates are 0.5 plus 0.495 times the normal's sideways and upward parts as the
    // eye sees them, so a rim normal reads 0.995 or 0.005, just inside the image. The tilted
    // normal gives 0.5 - 0.495 * 0.7071 = 0.15.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 1}, {0.5f, 0.5f}},
        {{0, 0, 1}, {0, 1, 0}, {0.5f, 0.995f}},
        {{0, 0, 1}, {1, 0, 0}, {0.995f, 0.5f}},
        {{0, 0, 1}, {-1, 0, 0}, {0.005f, 0.5f}},
        {{0, 0, 1}, {0, -s, s}, {0.5f, 0.5f - 0.495f * s}},
        // Off-centre eye: the normal facing the eye still samples the centre.
        {{s, 0, s}, {s, 0, s}, {0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        const glm::vec2 uv = matcapUv(c.eye, c.normal);
        EXPECT_NEAR(uv.x, c.uv.x, 1e-6);
        EXPECT_NEAR(uv.y, c.uv.y, 1e-6);
    }
}

}  // namespace
}  // namespace ridgemere
