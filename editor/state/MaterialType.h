#pragma once

namespace ridgemere {

// How the terrain is shaded: lit by the sun and sky, or by a matcap image.
enum class MaterialType { Environment, Matcap };

}  // namespace ridgemere
