#pragma once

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

    Sculptor& sculptor() { return sculptor_; }
    // The chunk list was replaced: drop what was kept for the old chunks.
    void terrainRebuilt() { sculptor_.terrainRebuilt(); }

  private:
    Sculptor sculptor_;
};

}  // namespace ridgemere
