#include "editor/sculpt/Sculptor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "editor/base/Parallel.h"
#include "editor/sculpt/Round3.h"

namespace ridgemere {

namespace {

enum class Effect { Rise, Lower, Ramp, Other };

Effect parseEffect(const std::string& effect) {
    if (effect == "rise") {
        return Effect::Rise;
    }
    if (effect == "lower") {
        return Effect::Lower;
    }
    if (effect == "ramp") {
        return Effect::Ramp;
    }
    return Effect::Other;
}

// Below these amounts a second thread costs more than it saves.
constexpr std::size_t kParallelGatherChunks = 16;
constexpr std::size_t kParallelRefreshTriangles = 40000;

glm::dvec3 readVec3(std::span<const float> data, std::uint32_t v) {
    return {data[v * 3], data[v * 3 + 1], data[v * 3 + 2]};
}

}  // namespace

void recomputeVertexNormals(std::span<const float> positions,
                            std::span<const std::uint16_t> indices, std::span<float> normals) {
    if (normals.size() != positions.size() || positions.size() % 3 != 0) {
        throw std::invalid_argument(
            "normals need one 3-component entry per position: " + std::to_string(normals.size()) +
            " floats for " + std::to_string(positions.size()));
    }
    const std::size_t vertexCount = positions.size() / 3;
    for (const std::uint16_t i : indices) {
        if (i >= vertexCount) {
            throw std::out_of_range("index " + std::to_string(i) + " names no vertex of " +
                                    std::to_string(vertexCount));
        }
    }
    std::fill(normals.begin(), normals.end(), 0.0f);
    const std::size_t triangles = indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t a = indices[t * 3], b = indices[t * 3 + 1], c = indices[t * 3 + 2];
        const glm::vec3 pa(positions[a * 3], positions[a * 3 + 1], positions[a * 3 + 2]);
        const glm::vec3 pb(positions[b * 3], positions[b * 3 + 1], positions[b * 3 + 2]);
        const glm::vec3 pc(positions[c * 3], positions[c * 3 + 1], positions[c * 3 + 2]);
        // Not normalised: larger triangles weigh more.
        const glm::vec3 face = glm::cross(pc - pb, pa - pb);
        for (const std::size_t v : {a, b, c}) {
            normals[v * 3] += face.x;
            normals[v * 3 + 1] += face.y;
            normals[v * 3 + 2] += face.z;
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        float* n = &normals[v * 3];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
    }
}

glm::quat rotationFromZ(const glm::dvec3& n) {
    const double length = glm::length(n);
    if (!(length > 0.0)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::dvec3 to = n / length;
    const double r = to.z + 1.0;
    glm::dquat q;
    if (r < 1e-8) {
        // Opposite directions: half a turn about any axis at right angles to +Z.
        q = glm::dquat(0.0, 0.0, -1.0, 0.0);
    } else {
        // Axis +Z × to, angle between them, without trigonometry.
        q = glm::normalize(glm::dquat(r, -to.y, to.x, 0.0));
    }
    return glm::quat(q);
}

void Sculptor::gatherChunk(ChiselSelection& selection, const TerrainChunk& chunk,
                           const glm::dvec3& localCentre, double radius, WorkerScratch& scratch) {
    selection.indices.clear();
    const std::span<const float> positions = chunk.positions();
    const std::span<const std::uint16_t> indices = chunk.indices();
    const std::size_t vertexCount = positions.size() / 3;
    if (scratch.stamps.size() < vertexCount) {
        scratch.stamps.resize(vertexCount, 0);
    }
    // Stamps instead of a cleared set: 2g marks "tested, outside", 2g + 1 "inside".
    if (scratch.generation >= 0x7fffffffu) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
        scratch.generation = 0;
    }
    ++scratch.generation;
    const std::uint32_t tested = scratch.generation * 2;
    const std::uint32_t inside = tested + 1;
    std::uint32_t* stamps = scratch.stamps.data();
    const double r2 = radius * radius;

    chunk.hierarchy().visitSphere(localCentre, radius, [&](std::uint32_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t v = indices[t * 3 + k];
            if (stamps[v] >= tested) {
                continue;
            }
            if (distanceSquared(localCentre, readVec3(positions, v)) <= r2) {
                stamps[v] = inside;
                selection.indices.push_back(v);
            } else {
                stamps[v] = tested;
            }
        }
    });

    // Ascending order, so that sums over the selection never depend on the hierarchy's layout.
    if (selection.indices.size() * 8 > vertexCount) {
        selection.indices.clear();
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            if (stamps[v] == inside) {
                selection.indices.push_back(v);
            }
        }
    } else {
        std::sort(selection.indices.begin(), selection.indices.end());
    }
}

