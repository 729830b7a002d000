#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/VertexNormals.h"
#include "editor/sculpt/Chisel.h"
#include "editor/sculpt/ChiselUpdate.h"
#include "editor/sculpt/SphereGeometry.h"
#include "editor/sculpt/StrokeSpacing.h"
#include "tests/sculpt/SculptTestSupport.h"

namespace ridgemere {
namespace {

using testing::localVertex;
using testing::worldVertex;

struct ModeRow {
    bool ctrlToApply;
    bool ctrlHeld;
    ChiselMode mode;
};

class ModeTable : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ModeTable, PicksApplyOrMove) {
    EXPECT_EQ(chiselMode(GetParam().ctrlToApply, GetParam().ctrlHeld), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Chisel, ModeTable,
                         ::testing::Values(ModeRow{false, false, ChiselMode::Apply},
                                           ModeRow{false, true, ChiselMode::Move},
                                           ModeRow{true, true, ChiselMode::Apply},
                                           ModeRow{true, false, ChiselMode::Move}));

float radiusOf(const Mesh& mesh) {
    const auto& p = mesh.geometry->attribute("position")->data;
    return std::sqrt(p[3 * 40] * p[3 * 40] + p[3 * 40 + 1] * p[3 * 40 + 1] +
                     p[3 * 40 + 2] * p[3 * 40 + 2]);
}

TEST(ChiselBrush, HoldsARedAndABlueSphere) {
    Chisel chisel({32, 0.25, 0.5});
    ASSERT_EQ(chisel.children().size(), 2u);
    EXPECT_EQ(chisel.children()[0], chisel.outerSphere());
    EXPECT_EQ(chisel.children()[1], chisel.innerSphere());
    EXPECT_TRUE(chisel.visible);
    EXPECT_EQ(chisel.position, glm::vec3(0));

    EXPECT_NEAR(radiusOf(*chisel.outerSphere()), 16.0f, 1e-4f);
    EXPECT_NEAR(radiusOf(*chisel.innerSphere()), 4.0f, 1e-5f);
    const BasicMaterial& outer = *chisel.outerMaterial();
    const BasicMaterial& inner = *chisel.innerMaterial();
    EXPECT_EQ(chisel.outerSphere()->material, chisel.outerMaterial());
    EXPECT_EQ(outer.color, glm::vec3(1, 0, 0));
    EXPECT_TRUE(outer.transparent);
    EXPECT_EQ(outer.opacity, 0.5f);
    EXPECT_TRUE(outer.depthTest);
    EXPECT_EQ(inner.color, glm::vec3(0, 0, 1));
    EXPECT_TRUE(inner.transparent);
    EXPECT_EQ(inner.opacity, 0.25f);
    EXPECT_FALSE(inner.depthTest);
    EXPECT_TRUE(chisel.outerSphere()->castShadow);
    EXPECT_FALSE(chisel.outerSphere()->receiveShadow);
    EXPECT_FALSE(chisel.innerSphere()->castShadow);
    EXPECT_FALSE(chisel.innerSphere()->receiveShadow);
}

TEST(ChiselBrush, FollowsSettingsInPlace) {
    Chisel chisel;
    const auto outerMesh = chisel.outerSphere();
    const auto outerMaterial = chisel.outerMaterial();
    const auto innerMaterial = chisel.innerMaterial();
    const auto outerGeometry = outerMesh->geometry;

    chisel.setLook({32, 0.25, 1.0});
    EXPECT_EQ(outerMaterial->opacity, 1.0f);
    EXPECT_EQ(innerMaterial->opacity, 0.25f);
    EXPECT_EQ(outerMesh->geometry, outerGeometry) << "strength alone must not rebuild spheres";

    chisel.setLook({100, 0.5, 1.0});
    EXPECT_EQ(chisel.outerSphere(), outerMesh);
    EXPECT_EQ(chisel.outerMaterial(), outerMaterial);
    EXPECT_EQ(chisel.innerMaterial(), innerMaterial);
    EXPECT_NE(outerMesh->geometry, outerGeometry);
    EXPECT_NEAR(radiusOf(*chisel.outerSphere()), 50.0f, 1e-3f);
    EXPECT_NEAR(radiusOf(*chisel.innerSphere()), 25.0f, 1e-3f);

    EXPECT_THROW(chisel.setLook({-4, 0.5, 1.0}), std::invalid_argument);
    EXPECT_EQ(chisel.look().chiselSize, 100.0);
    EXPECT_NEAR(radiusOf(*chisel.outerSphere()), 50.0f, 1e-3f);
}

TEST(SphereGeometry, IsAClosedOutwardFacingSphere) {
    const auto g = makeSphereGeometry(3.0f, 32, 32);
    ASSERT_EQ(g->attributes().size(), 3u);
    EXPECT_EQ(g->attributes()[0].first, "position");
    EXPECT_EQ(g->attributes()[1].first, "normal");
    EXPECT_EQ(g->attributes()[2].first, "uv");
    const auto& p = g->attribute("position")->data;
    const auto& n = g->attribute("normal")->data;
    ASSERT_EQ(g->vertexCount(), 33u * 33u);
    for (std::size_t v = 0; v < g->vertexCount(); ++v) {
        const glm::vec3 pos(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
        const glm::vec3 nor(n[v * 3], n[v * 3 + 1], n[v * 3 + 2]);
        ASSERT_NEAR(glm::length(pos), 3.0f, 1e-5f);
        ASSERT_NEAR(glm::length(nor), 1.0f, 1e-6f);
        ASSERT_GT(glm::dot(pos, nor), 0.0f);
    }
    const auto& idx = g->index.u16;
    ASSERT_EQ(idx.size(), (32u * 32u * 2u - 2u * 32u) * 3u);  // no triangles at the poles
    double area = 0.0;
    for (std::size_t t = 0; t < idx.size() / 3; ++t) {
        auto at = [&](int k) {
            const std::size_t v = idx[t * 3 + k];
            return glm::dvec3(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
        };
        const glm::dvec3 face = glm::cross(at(1) - at(0), at(2) - at(0));
        ASSERT_GT(glm::dot(face, at(0) + at(1) + at(2)), 0.0) << "triangle " << t;
        area += glm::length(face) / 2;
    }
    EXPECT_NEAR(area, 4 * M_PI * 9, 4 * M_PI * 9 * 0.01);
}

// Four chunks (768 m), a camera looking down at the origin from 45°, the brush at the origin.
class ChiselFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks = *buildTerrainChunks(768, 4);
        camera.position = glm::vec3(0, 300, 300);
        camera.lookAt(glm::vec3(0));
        frame.camera = &camera;
        frame.chunks = &chunks;
        frame.brush = &brush;
        frame.controlsEnabled = &controlsEnabled;
    }

    std::vector<std::vector<float>> heights() const {
        std::vector<std::vector<float>> out;
        for (const auto& chunk : chunks) {
            std::vector<float> h;
            for (std::size_t v = 0; v < chunk->positions().size() / 3; ++v) {
                h.push_back(chunk->positions()[v * 3 + 2]);
            }
            out.push_back(std::move(h));
        }
        return out;
    }

    ChunkList chunks;
    PerspectiveCamera camera{50.0f, 16.0f / 9.0f, 0.1f, 102400.0f};
    Chisel brush;
    bool controlsEnabled = true;
    ChiselFrame frame;
    ChiselUpdate update;
};

TEST_F(ChiselFrames, ApplyModeTakesTheControlsAndPlacesTheBrushOnTheHit) {
    frame.pointer = {0.25f, -0.4f};
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Moved);
    EXPECT_FALSE(controlsEnabled);
    EXPECT_TRUE(brush.visible);
    EXPECT_NEAR(brush.position.y, 0.0f, 1e-4f);
    EXPECT_GT(brush.position.x, 10.0f);
    EXPECT_GT(brush.position.z, 10.0f);
    // The brush lies on the line from the camera through the pointer.
    const Ray ray = cameraRay(camera, frame.pointer);
    const glm::dvec3 towards = glm::normalize(glm::dvec3(brush.position) - ray.origin);
    EXPECT_NEAR(glm::dot(towards, ray.direction), 1.0, 1e-9);

