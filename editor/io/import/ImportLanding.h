#pragma once

#include "editor/io/import/GltfImport.h"

namespace ridgemere {

class CameraRig;
class RenderContext;

// Makes a finished import visible once its scene is in the root: the camera frames its bounds
// (that view becomes the one the reset key returns to), and a scene without lights of its own
// gets the default ones, placed for that view. rig may be null (no camera yet), and then only
// the lights are added, seen from the +Z side. Frames are drawn on demand and the root changed
// outside every store, so an import that replaced the root's children (Imported or NoScene)
// asks render for the frame that shows it; other results change nothing.
void landImportedScene(const ImportResult& result, CameraRig* rig, RenderContext& render);

}  // namespace ridgemere