std::span<const ChiselSelection> Sculptor::gatherChiselVertices(const ChunkList& chunks,
                                                                const glm::dvec3& centre,
                                                                double radius) {
    selectionCount_ = 0;
    if (!(radius >= 0.0)) {
        return {};
    }
    transforms_.refresh(chunks);
    candidates_.clear();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i] && sphereMayTouch(transforms_.box(i), centre, radius)) {
            candidates_.push_back(i);
        }
    }
    if (selections_.size() < candidates_.size()) {
        selections_.resize(candidates_.size());
    }
    parallelFor(
        candidates_.size(),
        [&](std::size_t j, int worker) {
            const std::size_t i = candidates_[j];
            ChiselSelection& selection = selections_[j];
            selection.mesh = chunks[i].get();
            selection.chunk = i;
            const glm::dvec3 local(transforms_.entry(i).inverse * glm::dvec4(centre, 1.0));
            gatherChunk(selection, *chunks[i], local, radius, scratch_[worker]);
        },
        parallel_ && candidates_.size() >= kParallelGatherChunks);

    // Keep the chunks with a selected vertex, in list order; swapping keeps every record's
    // buffer for the next step.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < candidates_.size(); ++j) {
        if (!selections_[j].indices.empty()) {
            if (kept != j) {
                std::swap(selections_[kept], selections_[j]);
            }
            ++kept;
        }
    }
    selectionCount_ = kept;
    return {selections_.data(), selectionCount_};
}

void Sculptor::applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                           const glm::dvec3& cameraPosition, const ChunkList* chunks,
                           Object3D* brush) {
    // Smaller steps while the camera is closer than 1000 m.
    const double distanceFactor = std::min(1.0, glm::distance(cameraPosition, position) / 1000.0);
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    if (chunks == nullptr || brush == nullptr) {
        selectionCount_ = 0;
        return;
    }
    const std::span<const ChiselSelection> selection =
        gatherChiselVertices(*chunks, centre, settings.chiselSize / 2.0);

    const Effect effect = parseEffect(settings.chiselEffect);
    const double reach = std::min(settings.chiselStrength, 1.0) * distanceFactor;
    if (chunkNormals_.size() < selection.size()) {
        chunkNormals_.resize(selection.size());
    }
    std::size_t triangles = 0;
    for (const ChiselSelection& s : selection) {
        triangles += s.mesh->indices().size() / 3;
    }

    parallelFor(
        selection.size(),
        [&](std::size_t j, int) {
            const ChiselSelection& s = selection[j];
            TerrainChunk& chunk = *s.mesh;
            const std::span<float> p = chunk.positions();
            const std::span<float> normals = chunk.normals();

            // Average normal (and for the ramp the centroid) as the last refresh left them.
            glm::dvec3 n(0.0);
            glm::dvec3 centroid(0.0);
            for (const std::uint32_t v : s.indices) {
                n += readVec3(normals, v);
                if (effect == Effect::Ramp) {
                    centroid += readVec3(p, v);
                }
            }
            const double length = glm::length(n);
            if (length > 0.0) {
                n /= length;
            }
            chunkNormals_[j] = n;
            centroid /= static_cast<double>(s.indices.size());
            const double planeOffset = glm::dot(n, centroid);

            for (const std::uint32_t v : s.indices) {
                const glm::dvec3 stored = readVec3(p, v);
                glm::dvec3 moved = stored;
                switch (effect) {
                    case Effect::Rise:
                    case Effect::Lower:
                        moved = effect == Effect::Rise ? stored + n * reach : stored - n * reach;
                        if (settings.xAxis) {
                            p[v * 3] = static_cast<float>(round3(moved.x));
                        }
                        if (settings.yAxis) {
                            p[v * 3 + 1] = static_cast<float>(round3(moved.y));
                        }
                        break;
                    case Effect::Ramp: {
                        const double above = glm::dot(n, stored) - planeOffset;
                        moved = stored - n * (0.5 * reach * above);
                        break;
                    }
                    case Effect::Other:
                        break;
                }
                if (settings.zAxis) {
                    p[v * 3 + 2] = static_cast<float>(round3(moved.z));
                }
            }

            recomputeVertexNormals(p, chunk.indices(), normals);
            chunk.rebuildHierarchy(ChunkHierarchy::kRebuildDepthLimit);
            const std::size_t first = s.indices.front();
            const std::size_t last = s.indices.back();
            chunk.positionAttribute().markChanged(first * 3, (last - first + 1) * 3);
            chunk.normalAttribute().markChanged();
            chunk.geometry->index.markChanged();
        },
        parallel_ && triangles >= kParallelRefreshTriangles);

    // Each chunk turns the brush in turn, so the last one decides.
    if (effect == Effect::Ramp && !selection.empty()) {
        brush->quaternion = rotationFromZ(chunkNormals_[selection.size() - 1]);
    }
}

}  // namespace ridgemere
