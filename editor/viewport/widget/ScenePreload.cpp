/*
 * Warms up the renderer by making the whole scene visible for one compile and one cube render,
 * then restoring visibility.
 */
#include "editor/viewport/widget/ScenePreload.h"

#include <vector>

#include "editor/viewport/render/Renderer.h"

namespace ridgemere {

void preloadScene(Renderer& renderer, Object3D& scene, const Camera& camera) {
    std::vector<Object3D*> shown;
    scene.traverse([&](Object3D& object) {
        if (!object.visible) {
            object.visible = true;
            shown.push_back(&object);
        }
    });
    // The destructor runs even when a call below throws, and hides only the objects recorded
    // above.
    struct HideAgain {
        std::vector<Object3D*>& objects;
        ~HideAgain() {
            for (Object3D* object : objects) {
                object->visible = false;
            }
        }
    } hideAgain{shown};
    renderer.compile(scene, camera);
    renderer.renderCube(scene, glm::vec3(0.0f), 0.01f, 100000.0f, 128);
}

}  // namespace ridgemere
