#pragma once

#include <QPointer>
#include <QWidget>

#include "host/bridge/InProcessBridge.h"
#include "host/bridge/SaveDialogService.h"

namespace ridgemere::bridge {

// The save dialog as a QFileDialog owned by the main window: window-modal and opened with
// open(), so the event loop, and with it the viewport's drawing, keeps running.
class QtSaveDialogService : public SaveDialogService {
  public:
    explicit QtSaveDialogService(QWidget* mainWindow) : mainWindow_(mainWindow) {}
    void showSaveDialog(const SaveDialogOptions& options, Done done) override;

  private:
    QPointer<QWidget> mainWindow_;
};

// The editor's bridge, with its save dialog owned by `mainWindow`.
inline std::unique_ptr<InProcessBridge> makeWindowBridge(QWidget* mainWindow) {
    return std::make_unique<InProcessBridge>(std::make_unique<QtSaveDialogService>(mainWindow));
}

}  // namespace ridgemere::bridge
