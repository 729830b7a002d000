#include "host/files/ChosenFiles.h"

#include <stdexcept>

#include <QDir>

#include "host/files/AtomicFileWrite.h"

namespace ridgemere {

namespace {

// True when any component of the path, with either separator on Windows, is "..".
bool hasParentComponent(const QString& path) {
    return QDir::fromNativeSeparators(path).split(u'/').contains(QStringLiteral(".."));
}

}  // namespace

ChosenFiles::ChosenFiles(std::unique_ptr<SaveDialog> dialog)
    : dialog_(std::move(dialog)), scope_(std::make_shared<WriteScope>()) {}

void ChosenFiles::showSaveDialog(const SaveDialogOptions& options, Done done) {
    dialog_->showSaveDialog(options,
                            [scope = scope_, done = std::move(done)](std::optional<QString> path) {
                                // In scope before the caller hears of the path, so its write cannot
                                // race ahead.
                                if (path) {
                                    scope->allow(*path);
                                }
                                done(std::move(path));
                            });
}

void ChosenFiles::write(const QString& path, const Producer& produce) {
    if (hasParentComponent(path)) {
        throw std::runtime_error(
            "cannot traverse directory, rewrite the path without the use of `../`");
    }
    if (!scope_->allows(path)) {
        throw std::runtime_error("path not allowed on the configured scope: " + path.toStdString());
    }
    writeFileAtomically(path, produce);
}

}  // namespace ridgemere
