// A dab shapes the surface around it the same wherever it lands: inside a chunk, on the border
// of two, where four meet, or where the terrain ends.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/sculpt/Chisel.h"
#include "editor/sculpt/ChiselUpdate.h"
#include "editor/sculpt/ChunkGrid.h"
#include "editor/sculpt/Round3.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainLayout.h"
#include "tests/sculpt/SculptTestSupport.h"

namespace ridgemere {
namespace {

using testing::worldVertex;

// The surface repeats every 16 cells, so a dab moved by a multiple of 16 cells along the rows
// and columns finds the same ground around it.
constexpr int kPeriod = 16;

float patternHeight(int row, int column) {
    const double a = 2 * M_PI * (column % kPeriod) / kPeriod;
    const double b = 2 * M_PI * (row % kPeriod) / kPeriod;
    const double c = 2 * M_PI * ((column + 2 * row) % kPeriod) / kPeriod;
    return static_cast<float>(round3(2.5 * std::sin(a) * std::cos(b) + 0.8 * std::sin(c)));
}

// 3 × 3 chunks of n cells a side; global vertex (row, column), rows from −Z, columns from −X.
struct Terrain {
    TerrainLayout layout;
    ChunkList chunks;

    int n() const { return layout.cellsPerSide; }
    int vertices() const { return 3 * n() + 1; }
    glm::dvec2 world(glm::ivec2 a) const {
        return glm::dvec2(a.y, a.x) * layout.cellSide - layout.size / 2;
    }
    glm::ivec2 address(const glm::dvec3& world) const {
        return {int(std::lround((world.z + layout.size / 2) / layout.cellSide)),
                int(std::lround((world.x + layout.size / 2) / layout.cellSide))};
    }
    float height(glm::ivec2 a) const {
        const int chunkRow = std::min(a.x / n(), 2), chunkColumn = std::min(a.y / n(), 2);
        const auto v = std::size_t((a.x - chunkRow * n()) * (n() + 1) + a.y - chunkColumn * n());
        return chunks[std::size_t(chunkRow * 3 + chunkColumn)]->positions()[v * 3 + 2];
    }
    std::vector<float> heights() const {
        std::vector<float> out;
        for (int row = 0; row < vertices(); ++row) {
            for (int column = 0; column < vertices(); ++column) {
                out.push_back(height({row, column}));
            }
        }
        return out;
    }
};

// The rough, repeating surface, with normals that count the triangles of every chunk around
// a vertex, as sculpt steps leave them.
Terrain roughTerrain(double size, double grid) {
    Terrain t{TerrainLayout::compute(size, grid), *buildTerrainChunks(size, grid)};
    for (const auto& chunk : t.chunks) {
        auto p = chunk->positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            const glm::ivec2 a = t.address(worldVertex(*chunk, v));
            p[v * 3 + 2] = patternHeight(a.x, a.y);
        }
        chunk->rebuildHierarchy();
    }
    ChunkGrid normals;
    normals.refresh(t.chunks);
    normals.capturePositions(t.chunks);
    for (std::size_t c = 0; c < t.chunks.size(); ++c) {
        normals.writeNormals(c, normals.rect(c), t.chunks[c]->normals());
    }
    return t;
}

struct Shape {
    const char* name;
    double size, grid;
    float tolerance;  // metres
};

// Places as grid addresses (row, column) from the chunk size n: the place and the reference
// where the same dab lies whole in one chunk, or on the same stretch of the terrain's edge.
struct Place {
    const char* name;
    glm::ivec2 (*at)(int n);
    glm::ivec2 (*reference)(int n);
};

struct Offset {
    const char* name;
    glm::dvec2 by;  // x, z from the grid vertex
};

enum class Route { Steps, Pointer };

struct DabCase {
    Shape shape;
    Place place;
    const char* effect;
    bool softEdge;
    Offset offset;
    Route route;
};

void PrintTo(const DabCase& c, std::ostream* os) {
    *os << c.shape.name << " " << c.place.name << " " << c.effect
        << (c.softEdge ? " soft " : " hard ") << c.offset.name;
}

// The hand held nearly still: a few small moves around the spot.
constexpr glm::dvec2 kTremor[] = {{0, 0},       {0.2, -0.1},  {-0.15, 0.2}, {0.05, 0.05},
                                  {0.3, 0.25},  {-0.2, -0.3}, {0.1, -0.2},  {0, 0.1},
                                  {-0.05, 0.0}, {0.15, 0.1},  {0, 0},       {0.25, -0.05}};

class DabPlacement : public ::testing::TestWithParam<DabCase> {
  protected:
    SculptSettings settings() const {
        SculptSettings s;
        s.chiselEffect = GetParam().effect;
        s.softEdge = GetParam().softEdge;
        s.chiselSize = 64;
        s.chiselStrength = 1;
        s.chiselHardness = 0.25;
        return s;
    }