    // The same hit again: nothing to do.
    const glm::vec3 placed = brush.position;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Idle);
    EXPECT_EQ(brush.position, placed);
}

TEST_F(ChiselFrames, PointerOffTheTerrainLeavesTheBrushWhereItWas) {
    frame.pointer = {0.0f, 0.0f};
    update.update(frame);
    const glm::vec3 placed = brush.position;
    frame.pointer = {0.0f, 0.95f};  // the sky above the horizon
    frame.mainButtonHeld = true;
    const auto before = heights();
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Idle);
    EXPECT_EQ(brush.position, placed);
    EXPECT_TRUE(brush.visible);
    EXPECT_EQ(heights(), before);
}

struct MoveCase {
    bool ctrlToApply;
    bool ctrlHeld;
    bool withChunks;
};

class MoveModeFrames : public ChiselFrames, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveModeFrames, HideTheBrushOnceAndGiveTheControlsBack) {
    frame.ctrlToApply = GetParam().ctrlToApply;
    frame.ctrlHeld = GetParam().ctrlHeld;
    ChunkList none;
    if (!GetParam().withChunks) {
        frame.chunks = &none;
    }
    controlsEnabled = false;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Hidden);
    EXPECT_FALSE(brush.visible);
    EXPECT_TRUE(controlsEnabled);
    // Already hidden: nothing to hide, but the controls are the user's in every move frame.
    controlsEnabled = false;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Idle);
    EXPECT_TRUE(controlsEnabled);
    EXPECT_EQ(brush.position, glm::vec3(0));
}

