#pragma once

#include "editor/scene/Camera.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

class Renderer;

// The one-time warm-up after the viewport first shows content: shows every hidden object for
// a moment, compiles the programs and uploads the textures and geometry of everything the
// scene holds, renders it once into a 128 × 128 cube target from the origin (planes 0.01 and
// 100000), releases the target and hides again what was hidden, also when drawing fails.
void preloadScene(Renderer& renderer, Object3D& scene, const Camera& camera);

}  // namespace ridgemere
