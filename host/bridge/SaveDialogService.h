#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace ridgemere::bridge {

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

// Shows a save-file dialog. Called on the UI thread; `done` is called once, later, with the
// chosen path or nothing when the user cancelled. Tests replace it with a fake.
class SaveDialogService {
  public:
    using Done = std::function<void(std::optional<QString> path)>;
    virtual ~SaveDialogService() = default;
    virtual void showSaveDialog(const SaveDialogOptions& options, Done done) = 0;
};

}  // namespace ridgemere::bridge
