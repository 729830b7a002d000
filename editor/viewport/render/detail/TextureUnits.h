#pragma once

// Private to the renderer: which texture unit holds what, the same in every program.

namespace ridgemere {

// Material maps, shadow maps, the presented image, then custom textures.
enum TextureUnit : int {
    kUnitMap = 0,
    kUnitMetalRoughness = 1,
    kUnitNormal = 2,
    kUnitOcclusion = 3,
    kUnitEmissive = 4,
    kUnitShadow0 = 5,
    kUnitShadow1 = 6,
    kUnitImage = 7,
    kUnitCustom = 8,
    kUnitScratch = 31,  // uploads only; never sampled
};

}  // namespace ridgemere
