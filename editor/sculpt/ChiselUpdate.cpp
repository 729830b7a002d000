#include "editor/sculpt/ChiselUpdate.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

Ray cameraRayThrough(const Camera& camera, const glm::dvec3& point) {
    const glm::dmat4 world(camera.worldMatrix());
    const glm::dvec3 eye(world[3]);
    Ray ray;
    if (dynamic_cast<const OrthographicCamera*>(&camera) != nullptr) {
        ray.direction = glm::normalize(glm::dvec3(world * glm::dvec4(0.0, 0.0, -1.0, 0.0)));
        ray.origin = point - ray.direction * glm::dot(point - eye, ray.direction);
    } else {
        ray.origin = eye;
        ray.direction = glm::normalize(point - eye);
    }
    return ray;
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

void ChiselUpdate::finishStroke(const ChiselFrame& frame) {
    if (released_) {
        runDabs(frame, false);
        released_ = false;
        endStroke(sculptor_.takeStrokeChunks());
    }
}

void ChiselUpdate::terrainRebuilt() {
    sculptor_.terrainRebuilt();
    released_ = false;
    hasBrushPosition_ = false;
    hasRay_ = false;
    dabs_.clear();
    path_.stop();
    if (inStroke_) {
        endStroke({});
    }
}

bool ChiselUpdate::wantsFrame() const {
    return inStroke_ && (!dabs_.empty() ||
                         (path_.started() && (restSeconds_ < kRestBeforeBuildUp || buildingUp_)));
}

void ChiselUpdate::placeDabs(const ChiselFrame& frame, const glm::dvec3& hit, bool pointerMoved) {
    placed_.clear();
    if (pointerMoved) {
        buildingUp_ = false;
        owedBuildUp_ = 0.0;
        path_.extend(hit, StrokeSpacing::spacingFor(frame.sculpt.chiselSize), placed_);
    } else if (restSeconds_ >= kRestBeforeBuildUp && dabs_.empty()) {
        // A pointer at rest builds up while the surface under it moves, at a pace of its own
        // however many frames come.
        buildingUp_ = hit != path_.last();
        if (!buildingUp_) {
            owedBuildUp_ = 0.0;
            return;
        }
        // A frame long in coming (the system was busy) owes no more than a second of steps.
        owedBuildUp_ =
            std::min(owedBuildUp_ +
                         kBuildUpPace * std::min(frame.seconds, restSeconds_ - kRestBeforeBuildUp),
                     kBuildUpPace);
        const double steps = std::floor(owedBuildUp_);
        owedBuildUp_ -= steps;
        if (steps > 0.0) {
            path_.begin(hit);
            placed_.assign(std::size_t(steps), hit);
        }
    }
    const glm::dvec3 eye(frame.camera->worldPosition());
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        // Steps after the first at a resting pointer find the surface the one before left.
        const bool onSurface = placed_[i] == hit && (pointerMoved || i == 0);
        dabs_.push_back({placed_[i], cameraRayThrough(*frame.camera, placed_[i]), eye, onSurface,
                         !pointerMoved});
    }
}

bool ChiselUpdate::runDabs(const ChiselFrame& frame, bool withinBudget) {
    if (frame.chunks == nullptr || frame.brush == nullptr) {
        dabs_.clear();
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    bool ran = false;
    while (!dabs_.empty()) {
        if (ran && withinBudget && std::chrono::steady_clock::now() - start >= frameBudget_) {
            break;
        }
        const Dab dab = dabs_.front();
        dabs_.pop_front();
        glm::dvec3 centre = dab.point;
        // A point between two hits lies on the chord between them: the surface is where the
        // pointer showed it.
        if (!dab.onSurface) {
            if (const auto hit = raycastChunks(*frame.chunks, dab.ray, sculptor_.transforms())) {
                centre = hit->point;
            }
        }
        if (sculptor_.applyChisel(centre, frame.sculpt, dab.eye, frame.chunks) &&
            frame.sculpt.chiselEffect == "ramp") {
            frame.brush->quaternion = rotationFromZ(sculptor_.lastNormal());
        }
        ran = true;
    }
    return ran;
}

ChiselUpdate::Outcome ChiselUpdate::update(const ChiselFrame& frame) {
    const bool apply = chiselMode(frame.ctrlToApply, frame.ctrlHeld) == ChiselMode::Apply &&
                       frame.chunks != nullptr && !frame.chunks->empty() &&
                       frame.brush != nullptr && frame.camera != nullptr &&
                       frame.controlsEnabled != nullptr;
    const bool held = frame.mainButtonHeld;
    if (inStroke_ && (!held || !apply || released_)) {
        path_.stop();
        buildingUp_ = false;
    }
    released_ = released_ || (inStroke_ && !held);
    if (released_) {
        // The steps the path still owes run in the frames after the release, and the stroke
        // ends with the last of them; a new press has them all run first.
        runDabs(frame, !held);
        if (dabs_.empty()) {
            released_ = false;
            endStroke(sculptor_.takeStrokeChunks());
        }
    }
    if (!inStroke_ && held && apply) {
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
    const bool pointerMoved =
        !hasRay_ || ray.origin != lastRay_.origin || ray.direction != lastRay_.direction;
    restSeconds_ = pointerMoved ? 0.0 : restSeconds_ + frame.seconds;
    lastRay_ = ray;
    hasRay_ = true;
    const auto hit = raycastChunks(*frame.chunks, ray, sculptor_.transforms());
    Outcome outcome = Outcome::Idle;
    if (!hit) {
        // Off the terrain the path breaks; it goes on from where the pointer comes back.
        path_.stop();
    } else {
        if (held && !path_.started()) {
            // The path starts where the button went down; its first step falls there once the
            // brush moves.
            path_.anchor(hit->point);
        }
        if (!(hasBrushPosition_ && hit->point == brushPosition_)) {
            brushPosition_ = hit->point;
            hasBrushPosition_ = true;
            frame.brush->position = glm::vec3(brushPosition_);
            frame.brush->visible = !frame.mainButtonHeld;
            outcome = Outcome::Moved;
        }
        if (held && !released_) {
            placeDabs(frame, brushPosition_, pointerMoved);
        }
    }
    if (held && !released_ && runDabs(frame, true)) {
        outcome = Outcome::Sculpted;
    }
    // What a pointer at rest owes is owed to time, not to the path: a frame too short for it
    // leaves it.
    std::erase_if(dabs_, [](const Dab& dab) { return dab.buildUp; });
    return outcome;
}

}  // namespace ridgemere
