#include "editor/io/import/ImportLanding.h"

#include "editor/io/import/DefaultLighting.h"
#include "editor/viewport/camera/CameraRig.h"

namespace ridgemere {

void landImportedScene(const ImportResult& result, CameraRig* rig) {
    if (result.status != ImportStatus::Imported || !result.scene) {
        return;
    }
    if (rig != nullptr && !result.bounds.empty) {
        rig->frame(result.bounds.min, result.bounds.max);
    }
    if (result.punctualLights == 0) {
        const glm::dvec3 target = rig != nullptr ? rig->controls().target()
                                                 : (result.bounds.min + result.bounds.max) * 0.5;
        const glm::dvec3 viewer = rig != nullptr ? glm::dvec3(rig->camera()->position)
                                                 : target + glm::dvec3(0.0, 0.0, 1.0);
        addDefaultLights(*result.scene, viewer, target);
    }
}

}  // namespace ridgemere
