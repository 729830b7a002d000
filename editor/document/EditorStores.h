#pragma once

#include <memory>

#include "editor/scene/Object3D.h"
#include "editor/state/FolderStore.h"
#include "editor/state/HeightmapStore.h"
#include "editor/state/Stores.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

struct SceneGraphState {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
};

using SceneGraphStore = Store<SceneGraphState>;

// All the stores of one editor, created (and the persisted ones hydrated) in member order.
struct Stores {
    // storage may be nullptr (memory only); it must outlive the stores.
    explicit Stores(KeyValueStorage* storage)
        : settings(storage),
          sculpting(storage, settings.state().geometrySize),
          scene(storage),
          brush(storage),
          heightmap(storage),
          folders(storage) {}
    Stores(const Stores&) = delete;
    Stores& operator=(const Stores&) = delete;

    SettingsStore settings;
    SculptingStore sculpting;
    SceneStore scene;
    BrushStore brush;
    PanelStore panel;
    SceneGraphStore sceneGraph;
    HeightmapStore heightmap;
    FolderStore folders;

    // However the terrain size changes (the size list, an opened project, an undo), the chisel
    // keeps the size the user set unless the new terrain cannot take it.
    Subscription chiselFitsTerrain = settings.observe(
        &SettingsState::geometrySize, [this](double size) { sculpting.fitChiselToTerrain(size); });
};

}  // namespace ridgemere
