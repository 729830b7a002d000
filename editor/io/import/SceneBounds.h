#pragma once

#include "editor/io/import/GltfImport.h"

namespace ridgemere {

// The box around every finite vertex position of the meshes below root (instances included),
// in root's space. Non-finite positions, which no view could frame, are left out of the box and
// the first object that has one is named.
SceneBounds measureBounds(Object3D& root);

}  // namespace ridgemere
