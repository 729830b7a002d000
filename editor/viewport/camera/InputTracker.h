#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "editor/viewport/camera/Throttle.h"

namespace ridgemere {

// A mouse button's state; key is the W3C button number (0 main, 1 middle, 2 secondary).
struct ButtonRecord {
    int key = 0;
    bool value = false;
};

// A key's state; key is a W3C key value, matched without regard to case ("control").
struct KeyRecord {
    std::string key;
    bool value = false;
};

// The drawing surface's bounding rectangle, in the units of the pointer positions.
struct SurfaceRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Half-open: the pixel row and column just past the surface are outside it.
    bool contains(double x, double y) const {
        return x >= left && x < left + width && y >= top && y < top + height;
    }
};

// Normalised device coordinates: x −1 at the left edge to +1 at the right, y +1 at the top to −1
// at the bottom.
glm::vec2 pointerToNdc(double clientX, double clientY, const SurfaceRect& surface);

// Writes the pointer position, button and key records that the per-frame chisel update reads.
// The records belong to the caller and must outlive the tracker. Pointer moves are throttled to
// one per millisecond, leading and trailing: the caller runs flushPointer() when the returned
// wait has passed.
class InputTracker {
  public:
    static constexpr std::chrono::milliseconds kPointerWindow{1};

    // A null position or an empty list means that kind of event is not watched.
    InputTracker(glm::vec2* pointerPosition, std::vector<ButtonRecord*> buttons,
                 std::vector<KeyRecord*> keys,
                 Throttle::Clock clock = &std::chrono::steady_clock::now);

    bool watchesPointer() const { return pointer_ != nullptr; }
    bool watchesButtons() const { return !buttons_.empty(); }
    bool watchesKeys() const { return !keys_.empty(); }

    // A move over the drawing surface; moves outside it are not seen. Returns the wait before
    // flushPointer() must run when the move was held back.
    std::optional<Throttle::Duration> pointerMove(double clientX, double clientY,
                                                  const SurfaceRect& surface);
    // Applies the held move once its window has ended; returns the wait still left otherwise.
    std::optional<Throttle::Duration> flushPointer();
    bool pointerHeld() const { return throttle_.holding(); }

    void keyDown(std::string_view keyValue) { setKeys(keyValue, true); }
    void keyUp(std::string_view keyValue) { setKeys(keyValue, false); }
    void buttonDown(int button) { setButtons(button, true); }
    void buttonUp(int button) { setButtons(button, false); }
    // Every key and button up: the window lost the input focus (a dialog opened, another window
    // was chosen) and will not see their releases.
    void releaseAll();

  private:
    void setKeys(std::string_view keyValue, bool value);
    void setButtons(int button, bool value);

    glm::vec2* pointer_;
    std::vector<ButtonRecord*> buttons_;
    std::vector<KeyRecord*> keys_;
    Throttle throttle_;
    glm::vec2 heldPosition_{0.0f};
};

}  // namespace ridgemere
