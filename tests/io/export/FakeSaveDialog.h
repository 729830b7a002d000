#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "editor/io/export/SaveDialog.h"

namespace ridgemere::testing {

// Answers like a user would: picks `answer` (nothing means cancel) and keeps what it was shown.
class FakeSaveDialog : public SaveDialog {
  public:
    void showSaveDialog(const SaveDialogOptions& options, Done done) override {
        shown.push_back(options);
        done(answer);
    }

    std::vector<SaveDialogOptions> shown;
    std::optional<QString> answer;
};

}  // namespace ridgemere::testing
