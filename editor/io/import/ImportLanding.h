#pragma once

#include "editor/io/import/GltfImport.h"

namespace ridgemere {

class CameraRig;

// Makes an imported scene visible once it is in the root: the camera frames its bounds (that
// view becomes the one the reset key returns to), and a scene without lights of its own gets
// the default ones, placed for that view. Does nothing unless result is Imported; rig may be
// null (no camera yet), and then only the lights are added, seen from the +Z side.
void landImportedScene(const ImportResult& result, CameraRig* rig);

}  // namespace ridgemere