// A sculpt step hides the brush; with the pointer then over the sky it stays hidden, and Ctrl
// must still hand the view to the controls.
TEST_F(ChiselFrames, CtrlAfterAStrokeThatEndedOffTheTerrainGivesTheControlsBack) {
    frame.pointer = {0.0f, -0.2f};
    frame.mainButtonHeld = true;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    EXPECT_FALSE(brush.visible);
    frame.mainButtonHeld = false;
    frame.pointer = {0.0f, 0.95f};
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Idle);
    EXPECT_FALSE(controlsEnabled);

    frame.ctrlHeld = true;
    update.update(frame);
    EXPECT_TRUE(controlsEnabled);
}

struct TurnCase {
    const char* effect;
    bool turns;
};

class BrushTurnFrames : public ChiselFrames, public ::testing::WithParamInterface<TurnCase> {
  protected:
    // Every chunk a slope rising along its x, 1 in 2, with the normals of the slope.
    void tilt() {
        for (const auto& chunk : chunks) {
            auto p = chunk->positions();
            for (std::size_t v = 0; v < p.size() / 3; ++v) {
                p[v * 3 + 2] = p[v * 3] / 2;
            }
            computeVertexNormals(p, chunk->indices(), TriangleOrder::List, chunk->normals());
            chunk->rebuildHierarchy();
        }
    }
};

// A ramp step turns the brush from +Z onto the normal of the slope it ramps; the other effects
// leave it as it was.
TEST_P(BrushTurnFrames, OnlyARampStepTurnsTheBrushOntoTheSlope) {
    tilt();
    frame.sculpt.chiselEffect = GetParam().effect;
    frame.pointer = {0.0f, -0.2f};
    frame.mainButtonHeld = true;
    ASSERT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    if (!GetParam().turns) {
        EXPECT_EQ(brush.quaternion, glm::quat(1, 0, 0, 0));
        return;
    }
    const glm::vec3 up = brush.quaternion * glm::vec3(0, 0, 1);
    EXPECT_NEAR(up.x, -1 / std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(up.y, 0.0, 1e-6);
    EXPECT_NEAR(up.z, 2 / std::sqrt(5.0), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Chisel, BrushTurnFrames,
                         ::testing::Values(TurnCase{"ramp", true}, TurnCase{"rise", false},
                                           TurnCase{"smoothen", false}));

INSTANTIATE_TEST_SUITE_P(Chisel, MoveModeFrames,
                         ::testing::Values(MoveCase{false, true, true}, MoveCase{true, false, true},
                                           MoveCase{false, false, false}));

TEST_F(ChiselFrames, CtrlToApplyAppliesOnlyWhileCtrlIsHeld) {
    frame.ctrlToApply = true;
    frame.ctrlHeld = true;
    frame.pointer = {0.1f, -0.1f};
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Moved);
    EXPECT_FALSE(controlsEnabled);
}

// Held still, the pointer builds up once it has rested: a step each frame while the surface
// under it moves, and none once it does not.
TEST_F(ChiselFrames, HeldButtonSculptsUnderTheRestingPointerWhileTheSurfaceMoves) {
    frame.pointer = {0.1f, -0.3f};
    frame.mainButtonHeld = true;
    frame.seconds = 0.1;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    EXPECT_FALSE(brush.visible) << "the brush is hidden while sculpting";
    const float first = brush.position.y;
    EXPECT_TRUE(update.wantsFrame());
    // Each rise lifts the surface under the pointer, so the hit moves; sculpting goes on once
    // the pointer has rested.
    EXPECT_NE(update.update(frame), ChiselUpdate::Outcome::Sculpted);  // 0.1 s at rest
    EXPECT_NE(update.update(frame), ChiselUpdate::Outcome::Sculpted);  // 0.2 s
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);  // 0.3 s
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    EXPECT_GT(brush.position.y, first);
    EXPECT_TRUE(update.wantsFrame());

    // With every axis off a step moves nothing, so the next frame finds the same hit.
    frame.sculpt.zAxis = false;
    update.update(frame);
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Idle);
    EXPECT_FALSE(update.wantsFrame()) << "nothing left to do asks for no frames";
}

