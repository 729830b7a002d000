#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "editor/io/export/SaveDialog.h"
#include "editor/state/FolderStore.h"
#include "tests/io/export/FakeSaveDialog.h"

namespace ridgemere {
namespace {

using testing::FakeSaveDialog;

// Answers later, as the real dialog does once the user is done.
class LaterDialog : public SaveDialog {
  public:
    void showSaveDialog(const SaveDialogOptions&, Done done) override { pending = std::move(done); }
    Done pending;
};

// The export's save dialog opens where the last export went, per user, unless the caller names
// a path; a cancel, a folder that is gone or a dialog that outlives the editor changes nothing.
TEST(FolderKeepingSaveDialog, OpensWhereTheLastFileOfItsKindWent) {
    QTemporaryDir first;
    QTemporaryDir second;
    FolderStore folders;
    auto fake = std::make_unique<FakeSaveDialog>();
    FakeSaveDialog& shown = *fake;
    FolderKeepingSaveDialog dialog(std::move(fake), folders, FileKind::GltfExport);
    std::vector<std::optional<QString>> answers;
    const auto ask = [&](SaveDialogOptions options, std::optional<QString> answer) {
        shown.answer = std::move(answer);
        dialog.showSaveDialog(options,
                              [&](std::optional<QString> path) { answers.push_back(path); });
        return shown.shown.back().defaultPath;
    };

    EXPECT_EQ(ask({}, first.filePath("terrain.gltf")), std::nullopt);
    EXPECT_EQ(ask({}, std::nullopt), first.path());  // cancelled: the folder stays
    EXPECT_EQ(ask({}, second.filePath("hills.gltf")), first.path());
    EXPECT_EQ(ask({}, std::nullopt), second.path());
    SaveDialogOptions named;
    named.defaultPath = first.filePath("named.gltf");
    EXPECT_EQ(ask(named, std::nullopt), first.filePath("named.gltf"));
    EXPECT_EQ(answers, (std::vector<std::optional<QString>>{
                           first.filePath("terrain.gltf"), std::nullopt,
                           second.filePath("hills.gltf"), std::nullopt, std::nullopt}));
    EXPECT_EQ(folders.state().gltfExport, second.path().toStdString());
    EXPECT_EQ(folders.state().gltfImport, "");  // each kind has its own folder

    second.remove();
    EXPECT_EQ(ask({}, std::nullopt), std::nullopt);
}

TEST(FolderKeepingSaveDialog, AnAnswerAfterTheDialogIsGoneIsPassedOnUnremembered) {
    QTemporaryDir folder;
    FolderStore folders;
    auto later = std::make_unique<LaterDialog>();
    LaterDialog& inner = *later;
    auto dialog =
        std::make_unique<FolderKeepingSaveDialog>(std::move(later), folders, FileKind::GltfExport);
    std::optional<QString> answered;
    dialog->showSaveDialog({}, [&](std::optional<QString> path) { answered = path; });
    SaveDialog::Done pending = std::move(inner.pending);
    dialog.reset();
    pending(folder.filePath("late.gltf"));
    EXPECT_EQ(answered, folder.filePath("late.gltf"));
    EXPECT_EQ(folders.state().gltfExport, "");
}

}  // namespace
}  // namespace ridgemere