    // Holds the dab near a grid vertex for a dozen steps, the camera at the same place relative
    // to it.
    void holdDab(Terrain& t, glm::ivec2 address) {
        const DabCase& c = GetParam();
        const glm::dvec2 at = t.world(address);
        if (c.route == Route::Steps) {
            Sculptor sculptor;
            for (const glm::dvec2& shake : kTremor) {
                const glm::dvec2 xz = at + c.offset.by + shake;
                // On the surface, as a pointer's hit would be: the height of the nearest vertex.
                const double y = t.height(t.address({xz.x, 0, xz.y}));
                const glm::dvec3 centre(xz.x, y, xz.y);
                sculptor.applyChisel(centre, settings(), centre + glm::dvec3(0, 600, 250),
                                     &t.chunks);
            }
            return;
        }
        PerspectiveCamera camera(50.0f, 16.0f / 9.0f, 0.1f, 102400.0f);
        camera.position = glm::vec3(float(at.x), 400.0f, float(at.y) + 300.0f);
        camera.lookAt(glm::vec3(float(at.x), 0.0f, float(at.y)));
        Chisel brush;
        bool controlsEnabled = false;
        ChiselFrame frame;
        frame.camera = &camera;
        frame.chunks = &t.chunks;
        frame.brush = &brush;
        frame.controlsEnabled = &controlsEnabled;
        frame.sculpt = settings();
        frame.mainButtonHeld = true;
        frame.seconds = 0.05;
        ChiselUpdate update;
        // A press that lays the first step, then the pointer held still, a little towards the
        // camera and −X, so that it meets the terrain near its +X and −Z edges.
        frame.pointer = glm::vec2(c.offset.by * 0.003) + glm::vec2(-0.01f, -0.02f);
        for (std::size_t i = 0; i <= std::size(kTremor); ++i) {
            update.update(frame);
        }
    }
};

TEST_P(DabPlacement, ShapesTheSameSurfaceAsWhereItIsWhole) {
    const DabCase& c = GetParam();
    Terrain t = roughTerrain(c.shape.size, c.shape.grid);
    const glm::ivec2 at = c.place.at(t.n()), reference = c.place.reference(t.n());
    ASSERT_EQ((at - reference) % kPeriod, glm::ivec2(0)) << "both places see the same ground";
    const std::vector<float> before = t.heights();
    holdDab(t, reference);
    holdDab(t, at);
    const std::vector<float> after = t.heights();

    const glm::ivec2 shift = at - reference;
    const int reach = int(std::ceil(32 / t.layout.cellSide)) + 3;  // and smoothen's neighbours
    const int last = t.vertices() - 1;
    std::size_t compared = 0, moved = 0;
    float largest = 0;
    std::ostringstream worst;
    for (int row = reference.x - reach; row <= reference.x + reach; ++row) {
        for (int column = reference.y - reach; column <= reference.y + reach; ++column) {
            const int r2 = row + shift.x, q2 = column + shift.y;
            if (std::min({row, column, r2, q2}) < 0 || std::max({row, column, r2, q2}) > last) {
                continue;
            }
            const std::size_t a = std::size_t(row * t.vertices() + column);
            const std::size_t b = std::size_t(r2 * t.vertices() + q2);
            ASSERT_EQ(before[a], before[b]) << "the fixture repeats";
            const float difference = std::abs(after[a] - after[b]);
            if (difference > largest) {
                largest = difference;
                worst << "vertex (" << r2 << ", " << q2 << ") against (" << row << ", " << column
                      << "): " << (after[b] - before[b]) << " m against " << (after[a] - before[a])
                      << " m";
            }
            ++compared;
            moved += after[a] != before[a] ? 1 : 0;
        }
    }
    EXPECT_LE(largest, c.shape.tolerance) << worst.str();
    EXPECT_GT(compared, 100u);
    EXPECT_GT(moved, 20u) << "the dab did something";
}

std::vector<DabCase> dabCases() {
    // 4 m cells; 1 m cells, 32 of them in the chisel's radius; and cells of 510 / 127 m,
    // which no float holds exactly: their vertices repeat only as closely as floats do, so a
    // soft edge's weight may round a height to the next millimetre now and then.
    const Shape shapes[] = {
        {"WholeMetres", 1536, 4, 0}, {"MetreCells", 384, 1, 0}, {"UnevenCells", 1530, 4, 0.003f}};
    // Each place lies whole periods from its reference, farther than a dab reaches.
    const Place places[] = {
        {"Interior", [](int n) { return glm::ivec2(n + 64, n + 64); },
         [](int n) { return glm::ivec2(n - 48, n - 48); }},
        {"Border", [](int n) { return glm::ivec2(n - 80, n); },
         [](int n) { return glm::ivec2(n - 80, n - 80); }},
        {"CornerOfFour", [](int n) { return glm::ivec2(n, n); },
         [](int n) { return glm::ivec2(n - 80, n - 80); }},
        {"TerrainEdgeAtABorder", [](int n) { return glm::ivec2(n, 3 * n); },
         [](int n) { return glm::ivec2(n - 80, 3 * n); }},
        {"FirstRowEdgeAtABorder", [](int n) { return glm::ivec2(0, 2 * n); },
         [](int n) { return glm::ivec2(0, 2 * n - 80); }},
    };
    const Offset offsets[] = {{"OnAVertex", {0, 0}}, {"BetweenVertices", {-1.3, 0.7}}};
    std::vector<DabCase> cases;
    for (const Shape& shape : shapes) {
        for (const Place& place : places) {
            for (const char* effect : {"rise", "lower", "ramp", "smoothen", "flatten"}) {
                for (const bool soft : {false, true}) {
                    // Through the pointer and on the grid's vertices on the plain grid.
                    const bool plain = &shape == &shapes[0];
                    for (const Route route : {Route::Steps, Route::Pointer}) {
                        for (const Offset& offset : offsets) {
                            if (plain || (route == Route::Steps && &offset == &offsets[1])) {
                                cases.push_back({shape, place, effect, soft, offset, route});
                            }
                        }
                    }
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sculpt, DabPlacement, ::testing::ValuesIn(dabCases()),
                         [](const auto& info) {
                             const DabCase& c = info.param;
                             std::string effect = c.effect;
                             effect[0] = char(std::toupper(effect[0]));
                             return std::string(c.shape.name) +
                                    (c.route == Route::Steps ? "Steps" : "Pointer") + c.place.name +
                                    effect + (c.softEdge ? "Soft" : "Hard") + c.offset.name;
                         });

}  // namespace
}  // namespace ridgemere