// Horizontal distance from p to the path through the points, piece by piece.
double distanceToPath(const glm::dvec3& p, const std::vector<glm::dvec3>& path) {
    const glm::dvec2 q(p.x, p.z);
    double nearest = glm::distance(q, glm::dvec2(path.front().x, path.front().z));
    for (std::size_t k = 1; k < path.size(); ++k) {
        const glm::dvec2 a(path[k - 1].x, path[k - 1].z), b(path[k].x, path[k].z);
        const double t =
            glm::dot(b - a, b - a) > 0 ? glm::dot(q - a, b - a) / glm::dot(b - a, b - a) : 0.0;
        nearest = std::min(nearest, glm::distance(q, a + (b - a) * std::clamp(t, 0.0, 1.0)));
    }
    return nearest;
}

TEST_F(ChiselFrames, ScriptedStrokeChangesTheTerrainUnderThePointerOnly) {
    const auto before = heights();
    std::vector<glm::dvec3> centres;
    frame.mainButtonHeld = true;
    for (int i = 0; i <= 24; ++i) {
        frame.pointer = {-0.5f + i * (1.0f / 24.0f), -0.35f + i * 0.01f};
        if (update.update(frame) == ChiselUpdate::Outcome::Sculpted) {
            centres.emplace_back(brush.position);
        }
    }
    ASSERT_EQ(centres.size(), 25u);
    // The stroke crosses the middle of the terrain, over more than one chunk.
    EXPECT_LT(centres.front().x, -50.0);
    EXPECT_GT(centres.back().x, 50.0);

    // Steps fall all along the path: everything within the chisel's radius of it rises, and
    // nothing farther away changes. The last step falls up to a spacing before the pointer's
    // last place.
    const double radius = frame.sculpt.chiselSize / 2;
    std::vector<glm::dvec3> stepped = centres;
    const glm::dvec3 lastPiece = centres.back() - centres[centres.size() - 2];
    stepped.back() -=
        lastPiece * (StrokeSpacing::spacingFor(frame.sculpt.chiselSize) / glm::length(lastPiece));
    std::size_t changed = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        for (std::size_t v = 0; v < before[c].size(); ++v) {
            const glm::dvec3 w = worldVertex(*chunks[c], v);
            const float height = static_cast<float>(localVertex(*chunks[c], v).z);
            if (height != before[c][v]) {
                ++changed;
                ASSERT_LE(distanceToPath(w, centres), radius + 1.0)
                    << "chunk " << c << " vertex " << v;
                ASSERT_GT(height, 0.0f);
            } else {
                ASSERT_GT(distanceToPath(w, stepped), radius - 2.0)
                    << "untouched under the stroke: chunk " << c;
            }
        }
    }
    EXPECT_GT(changed, 100u);
    EXPECT_FALSE(controlsEnabled);
}

TEST_F(ChiselFrames, AStrokeRunsFromPressToReleaseAndNamesTheChunksItWrote) {
    std::vector<StrokeEvent> events;
    update.setStrokeListener([&](const StrokeEvent& e) { events.push_back(e); });
    frame.pointer = {0.0f, -0.2f};
    update.update(frame);  // hover: no stroke
    EXPECT_TRUE(events.empty());

    frame.mainButtonHeld = true;
    for (int i = 0; i < 3; ++i) {
        frame.pointer.x = -0.02f + 0.02f * float(i);
        update.update(frame);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, StrokeEvent::Kind::Began);
    EXPECT_TRUE(update.inStroke());

    frame.mainButtonHeld = false;
    update.update(frame);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, StrokeEvent::Kind::Ended);
    // The brush crossed x = 0 in front of the origin: the two chunks of the +Z row.
    EXPECT_EQ(events[1].chunks, (std::vector<std::size_t>{2, 3}));

    // A press in move mode is the camera's, not a stroke.
    frame.ctrlHeld = true;
    frame.mainButtonHeld = true;
    update.update(frame);
    EXPECT_EQ(events.size(), 2u);

    // A press over the sky is a stroke that wrote nothing; a new terrain ends a stroke too.
    frame.ctrlHeld = false;
    frame.mainButtonHeld = false;
    update.update(frame);
    frame.pointer = {0.0f, 0.95f};
    frame.mainButtonHeld = true;
    update.update(frame);
    update.terrainRebuilt();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].kind, StrokeEvent::Kind::Ended);
    EXPECT_TRUE(events[3].chunks.empty());
    EXPECT_FALSE(update.inStroke());
}

}  // namespace
}  // namespace ridgemere
