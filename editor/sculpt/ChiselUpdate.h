#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "editor/scene/Camera.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/sculpt/StrokeSpacing.h"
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
// The camera's ray through a world point: the one the pointer casts where the point shows.
Ray cameraRayThrough(const Camera& camera, const glm::dvec3& point);

// Shortest rotation that turns +Z onto the direction n (identity for a zero n).
glm::quat rotationFromZ(const glm::dvec3& n);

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
    double seconds = 0.0;  // since the previous frame
};

// A stroke runs from the press of the main button in apply mode to its release, and on until
// the steps its path owes have run: one user action, however many steps it took (none, if the
// pointer never met the terrain).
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
// A ramp step turns the brush onto the normal of the surface it ramps.
//
// A stroke's steps (dabs) fall along the path of the brush, from where the button went down, one
// every StrokeSpacing of its length, wherever the pointer was in the frames between. A pointer
// held still builds up: once it has rested kRestBeforeBuildUp, it steps kBuildUpPace times a
// second while the surface under it moves.
class ChiselUpdate {
  public:
    // Longer than a slowly moving pointer's reports lie apart, so that the frames between two
    // of them do not pile steps at each.
    static constexpr double kRestBeforeBuildUp = 0.25;  // seconds
    // Steps a second: a display's frame rate, once a step a frame.
    static constexpr double kBuildUpPace = 60.0;
    // Sculpting time a frame may take before the rest of the path waits for the next frame;
    // one step always runs.
    static constexpr std::chrono::milliseconds kDefaultFrameBudget{30};

    enum class Outcome {
        Idle,      // nothing changed this frame
        Moved,     // the brush moved to a new hit point
        Sculpted,  // it moved and one sculpt step ran
        Hidden,    // move mode hid the brush
    };

    Outcome update(const ChiselFrame& frame);
    // Whether the stroke wants another frame though the pointer does not move: steps still
    // owed to the path, a held pointer not yet rested or building up.
    bool wantsFrame() const;
    void setFrameBudget(std::chrono::nanoseconds budget) { frameBudget_ = budget; }

    // Told when a stroke begins and ends, on the thread that runs update().
    void setStrokeListener(StrokeListener listener) { strokeListener_ = std::move(listener); }
    // A stroke lasts until its last step has run, which may be some frames after the release.
    bool inStroke() const { return inStroke_; }
    // The button is up and steps of the stroke are still to run.
    bool finishing() const { return released_; }
    // Runs them all now and ends the stroke.
    void finishStroke(const ChiselFrame& frame);

    // The last hit point, where the brush is, in double: steps are centred on it, not on the
    // brush's 32-bit position.
    const glm::dvec3& brushPosition() const { return brushPosition_; }

    Sculptor& sculptor() { return sculptor_; }
    // The chunk list was replaced: drop what was kept for the old chunks; a stroke running ends
    // with no chunks.
    void terrainRebuilt();

  private:
    // A step placed on the path and not yet run.
    struct Dab {
        glm::dvec3 point;
        Ray ray;         // the camera's ray through the point, onto the surface as it is then
        glm::dvec3 eye;  // the camera's position, for the step's distance factor
        bool onSurface;  // a hit point itself: no ray needed
        bool buildUp;    // owed to a pointer at rest, not to the path
    };

    void beginStroke();
    void endStroke(std::vector<std::size_t> chunks);
    // Places the stroke's dabs for this frame's hit.
    void placeDabs(const ChiselFrame& frame, const glm::dvec3& hit, bool pointerMoved);
    // Runs placed dabs, within the budget unless it is null; whether any ran.
    bool runDabs(const ChiselFrame& frame, bool withinBudget);

    Sculptor sculptor_;
    StrokeListener strokeListener_;
    bool inStroke_ = false;
    bool released_ = false;  // the stroke's button is up
    glm::dvec3 brushPosition_{0.0};
    bool hasBrushPosition_ = false;
    StrokeSpacing path_;
    std::deque<Dab> dabs_;
    std::vector<glm::dvec3> placed_;  // scratch
    Ray lastRay_;
    bool hasRay_ = false;
    double restSeconds_ = 0.0;  // since the pointer's ray last changed
    bool buildingUp_ = false;   // at rest, and the surface under the pointer still moves
    double owedBuildUp_ = 0.0;  // steps, the fraction of one not yet taken
    std::chrono::nanoseconds frameBudget_ = kDefaultFrameBudget;
};

}  // namespace ridgemere
