#include "editor/sculpt/ChunkGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "editor/scene/VertexNormals.h"

namespace ridgemere {

namespace {

// Cells per side of a chunk laid out as a vertex grid with the grid's triangles; 0 otherwise.
int gridCells(const TerrainChunk& chunk) {
    const std::size_t vertices = chunk.positions().size() / 3;
    const auto side = static_cast<std::size_t>(std::llround(std::sqrt(double(vertices))));
    if (side < 2 || side * side != vertices) {
        return 0;
    }
    const std::size_t cells = side - 1;
    return chunk.indices().size() == cells * cells * 6 ? static_cast<int>(cells) : 0;
}

}  // namespace

void GridRect::add(const glm::ivec2& a) {
    if (empty()) {
        *this = {{a.x, a.x}, {a.y, a.y}};
        return;
    }
    rows[0] = std::min(rows[0], a.x);
    rows[1] = std::max(rows[1], a.x);
    columns[0] = std::min(columns[0], a.y);
    columns[1] = std::max(columns[1], a.y);
}

void GridRect::add(const GridRect& other) {
    if (!other.empty()) {
        add(glm::ivec2(other.rows[0], other.columns[0]));
        add(glm::ivec2(other.rows[1], other.columns[1]));
    }
}

GridRect GridRect::grown(int by) const {
    return empty() ? *this
                   : GridRect{{rows[0] - by, rows[1] + by}, {columns[0] - by, columns[1] + by}};
}

GridRect GridRect::intersect(const GridRect& other) const {
    return {{std::max(rows[0], other.rows[0]), std::min(rows[1], other.rows[1])},
            {std::max(columns[0], other.columns[0]), std::min(columns[1], other.columns[1])}};
}

GridRect ChunkGrid::rect(std::size_t chunk) const {
    const Place& p = places_[chunk];
    const int row = p.row * p.cells, column = p.column * p.cells;
    return {{row, row + p.cells}, {column, column + p.cells}};
}

GridRect ChunkGrid::ownedRect(std::size_t chunk) const {
    const Place& p = places_[chunk];
    GridRect owned = rect(chunk);
    owned.rows[0] += p.row > 0 ? 1 : 0;
    owned.columns[0] += p.column > 0 ? 1 : 0;
    return owned;
}

GridRect ChunkGrid::bounds(std::size_t chunk, std::span<const std::uint32_t> ascending) const {
    if (ascending.empty()) {
        return {};
    }
    const Place& p = places_[chunk];
    const auto m = std::uint32_t(p.cells + 1);
    // Rows only grow along the list: the column follows without a division per vertex.
    std::uint32_t rowStart = ascending.front() / m * m;
    std::uint32_t first = m, last = 0;
    for (const std::uint32_t v : ascending) {
        while (v >= rowStart + m) {
            rowStart += m;
        }
        first = std::min(first, v - rowStart);
        last = std::max(last, v - rowStart);
    }
    const int row0 = p.row * p.cells, column0 = p.column * p.cells;
    return {{row0 + int(ascending.front() / m), row0 + int(ascending.back() / m)},
            {column0 + int(first), column0 + int(last)}};
}

std::optional<std::size_t> ChunkGrid::neighbour(std::size_t chunk, int row, int column) const {
    const Place& p = places_[chunk];
    if (row < 0 || column < 0 || row >= p.chunksPerSide || column >= p.chunksPerSide) {
        return std::nullopt;
    }
    return p.base + std::size_t(row) * std::size_t(p.chunksPerSide) + std::size_t(column);
}

void ChunkGrid::refresh(const ChunkList& chunks) {
    places_.assign(chunks.size(), Place{});
    const auto k = static_cast<int>(std::llround(std::sqrt(double(chunks.size()))));
    int shared = -1;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const int cells = chunks[i] ? gridCells(*chunks[i]) : 0;
        shared = (shared == -1 || shared == cells) ? cells : 0;
        places_[i] = {i, 1, cells, 0, 0};
    }
    if (shared <= 0 || std::size_t(k) * std::size_t(k) != chunks.size()) {
        return;
    }
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        places_[i] = {0, k, shared, static_cast<int>(i / std::size_t(k)),
                      static_cast<int>(i % std::size_t(k))};
    }
}

void ChunkGrid::capturePositions(const ChunkList& chunks) {
    positions_.assign(chunks.size(), nullptr);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i]) {
            positions_[i] = std::as_const(*chunks[i]).positions().data();
        }
    }
}

