#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include "editor/ui/widgets/InputControl.h"
#include "editor/ui/widgets/TextBlock.h"

class QPushButton;

namespace ridgemere {

// A button that opens the platform's open-file dialog for one file, with the chosen file's
// name beside it. The dialog offers the name filters given (every file when none are) and
// opens in the start folder (the platform's choice when none is set).
class FileChooserInput : public InputControl {
    Q_OBJECT

  public:
    explicit FileChooserInput(QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QPushButton* button() const { return button_; }
    // The chosen file's name; empty while none is chosen.
    QString chosenFileName() const { return chosenName_; }
    // The button's caption and the text shown while no file is chosen.
    void setTexts(const QString& choose, const QString& noFile);
    // Entries of the dialog's file-type list, the first one chosen: "glTF (*.gltf *.glb)".
    void setNameFilters(const QStringList& filters) { filters_ = filters; }
    void setStartFolder(const QString& folder) { startFolder_ = folder; }

    // Opens the dialog (window-modal, without blocking); nothing happens if it is already open.
    void openDialog();
    // The open dialog, if any.
    QWidget* dialog() const { return dialog_; }

  signals:
    void fileChosen(const QString& path);

  private:
    void choose(const QString& path);
    void showChoice();

    QWidget* control_;
    QPushButton* button_;
    TextBlock* fileName_;
    QString chosenName_;
    QString noFileText_;
    QStringList filters_;
    QString startFolder_;
    QPointer<QWidget> dialog_;
};

}  // namespace ridgemere
