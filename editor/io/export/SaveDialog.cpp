/*
 * Puts a layer over another save dialog that fills in a starting folder from a store and records
 * the folder of the answer. The request goes to the wrapped dialog, and its callback updates the
 * store before handing the path to the caller.
 */
#include "editor/io/export/SaveDialog.h"

namespace ridgemere {

QString filterEntry(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& e : filter.extensions) {
        patterns << QStringLiteral("*.") + e;
    }
    return QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(u' '));
}

FolderKeepingSaveDialog::FolderKeepingSaveDialog(std::unique_ptr<SaveDialog> dialog,
                                                 FolderStore& folders, FileKind kind)
    : dialog_(std::move(dialog)), folders_(folders), kind_(kind) {}

void FolderKeepingSaveDialog::showSaveDialog(const SaveDialogOptions& options, Done done) {
    SaveDialogOptions shown = options;
    if (!shown.defaultPath) {
        const std::string folder = folders_.folder(kind_);
        if (!folder.empty()) {
            shown.defaultPath = QString::fromStdString(folder);
        }
    }
    // The callback holds the store's address and the kind instead of `this`, so it can run after
    // this object is destroyed; `alive_` then no longer locks and the store is left untouched.
    dialog_->showSaveDialog(shown,
                            [alive = std::weak_ptr<bool>(alive_), folders = &folders_, kind = kind_,
                             done = std::move(done)](std::optional<QString> path) {
                                if (path && alive.lock()) {
                                    folders->rememberFile(kind, path->toStdString());
                                }
                                done(std::move(path));
                            });
}

}  // namespace ridgemere