int ChunkGrid::copies(const Place& grid, int row, int column, Copy (&out)[4]) const {
    const int n = grid.cells;
    const int last = grid.chunksPerSide - 1;
    int rows[2], columns[2];
    int rowCount = 0, columnCount = 0;
    // Earlier chunks first, so that the owner leads.
    if (row % n == 0 && row / n > 0) {
        rows[rowCount++] = row / n - 1;
    }
    if (row / n <= last) {
        rows[rowCount++] = row / n;
    }
    if (column % n == 0 && column / n > 0) {
        columns[columnCount++] = column / n - 1;
    }
    if (column / n <= last) {
        columns[columnCount++] = column / n;
    }
    int count = 0;
    for (int i = 0; i < rowCount; ++i) {
        for (int j = 0; j < columnCount; ++j) {
            const int r = row - rows[i] * n, q = column - columns[j] * n;
            out[count++] = {grid.base + std::size_t(rows[i]) * std::size_t(grid.chunksPerSide) +
                                std::size_t(columns[j]),
                            std::uint32_t(r * (n + 1) + q)};
        }
    }
    return count;
}

ChunkGrid::Copy ChunkGrid::owner(std::size_t chunk, std::uint32_t vertex) const {
    const Place& p = places_[chunk];
    if (p.cells == 0) {
        return {chunk, vertex};
    }
    const auto m = std::uint32_t(p.cells + 1);
    int r = int(vertex / m), q = int(vertex % m), row = p.row, column = p.column;
    if (r == 0 && row > 0) {
        --row;
        r = p.cells;
    }
    if (q == 0 && column > 0) {
        --column;
        q = p.cells;
    }
    return {p.base + std::size_t(row) * std::size_t(p.chunksPerSide) + std::size_t(column),
            std::uint32_t(r) * m + std::uint32_t(q)};
}

glm::ivec2 ChunkGrid::address(std::size_t chunk, std::uint32_t vertex) const {
    const Place& p = places_[chunk];
    const auto m = std::uint32_t(p.cells + 1);
    return {p.row * p.cells + int(vertex / m), p.column * p.cells + int(vertex % m)};
}

glm::vec3 ChunkGrid::position(std::size_t chunk, int r, int q, int cells) const {
    const float* p = positions_[chunk] + std::size_t(r * (cells + 1) + q) * 3;
    return {p[0], p[1], p[2]};
}

glm::vec3 ChunkGrid::normal(const Place& grid, int row, int column) const {
    const int n = grid.cells;
    const int lastCell = grid.chunksPerSide * n - 1;
    glm::vec3 sum(0.0f);
    // Cell (cr, cq) has corners a (cr, cq), b (cr + 1, cq), c (cr + 1, cq + 1), d (cr, cq + 1)
    // and the triangles (a, b, d), (b, c, d); all three corners come from the chunk holding the
    // cell, in its frame.
    auto add = [&](int cellRow, int cellColumn, bool first, bool second) {
        if (cellRow < 0 || cellColumn < 0 || cellRow > lastCell || cellColumn > lastCell) {
            return;
        }
        const int chunkRow = cellRow / n, chunkColumn = cellColumn / n;
        const std::size_t chunk = grid.base +
                                  std::size_t(chunkRow) * std::size_t(grid.chunksPerSide) +
                                  std::size_t(chunkColumn);
        const int r = cellRow - chunkRow * n, q = cellColumn - chunkColumn * n;
        const glm::vec3 b = position(chunk, r + 1, q, n);
        const glm::vec3 d = position(chunk, r, q + 1, n);
        if (first) {
            addFace(sum, faceVector(position(chunk, r, q, n), b, d));
        }
        if (second) {
            addFace(sum, faceVector(b, position(chunk, r + 1, q + 1, n), d));
        }
    };
    add(row - 1, column - 1, false, true);
    add(row - 1, column, true, true);
    add(row, column - 1, true, true);
    add(row, column, true, false);
    return unitNormal(sum);
}

namespace {

// The face vectors of one row of cells, component by component, (a, b, d) then (b, c, d) of
// each cell; a face addFace() would skip is held as zero, which adds nothing to a sum that
// starts at +0.
struct FaceRow {
    std::vector<float> x[2], y[2], z[2];

