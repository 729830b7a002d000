/*
 * Shows a finished import by framing it, lighting it if it has no lights, and requesting a frame.
 * Framing must come before lighting, because the default lights are placed from the camera's
 * position and target as they stand after it.
 */
#include "editor/io/import/ImportLanding.h"

#include "editor/io/import/DefaultLighting.h"
#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {

namespace {

void frameAndLight(const ImportResult& result, CameraRig* rig) {
    if (rig != nullptr && !result.bounds.empty) {
        rig->frame(result.bounds.min, result.bounds.max);
    }
    if (result.punctualLights == 0) {
        // Without a rig the lights aim at the centre of the bounds from one unit along +Z: bounds
        // from (0, 0, 0) to (2, 4, 6) give target (1, 2, 3) and viewer (1, 2, 4).
        const glm::dvec3 target = rig != nullptr ? rig->controls().target()
                                                 : (result.bounds.min + result.bounds.max) * 0.5;
        const glm::dvec3 viewer = rig != nullptr ? glm::dvec3(rig->camera()->position)
                                                 : target + glm::dvec3(0.0, 0.0, 1.0);
        addDefaultLights(*result.scene, viewer, target);
    }
}

}  // namespace

void landImportedScene(const ImportResult& result, CameraRig* rig, RenderContext& render) {
    if (result.status != ImportStatus::Imported && result.status != ImportStatus::NoScene) {
        return;  // refused, unreadable or cancelled: the root is as it was
    }
    if (result.scene) {
        frameAndLight(result, rig);
    }
    render.requestFrame();
}

}  // namespace ridgemere
