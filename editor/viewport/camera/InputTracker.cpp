/*
 * Writes pointer, button and key input into records that the caller owns. Pointer moves pass
 * through a throttle: one is written at once or held back, and a held one reaches the target when
 * flushPointer is called after its wait. Keys and buttons skip the throttle and take effect
 * immediately. The records are kept as raw pointers, so they must outlive the tracker.
 */
#include "editor/viewport/camera/InputTracker.h"

#include <algorithm>
#include <utility>

namespace ridgemere {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

}  // namespace

glm::vec2 pointerToNdc(double clientX, double clientY, const SurfaceRect& surface) {
    const double x = (clientX - surface.left) / surface.width * 2.0 - 1.0;
    // Client y grows downwards and NDC y upwards, hence the minus sign. On a surface at left 100,
    // top 0, sized 400 by 200, the point (200, 50) gives (-0.5, 0.5).
    const double y = -((clientY - surface.top) / surface.height) * 2.0 + 1.0;
    return {static_cast<float>(x), static_cast<float>(y)};
}

InputTracker::InputTracker(glm::vec2* pointerPosition, std::vector<ButtonRecord*> buttons,
                           std::vector<KeyRecord*> keys, Throttle::Clock clock)
    : pointer_(pointerPosition),
      buttons_(std::move(buttons)),
      keys_(std::move(keys)),
      throttle_(kPointerWindow, std::move(clock)) {
    // Nulls are dropped once here, so the loops below can dereference every entry.
    std::erase(buttons_, nullptr);
    std::erase(keys_, nullptr);
}

std::optional<Throttle::Duration> InputTracker::pointerMove(double clientX, double clientY,
                                                            const SurfaceRect& surface) {
    // An empty surface has no inside, which also keeps the division below finite.
    if (pointer_ == nullptr || !(surface.width > 0.0) || !(surface.height > 0.0) ||
        !surface.contains(clientX, clientY)) {
        return std::nullopt;
    }
    const glm::vec2 ndc = pointerToNdc(clientX, clientY, surface);
    if (throttle_.arrive() == Throttle::Decision::RunNow) {
        *pointer_ = ndc;
        return std::nullopt;
    }
    // Replaces any position held earlier, so a burst of moves ends at its latest point. The
    // returned time tells the caller how long to wait before flushing.
    heldPosition_ = ndc;
    return throttle_.remaining();
}

std::optional<Throttle::Duration> InputTracker::flushPointer() {
    if (throttle_.takeDue()) {
        *pointer_ = heldPosition_;
        return std::nullopt;
    }
    // The flush came too early: the position stays held and the caller gets the time still left.
    if (throttle_.holding()) {
        return throttle_.remaining();
    }
    return std::nullopt;
}

void InputTracker::setKeys(std::string_view keyValue, bool value) {
    // No early exit, as several records may share a key; "W" and "w" match the same ones.
    for (KeyRecord* record : keys_) {
        if (equalsIgnoringCase(record->key, keyValue)) {
            record->value = value;
        }
    }
}

void InputTracker::setButtons(int button, bool value) {
    for (ButtonRecord* record : buttons_) {
        if (record->key == button) {
            record->value = value;
        }
    }
}

// Clears buttons and keys only; a held pointer position still waits for its flush.
void InputTracker::releaseAll() {
    for (KeyRecord* record : keys_) {
        record->value = false;
    }
    for (ButtonRecord* record : buttons_) {
        record->value = false;
    }
}

}  // namespace ridgemere