    void resize(std::size_t cells) {
        for (int t = 0; t < 2; ++t) {
            x[t].resize(cells);
            y[t].resize(cells);
            z[t].resize(cells);
        }
    }
    void clear() {
        for (int t = 0; t < 2; ++t) {
            std::fill(x[t].begin(), x[t].end(), 0.0f);
            std::fill(y[t].begin(), y[t].end(), 0.0f);
            std::fill(z[t].begin(), z[t].end(), 0.0f);
        }
    }
    void zero(std::size_t i) {
        for (int t = 0; t < 2; ++t) {
            x[t][i] = y[t][i] = z[t][i] = 0.0f;
        }
    }
    void set(int t, std::size_t i, const glm::vec3& face) {
        const bool usable = std::isfinite(face.x) && std::isfinite(face.y) && std::isfinite(face.z);
        x[t][i] = usable ? face.x : 0.0f;
        y[t][i] = usable ? face.y : 0.0f;
        z[t][i] = usable ? face.z : 0.0f;
    }
};

// The six faces around a vertex in the order of ChunkGrid::normal(): cell above left, above,
// left, then the vertex's own; i is the vertex's own cell in both rows.
inline float faceSum(const std::vector<float> (&above)[2], const std::vector<float> (&below)[2],
                     std::size_t i) {
    float sum = 0.0f + above[1][i - 1];
    sum += above[0][i];
    sum += above[1][i];
    sum += below[0][i - 1];
    sum += below[1][i - 1];
    sum += below[0][i];
    return sum;
}

#if defined(__SSE2__) || defined(_M_X64)
// faceSum() for the vertices of cells i … i + 3, lane by lane the same operations.
inline __m128 faceSums(const std::vector<float> (&above)[2], const std::vector<float> (&below)[2],
                       std::size_t i) {
    __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(&above[1][i - 1]));
    sum = _mm_add_ps(sum, _mm_loadu_ps(&above[0][i]));
    sum = _mm_add_ps(sum, _mm_loadu_ps(&above[1][i]));
    sum = _mm_add_ps(sum, _mm_loadu_ps(&below[0][i - 1]));
    sum = _mm_add_ps(sum, _mm_loadu_ps(&below[1][i - 1]));
    return _mm_add_ps(sum, _mm_loadu_ps(&below[0][i]));
}

// unitNormal() of four sums at once: the same length, test and divisions per lane.
inline void unitNormals(__m128 x, __m128 y, __m128 z, float* out) {
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 usable = _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()),
                                     _mm_cmple_ps(length, _mm_set1_ps(FLT_MAX)));
    auto pick = [&](__m128 value, float otherwise) {
        return _mm_or_ps(_mm_and_ps(usable, value), _mm_andnot_ps(usable, _mm_set1_ps(otherwise)));
    };
    alignas(16) float nx[4], ny[4], nz[4];
    _mm_store_ps(nx, pick(_mm_div_ps(x, length), 0.0f));
    _mm_store_ps(ny, pick(_mm_div_ps(y, length), 0.0f));
    _mm_store_ps(nz, pick(_mm_div_ps(z, length), 1.0f));
    for (int k = 0; k < 4; ++k) {
        out[k * 3] = nx[k];
        out[k * 3 + 1] = ny[k];
        out[k * 3 + 2] = nz[k];
    }
}
#endif

#if defined(__SSE2__) || defined(_M_X64)
struct Lanes {
    __m128 x, y, z;
};

// Four vertices from x, y, z each, one per lane.
inline Lanes loadVertices(const float* v) {
    const __m128 a = _mm_loadu_ps(v), b = _mm_loadu_ps(v + 4), c = _mm_loadu_ps(v + 8);
    const __m128 x = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));   // b2 b2 c1 c1
    const __m128 y0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));  // a1 a1 b0 b0
    const __m128 y1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));  // b3 b3 c2 c2
    const __m128 z0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));  // a2 a2 b1 b1
    const __m128 z1 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));  // c0 c0 c3 c3
    return {_mm_shuffle_ps(a, x, _MM_SHUFFLE(2, 0, 3, 0)),
            _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0))};
}

inline Lanes minus(const Lanes& a, const Lanes& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

// faceVector(a, b, c) lane by lane, as glm::cross forms it, stored as FaceRow::set() would.
inline void storeFaces(const Lanes& a, const Lanes& b, const Lanes& c, std::vector<float>& x,
                       std::vector<float>& y, std::vector<float>& z, std::size_t i) {
    const Lanes u = minus(c, b), v = minus(a, b);
    const __m128 fx = _mm_sub_ps(_mm_mul_ps(u.y, v.z), _mm_mul_ps(v.y, u.z));
    const __m128 fy = _mm_sub_ps(_mm_mul_ps(u.z, v.x), _mm_mul_ps(v.z, u.x));
    const __m128 fz = _mm_sub_ps(_mm_mul_ps(u.x, v.y), _mm_mul_ps(v.x, u.y));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(FLT_MAX);
    auto finite = [&](__m128 f) { return _mm_cmple_ps(_mm_and_ps(f, magnitude), largest); };
    const __m128 usable = _mm_and_ps(_mm_and_ps(finite(fx), finite(fy)), finite(fz));
    _mm_storeu_ps(&x[i], _mm_and_ps(usable, fx));
    _mm_storeu_ps(&y[i], _mm_and_ps(usable, fy));
    _mm_storeu_ps(&z[i], _mm_and_ps(usable, fz));
}
#endif

// The faces of count cells of one chunk from slot i on: top and bottom point at the cells'
// first corners in the upper and lower row of vertices.
void fillCells(const float* top, const float* bottom, std::size_t count, FaceRow& faces,
               std::size_t i) {
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 4 <= count; k += 4) {
        const Lanes a = loadVertices(top + k * 3), d = loadVertices(top + k * 3 + 3);
        const Lanes b = loadVertices(bottom + k * 3), c = loadVertices(bottom + k * 3 + 3);
        storeFaces(a, b, d, faces.x[0], faces.y[0], faces.z[0], i + k);
        storeFaces(b, c, d, faces.x[1], faces.y[1], faces.z[1], i + k);
    }
#endif
    auto at = [](const float* v) { return glm::vec3(v[0], v[1], v[2]); };
    for (; k < count; ++k) {
        const glm::vec3 a = at(top + k * 3), d = at(top + k * 3 + 3);
        const glm::vec3 b = at(bottom + k * 3), c = at(bottom + k * 3 + 3);
        faces.set(0, i + k, faceVector(a, b, d));
        faces.set(1, i + k, faceVector(b, c, d));
    }
}

