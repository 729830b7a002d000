#pragma once

#include <memory>

#include "editor/io/export/FileWriter.h"
#include "editor/io/export/SaveDialog.h"
#include "host/files/WriteScope.h"

namespace ridgemere {

// The save dialog and the file writer of the export, sharing one scope: the writer writes only
// the paths this dialog returned in this run, always atomically, and refuses a path with a ".."
// component before anything else, even one that leads back to a chosen file.
class ChosenFiles : public SaveDialog, public FileWriter {
  public:
    explicit ChosenFiles(std::unique_ptr<SaveDialog> dialog);

    void showSaveDialog(const SaveDialogOptions& options, Done done) override;
    void write(const QString& path, const Producer& produce) override;

    const WriteScope& scope() const { return *scope_; }

  private:
    std::unique_ptr<SaveDialog> dialog_;
    // Shared with the dialog's answer, which may come after this is gone (at shutdown).
    std::shared_ptr<WriteScope> scope_;
};

}  // namespace ridgemere
