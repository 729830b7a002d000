#pragma once

#include <QPointer>
#include <QWidget>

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

}  // namespace ridgemere::bridge
