#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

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

}  // namespace ridgemere
