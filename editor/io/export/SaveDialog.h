#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "editor/state/FolderStore.h"

namespace ridgemere {

struct FileFilter {
    QString name;
    QStringList extensions;  // without dots: "gltf"
};

struct SaveDialogOptions {
    std::vector<FileFilter> filters;
    std::optional<QString> title;
    std::optional<QString> defaultPath;
};

// "<name> (*.ext1 *.ext2)": one entry of a dialog's file-type list.
QString filterEntry(const FileFilter& filter);

// Asks the user where to save a file. Called on the UI thread; `done` is called once, later, on
// the UI thread, with the chosen path or nothing when the user cancelled. Tests use a fake.
class SaveDialog {
  public:
    using Done = std::function<void(std::optional<QString> path)>;
    virtual ~SaveDialog() = default;
    virtual void showSaveDialog(const SaveDialogOptions& options, Done done) = 0;
};

// A save dialog that opens in the folder where the user last saved a file of its kind (unless
// the caller names a path) and remembers the folder of each file chosen. The folder store must
// outlive this dialog; an answer that comes after this dialog is gone is passed on unremembered.
class FolderKeepingSaveDialog : public SaveDialog {
  public:
    FolderKeepingSaveDialog(std::unique_ptr<SaveDialog> dialog, FolderStore& folders,
                            FileKind kind);
    void showSaveDialog(const SaveDialogOptions& options, Done done) override;

  private:
    std::unique_ptr<SaveDialog> dialog_;
    FolderStore& folders_;
    FileKind kind_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ridgemere
