#pragma once

namespace ridgemere {

// The side panel's panels, one per toolbar button, in the toolbar's order. Browse has no panel
// yet: choosing it shows nothing.
enum class PanelId {
    Information,
    Geometry,
    Textures,
    Entities,
    Scene,
    SaveLoad,
    Browse,
    ImportExport,
    Settings,
};

}  // namespace ridgemere
