#include "host/Editor.h"

#include "editor/io/export/Exporter.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "editor/viewport/widget/Viewport.h"
#include "host/MainWindow.h"
#include "host/bridge/QtSaveDialogService.h"

namespace ridgemere {

Editor::Editor(MainWindow& window, std::unique_ptr<KeyValueStorage> storage)
    : storage_(std::move(storage)),
      stores_(std::make_unique<Stores>(storage_.get())),
      bridge_(bridge::makeWindowBridge(&window)),
      exporter_(std::make_unique<Exporter>(stores_->chunks, bridge_->client())) {
    viewport_ = new Viewport(stores_->sceneGraph.state().scene);
    viewport_->bindSettings(stores_->settings);
    layout_ = new EditorLayout(*stores_, viewport_);
    window.setContent(layout_);

    connect(layout_->sidePanel(), &SidePanel::exportRequested, exporter_.get(),
            &Exporter::exportTerrain);
}

Editor::~Editor() = default;

}  // namespace ridgemere
