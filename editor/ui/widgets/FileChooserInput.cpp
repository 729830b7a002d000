/*
 * A button opens a file dialog, and the name of the chosen file is shown beside it. Button and
 * label both lead to openDialog(); the dialog's fileSelected signal leads to choose(), which
 * stores the name, shows it and then emits the full path.
 */
#include "editor/ui/widgets/FileChooserInput.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

#include "editor/input/HotkeyBinding.h"

namespace ridgemere {

FileChooserInput::FileChooserInput(QWidget* parent) : InputControl(parent) {
    control_ = new QWidget(this);
    auto* row = new QHBoxLayout(control_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    button_ = new QPushButton(control_);
    HotkeyBinding::markAsInputControl(button_);
    fileName_ = new TextBlock(QStringLiteral("p"), {}, control_);
    row->addWidget(button_, 0);
    row->addWidget(fileName_, 1, Qt::AlignVCenter);
    setControl(control_, true);
    connect(button_, &QPushButton::clicked, this, &FileChooserInput::openDialog);
}

QWidget* FileChooserInput::control() const {
    return button_;
}

void FileChooserInput::activateFromLabel() {
    button_->setFocus(Qt::MouseFocusReason);
    openDialog();
}

void FileChooserInput::setTexts(const QString& choose, const QString& noFile) {
    button_->setText(choose);
    noFileText_ = noFile;
    showChoice();
}

// Runs after new texts as well as after a choice, so a chosen name survives a change of language.
// The accessible description repeats the text beside the button.
void FileChooserInput::showChoice() {
    fileName_->setText(chosenName_.isEmpty() ? noFileText_ : chosenName_);
    button_->setAccessibleDescription(fileName_->text());
}

void FileChooserInput::openDialog() {
    // dialog_ is a QPointer and the dialog deletes itself on closing, so this becomes null again
    // by itself and the next call can open a new one.
    if (dialog_) {
        return;
    }
    // A child of this control, so that it goes away with the panel.
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters_.isEmpty()) {
        dialog->setNameFilters(filters_);
    }
    if (!startFolder_.isEmpty()) {
        dialog->setDirectory(startFolder_);
    }
    connect(dialog, &QFileDialog::fileSelected, this, &FileChooserInput::choose);
    dialog_ = dialog;
    // Returns at once, so the result arrives later through the signal connected above.
    dialog->open();
}

void FileChooserInput::choose(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    // Only the last part is shown: "maps/hill.glb" gives "hill.glb", while the signal carries the
    // whole path.
    chosenName_ = QFileInfo(path).fileName();
    showChoice();
    emit fileChosen(path);
}

}  // namespace ridgemere
