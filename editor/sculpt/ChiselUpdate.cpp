#include "editor/sculpt/ChiselUpdate.h"

#include "editor/terrain/ChunkQueries.h"

namespace ridgemere {

ChiselMode chiselMode(bool ctrlToApply, bool ctrlHeld) {
    return ctrlToApply == ctrlHeld ? ChiselMode::Apply : ChiselMode::Move;
}

Ray cameraRay(const Camera& camera, const glm::vec2& ndc) {
    const glm::dmat4 world(camera.worldMatrix());
    const glm::dmat4 unproject = world * glm::inverse(glm::dmat4(camera.projectionMatrix()));
    auto at = [&](double depth) {
        const glm::dvec4 p = unproject * glm::dvec4(ndc.x, ndc.y, depth, 1.0);
        return glm::dvec3(p) / p.w;
    };
    Ray ray;
    if (dynamic_cast<const OrthographicCamera*>(&camera) != nullptr) {
        ray.origin = at(-1.0);
        ray.direction = glm::normalize(glm::dvec3(world * glm::dvec4(0.0, 0.0, -1.0, 0.0)));
    } else {
        ray.origin = glm::dvec3(world[3]);
        ray.direction = glm::normalize(at(0.5) - ray.origin);
    }
    return ray;
}

void ChiselUpdate::beginStroke() {
    inStroke_ = true;
    sculptor_.takeStrokeChunks();
    if (strokeListener_) {
        strokeListener_({StrokeEvent::Kind::Began, {}});
    }
}

void ChiselUpdate::endStroke(std::vector<std::size_t> chunks) {
    inStroke_ = false;
    if (strokeListener_) {
        strokeListener_({StrokeEvent::Kind::Ended, std::move(chunks)});
    }
}

void ChiselUpdate::terrainRebuilt() {
    sculptor_.terrainRebuilt();
    hasBrushPosition_ = false;
    if (inStroke_) {
        endStroke({});
    }
}

ChiselUpdate::Outcome ChiselUpdate::update(const ChiselFrame& frame) {
    const bool apply = chiselMode(frame.ctrlToApply, frame.ctrlHeld) == ChiselMode::Apply &&
                       frame.chunks != nullptr && !frame.chunks->empty() &&
                       frame.brush != nullptr && frame.camera != nullptr &&
                       frame.controlsEnabled != nullptr;
    if (inStroke_ && !frame.mainButtonHeld) {
        endStroke(sculptor_.takeStrokeChunks());
    } else if (!inStroke_ && frame.mainButtonHeld && apply) {
        beginStroke();
    }
    if (!apply) {
        // Every move-mode frame gives the controls back, not only the one that hides the brush:
        // a sculpt step leaves the brush hidden, and a pointer then off the terrain would keep it
        // so, leaving the controls off for good.
        if (frame.controlsEnabled != nullptr && !*frame.controlsEnabled) {
            *frame.controlsEnabled = true;
        }
        if (frame.brush == nullptr || !frame.brush->visible) {
            return Outcome::Idle;
        }
        frame.brush->visible = false;
        return Outcome::Hidden;
    }

    if (*frame.controlsEnabled) {
        *frame.controlsEnabled = false;
    }
    const Ray ray = cameraRay(*frame.camera, frame.pointer);
    const auto hit = raycastChunks(*frame.chunks, ray, sculptor_.transforms());
    if (!hit) {
        return Outcome::Idle;
    }
    // A still pointer over a surface that did not move sculpts no more.
    if (hasBrushPosition_ && hit->point == brushPosition_) {
        return Outcome::Idle;
    }
    brushPosition_ = hit->point;
    hasBrushPosition_ = true;
    frame.brush->position = glm::vec3(brushPosition_);
    frame.brush->visible = true;
    if (!frame.mainButtonHeld) {
        return Outcome::Moved;
    }
    frame.brush->visible = false;
    sculptor_.applyChisel(brushPosition_, frame.sculpt, glm::dvec3(frame.camera->worldPosition()),
                          frame.chunks, frame.brush);
    return Outcome::Sculpted;
}

}  // namespace ridgemere
