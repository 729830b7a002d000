#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/io/export/SaveDialog.h"

namespace ridgemere {

// The save dialog as a QFileDialog owned by the main window: window-modal and opened with
// open(), so the event loop, and with it the viewport's drawing, keeps running.
class QtSaveDialog : public SaveDialog {
  public:
    explicit QtSaveDialog(QWidget* mainWindow) : mainWindow_(mainWindow) {}
    void showSaveDialog(const SaveDialogOptions& options, Done done) override;

  private:
    QPointer<QWidget> mainWindow_;
};

}  // namespace ridgemere
