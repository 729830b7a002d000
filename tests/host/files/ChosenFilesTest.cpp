/*
 * Tests saving to files the user picked: a path chosen in the dialog enters a scope, and a write
 * goes through only for a path in that scope, replacing the file whole or leaving it as it was. A
 * fake dialog gives a scripted answer, so the tests choose first, then write, and read the result
 * back from a temporary folder. Refusals and failures arrive as exceptions, which a helper turns
 * into texts to compare. The last test streams straight into the atomic writer, with neither
 * dialog nor scope.
 */
#include "host/files/ChosenFiles.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "host/files/AtomicFileWrite.h"
#include "tests/io/export/FakeSaveDialog.h"

namespace ridgemere {
namespace {

using testing::FakeSaveDialog;

QByteArray readFile(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which one test writes
    // on purpose.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is closed, and so flushed, when `f` goes out of scope, before the caller looks at it.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

FileWriter::Producer bytes(const QByteArray& contents) {
    // Captures by value, so the producer stays usable after the argument is gone.
    return [contents](const FileWriter::Sink& sink) {
        sink(contents.constData(), static_cast<std::size_t>(contents.size()));
    };
}

class ChosenFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The returned object owns the dialog. `fake` only borrows it and must not be used after that
    // object is destroyed.
    static std::unique_ptr<ChosenFiles> newFiles(FakeSaveDialog*& fake) {
        auto owned = std::make_unique<FakeSaveDialog>();
        fake = owned.get();
        return std::make_unique<ChosenFiles>(std::move(owned));
    }

    // The user picks `answer` in the dialog; returns what the caller heard.
    static std::optional<QString> choose(ChosenFiles& files, FakeSaveDialog& fake,
                                         std::optional<QString> answer) {
        fake.answer = std::move(answer);
        // This start value shows up if the callback never runs; a cancelled dialog gives nullopt
        // instead. The answer must arrive before showSaveDialog() returns, since `heard` is a
        // local.
        std::optional<QString> heard = QStringLiteral("<no answer>");
        files.showSaveDialog({}, [&](std::optional<QString> path) { heard = std::move(path); });
        return heard;
    }

    // The error text of a write, or nothing when it succeeded.
    static std::optional<std::string> write(ChosenFiles& files, const QString& path,
                                            const FileWriter::Producer& produce) {
        try {
            files.write(path, produce);
            return std::nullopt;
        } catch (const std::runtime_error& e) {
            // Other exception types are not caught and fail the test.
            return std::string(e.what());
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Must stay declared before `files`: the initializer of `files` stores the pointer here, and a
    // later initializer would reset it to null.
    FakeSaveDialog* dialog = nullptr;
    std::unique_ptr<ChosenFiles> files = newFiles(dialog);
};

TEST_F(ChosenFilesTest, DialogGetsTheFiltersAndTheOptionalTexts) {
    SaveDialogOptions options;
    options.filters = {{"Graphics Library Transmission Format", {"gltf", "glb"}},
                       {"Text", {"txt"}}};
    options.title = "Export";
    options.defaultPath = "/tmp/terrain.gltf";
    files->showSaveDialog(options, [](std::optional<QString>) {});
    ASSERT_EQ(dialog->shown.size(), 1u);
    const SaveDialogOptions& shown = dialog->shown[0];
    ASSERT_EQ(shown.filters.size(), 2u);
    EXPECT_EQ(filterEntry(shown.filters[0]), "Graphics Library Transmission Format (*.gltf *.glb)");
    EXPECT_EQ(filterEntry(shown.filters[1]), "Text (*.txt)");
    EXPECT_EQ(shown.title, "Export");
    EXPECT_EQ(shown.defaultPath, "/tmp/terrain.gltf");
}

TEST_F(ChosenFilesTest, CancelledDialogGivesNothingAndLeavesTheScopeEmpty) {
    EXPECT_EQ(choose(*files, *dialog, std::nullopt), std::nullopt);
    EXPECT_EQ(files->scope().size(), 0);
}

TEST_F(ChosenFilesTest, ChosenPathIsWrittenAndReplacedWhole) {
    const QString target = path("terrain.gltf");
    putFile(target, QByteArray(4096, 'x'));
    ASSERT_EQ(choose(*files, *dialog, target), target);
    EXPECT_TRUE(files->scope().allows(target));

    // The contents shrink from 4096 bytes to 22, 5 and 0, so any tail left from an earlier file
    // would show. One choice covers all three writes.
    for (const QByteArray& contents :
         {QByteArray("first, longer contents"), QByteArray("short"), QByteArray()}) {
        EXPECT_EQ(write(*files, target, bytes(contents)), std::nullopt);
        EXPECT_EQ(readFile(target), contents);
    }
    // Only the file itself is left: no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"terrain.gltf"});
}

TEST_F(ChosenFilesTest, WritesOutsideTheScopeAreRefusedWithTheirTexts) {
    const QString chosen = path("chosen.gltf");
    ASSERT_TRUE(choose(*files, *dialog, chosen));
    // The folder exists, so "sub/../chosen.gltf" would resolve on disk and its refusal must come
    // from the ".." itself.
    QDir(dir.path()).mkdir("sub");

    struct Case {
        QString target;
        std::string error;
    };
    const std::string traversal =
        "cannot traverse directory, rewrite the path without the use of `../`";
    const std::vector<Case> cases = {
        {path("other.gltf"),
         "path not allowed on the configured scope: " + path("other.gltf").toStdString()},
        {path("chosen.gltf.tmp"),
         "path not allowed on the configured scope: " + path("chosen.gltf.tmp").toStdString()},
        // Even when it leads back to the chosen file.
        {path("sub/../chosen.gltf"), traversal},
        {"../chosen.gltf", traversal},
        {path(".."), traversal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(*files, c.target, bytes("same text")), c.error) << c.target.toStdString();
        // Asks for a file rather than for existence, because the ".." case names a directory that
        // does exist.
        EXPECT_FALSE(QFileInfo(c.target).isFile()) << c.target.toStdString();
    }
    // The refused writes must not have created the chosen file either, although one of them led to
    // it.
    EXPECT_FALSE(QFile::exists(chosen));
    // The same path spelled differently is the same file.
    EXPECT_EQ(write(*files, dir.path() + "/./chosen.gltf", bytes("same text")), std::nullopt);
    EXPECT_EQ(readFile(chosen), "same text");
}

TEST_F(ChosenFilesTest, NewWriterStartsWithAnEmptyScope) {
    const QString target = path("terrain.gltf");
    ASSERT_TRUE(choose(*files, *dialog, target));
    ASSERT_EQ(write(*files, target, bytes("one")), std::nullopt);

    FakeSaveDialog* otherDialog = nullptr;
    auto restarted = newFiles(otherDialog);
    // The scope belongs to one ChosenFiles object, so neither the first object's choice nor the
    // existing file opens the path here.
    EXPECT_EQ(restarted->scope().size(), 0);
    EXPECT_EQ(write(*restarted, target, bytes("two")),
              "path not allowed on the configured scope: " + target.toStdString());
    EXPECT_EQ(readFile(target), "one");

    ASSERT_TRUE(choose(*restarted, *otherDialog, target));
    EXPECT_EQ(write(*restarted, target, bytes("two")), std::nullopt);
    EXPECT_EQ(readFile(target), "two");
}

TEST_F(ChosenFilesTest, IoErrorNamesThePath) {
    // Choosing succeeds although the folder does not exist; only the write finds out.
    const QString target = path("missing-folder/terrain.gltf");
    ASSERT_TRUE(choose(*files, *dialog, target));
    const auto error = write(*files, target, bytes("text"));
    ASSERT_TRUE(error);
    // Only the ending is compared, so the test does not depend on how the failure itself is
    // worded.
    EXPECT_TRUE(error->ends_with(", path: " + target.toStdString())) << *error;
}

TEST_F(ChosenFilesTest, InterruptedWriteLeavesThePreviousFileWhole) {
    const QString target = path("terrain.gltf");
    const QByteArray previous(100000, 'p');
    putFile(target, previous);
    ASSERT_TRUE(choose(*files, *dialog, target));

    // Hands over 300000 bytes before failing, more than the 100000 of the old file, so writing in
    // place would have destroyed it.
    const auto error = write(*files, target, [](const FileWriter::Sink& sink) {
        const QByteArray part(300000, 'n');
        sink(part.data(), static_cast<std::size_t>(part.size()));
        throw std::runtime_error("disk went away");
    });
    // The text of the producer's exception is kept, in parentheses, inside the write error.
    EXPECT_EQ(error, "could not write the file (disk went away), path: " + target.toStdString());
    EXPECT_EQ(readFile(target), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"terrain.gltf"});
}

TEST(AtomicFileWriteTest, StreamedContentsReplaceTheFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("big.txt");
    putFile(target, "old");
    writeFileAtomically(target, [](const FileWriter::Sink& sink) {
        // Block i is filled with one letter, so the ends show the order: the first is 'a' and the
        // last, with 63 % 26 = 11, is 'l'. Together they make 4194304 bytes.
        for (int i = 0; i < 64; ++i) {
            const QByteArray block(65536, static_cast<char>('a' + i % 26));
            sink(block.data(), static_cast<std::size_t>(block.size()));
        }
    });
    const QByteArray written = readFile(target);
    // Stops the test on a wrong size, since front() and back() need a non-empty array.
    ASSERT_EQ(written.size(), 64 * 65536);
    EXPECT_EQ(written.front(), 'a');
    EXPECT_EQ(written.back(), static_cast<char>('a' + 63 % 26));
}

}  // namespace
}  // namespace ridgemere