// The normals of the vertices of cells 1 … cells − 1 of the two rows, to out (x, y, z each).
void writeRowNormals(const FaceRow& above, const FaceRow& below, std::size_t cells, float* out) {
    std::size_t i = 1;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 4 <= cells; i += 4, out += 12) {
        unitNormals(faceSums(above.x, below.x, i), faceSums(above.y, below.y, i),
                    faceSums(above.z, below.z, i), out);
    }
#endif
    for (; i < cells; ++i, out += 3) {
        const glm::vec3 normal =
            unitNormal({faceSum(above.x, below.x, i), faceSum(above.y, below.y, i),
                        faceSum(above.z, below.z, i)});
        out[0] = normal.x;
        out[1] = normal.y;
        out[2] = normal.z;
    }
}

}  // namespace

void ChunkGrid::writeNormals(std::size_t chunk, const GridRect& rect,
                             std::span<float> normals) const {
    const Place& p = places_[chunk];
    const int n = p.cells;
    const int m = n + 1;
    const int row0 = p.row * n, column0 = p.column * n;
    const int lastCell = p.chunksPerSide * n - 1;
    // Faces of the global cells rect.columns[0] − 1 … rect.columns[1] of two rows, each from the
    // chunk holding the cell, in its frame; a cell beyond the grid adds nothing.
    const int firstCell = rect.columns[0] - 1;
    const auto cells = std::size_t(std::max(rect.columns[1] - firstCell + 1, 0));
    thread_local FaceRow above, below;
    above.resize(cells);
    below.resize(cells);
    auto fill = [&](int cellRow, FaceRow& faces) {
        if (cellRow < 0 || cellRow > lastCell) {
            faces.clear();
            return;
        }
        // The rect lies in the chunk: its cells reach at most one chunk further either way.
        const int chunkRow = cellRow < row0 ? p.row - 1 : (cellRow >= row0 + n ? p.row + 1 : p.row);
        const int r = cellRow - chunkRow * n;
        for (std::size_t i = 0; i < cells;) {
            const int cellColumn = firstCell + int(i);
            if (cellColumn < 0 || cellColumn > lastCell) {
                faces.zero(i++);
                continue;
            }
            const int chunkColumn = cellColumn < column0
                                        ? p.column - 1
                                        : (cellColumn >= column0 + n ? p.column + 1 : p.column);
            const int q = cellColumn - chunkColumn * n;
            const std::size_t holder = p.base +
                                       std::size_t(chunkRow) * std::size_t(p.chunksPerSide) +
                                       std::size_t(chunkColumn);
            // The cells of this chunk in a row.
            const std::size_t count = std::min(cells - i, std::size_t(n - q));
            const float* top = positions_[holder] + std::size_t(r * m + q) * 3;
#if defined(__SSE2__) || defined(_M_X64)
            // A neighbour's cells at the rect's sides form a column, which no prefetcher
            // follows: fetched two rows ahead.
            if (count < 4 && r + 2 <= n) {
                const float* ahead = top + std::size_t(2 * m) * 3;
                _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead + count * 3 + 2), _MM_HINT_T0);
            }
#endif
            fillCells(top, top + std::size_t(m) * 3, count, faces, i);
            i += count;
        }
    };
    fill(rect.rows[0] - 1, above);
    for (int row = rect.rows[0]; row <= rect.rows[1]; ++row) {
        fill(row, below);
        writeRowNormals(
            above, below, cells,
            normals.data() + std::size_t((row - row0) * m + rect.columns[0] - column0) * 3);
        std::swap(above, below);
    }
}

}  // namespace ridgemere
