#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Camera.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/ChunkHierarchy.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

enum class ChiselMode { Apply, Move };

// Apply unless Ctrl says otherwise: with ctrlToApply off, holding Ctrl moves the camera; with
// it on, only holding Ctrl applies the chisel.
ChiselMode chiselMode(bool ctrlToApply, bool ctrlHeld);

// The world ray from the camera through a point of the screen in normalised device
// coordinates (x right, y up, −1 … 1); unit direction. A perspective camera's rays start at
// the camera, an orthographic camera's on its near plane.
Ray cameraRay(const Camera& camera, const glm::vec2& ndc);

// What one frame's chisel update reads and writes.
struct ChiselFrame {
    bool ctrlToApply = false;
    bool ctrlHeld = false;
    bool mainButtonHeld = false;
    glm::vec2 pointer{-1.0f, -1.0f};  // normalised device coordinates
    const Camera* camera = nullptr;
    const ChunkList* chunks = nullptr;
    Object3D* brush = nullptr;        // the chisel group, positioned in world coordinates
    bool* controlsEnabled = nullptr;  // the orbit controls' flag; null while they do not exist
    SculptSettings sculpt;
};

// A stroke runs from the press of the main button in apply mode to its release: one user
// action, however many steps it took (none, if the pointer never met the terrain).
struct StrokeEvent {
    enum class Kind { Began, Ended };
    Kind kind = Kind::Began;
    // Ended: list positions of the chunks whose positions the stroke wrote, ascending; empty
    // when it wrote none or when the terrain was replaced during the stroke.
    std::vector<std::size_t> chunks;
};
using StrokeListener = std::function<void(const StrokeEvent&)>;

// The per-frame chisel update: picks the mode, switches the orbit controls, casts the pointer
// ray at the chunks, places and shows the brush, and sculpts while the main button is held.
class ChiselUpdate {
  public:
    enum class Outcome {
        Idle,      // nothing changed this frame
        Moved,     // the brush moved to a new hit point
        Sculpted,  // it moved and one sculpt step ran
        Hidden,    // move mode hid the brush
    };

    Outcome update(const ChiselFrame& frame);

    // Told when a stroke begins and ends, on the thread that runs update().
    void setStrokeListener(StrokeListener listener) { strokeListener_ = std::move(listener); }
    bool inStroke() const { return inStroke_; }

    // The last hit point, where the brush is, in double: steps are centred on it, not on the
    // brush's 32-bit position.
    const glm::dvec3& brushPosition() const { return brushPosition_; }

    Sculptor& sculptor() { return sculptor_; }
    // The chunk list was replaced: drop what was kept for the old chunks; a stroke running ends
    // with no chunks.
    void terrainRebuilt();

  private:
    void beginStroke();
    void endStroke(std::vector<std::size_t> chunks);

    Sculptor sculptor_;
    StrokeListener strokeListener_;
    bool inStroke_ = false;
    glm::dvec3 brushPosition_{0.0};
    bool hasBrushPosition_ = false;
};

}  // namespace ridgemere
