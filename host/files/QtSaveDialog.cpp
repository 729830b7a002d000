/*
 * Fills a QFileDialog from the options, opens it and returns at once; the answer reaches `done`
 * later, through the dialog's finished signal.
 */
#include "host/files/QtSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ridgemere {

void QtSaveDialog::showSaveDialog(const SaveDialogOptions& options, Done done) {
    auto* dialog = new QFileDialog(mainWindow_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (options.title) {
        dialog->setWindowTitle(*options.title);
    }
    QStringList entries;
    for (const FileFilter& f : options.filters) {
        entries << filterEntry(f);
    }
    if (!entries.isEmpty()) {
        dialog->setNameFilters(entries);
    }
    // A name typed without an extension gets the first filter's first one.
    if (!options.filters.empty() && !options.filters.front().extensions.isEmpty()) {
        dialog->setDefaultSuffix(options.filters.front().extensions.front());
    }
    if (options.defaultPath) {
        // An existing folder is just opened. Anything else is split: "/out/a.gltf" opens "/out"
        // with "a.gltf" as the suggested name.
        const QFileInfo info(*options.defaultPath);
        if (info.isDir()) {
            dialog->setDirectory(info.absoluteFilePath());
        } else {
            dialog->setDirectory(info.absolutePath());
            dialog->selectFile(info.fileName());
        }
    }
    // The lambda owns `done`, since this method has returned by the time the user answers.
    // Rejection and acceptance without a file both report nothing chosen.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int r) {
        const QStringList files = dialog->selectedFiles();
        if (r == QDialog::Accepted && !files.isEmpty()) {
            done(files.front());
        } else {
            done(std::nullopt);
        }
    });
    dialog->open();
}

}  // namespace ridgemere
