/*
 * Runs the importer against real files and checks what reaches the editor through its callbacks.
 * An import is read on a worker and reported through the main thread's event loop, so after start
 * a test has to call waitForFinished, which runs that loop. The callbacks record scenes, notices,
 * progress and outcomes in the fixture and put each delivered scene under root_, as the editor
 * would. The tests then compare these records and the root with what was there before. They cover
 * success, refusal, overlap, exceptions, cancelling and destruction.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "editor/base/Log.h"
#include "editor/io/import/Importer.h"
#include "editor/scene/Mesh.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

QString dataPath(const std::string& name) {
    return QString::fromStdString((dataDir() / name).string());
}

// Shared state for one test: a root with three objects, and records filled by the callbacks. The
// callbacks point back into the fixture, so each test creates its Importer as a local, which is
// gone before these members are.
class ImporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Catches the log for the length of the test and keeps the former sink for TearDown.
        // Whatever is not an error is recorded as a warning.
        previousSink_ = setLogSink([this](LogLevel level, const std::string& message) {
            log_.push_back((level == LogLevel::Error ? "error: " : "warning: ") + message);
        });
        for (int i = 0; i < 3; ++i) {
            // A second reference keeps each object alive after the root lets go of it, so its
            // parent can still be examined.
            editorObjects_.push_back(std::make_shared<Group>());
            root_.add(editorObjects_.back());
        }
    }

    // The sink installed by SetUp captures this fixture and must not outlive it.
    void TearDown() override { setLogSink(previousSink_); }

    Importer::Callbacks callbacks() {
        return {
            .sceneReady =
                [this](std::shared_ptr<Group> scene) {
                    // The scene graph is changed right below without a lock, so delivery has to
                    // happen on the application's main thread.
                    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                    delivered_.push_back(scene);
                    // The scene may be null when a file has none; the root is then left empty.
                    replaceChildren(root_, scene);
                },
            .notice = [this](const std::string& text) { notices_.push_back(text); },
            .progress = [this](double f) { progress_.push_back(f); },
            .finished =
                [this](const std::string& name, const ImportResult& result) {
                    // Name and status are added together, so equal positions in the two lists
                    // belong to the same import.
                    finished_.push_back(name);
                    statuses_.push_back(result.status);
                },
        };
    }

    // Waits until count imports in total have finished since the test began, not count more.
    // Results arrive only while events are processed, so blocking here without the loop would
    // never end. After 60 seconds it gives up and returns false, which fails the test instead of
    // hanging it.
    bool waitForFinished(std::size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (finished_.size() < count) {
            if (timer.elapsed() > 60000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    bool logged(const std::string& prefix) const {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Compares pointers in order: the same objects have to be in the same places, and equal copies
    // would not do.
    bool rootUnchanged() const {
        if (root_.children().size() != editorObjects_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < editorObjects_.size(); ++i) {
            if (root_.children()[i] != editorObjects_[i]) {
                return false;
            }
        }
        return true;
    }

    Scene root_;
    std::vector<ImportStatus> statuses_;
    std::vector<std::shared_ptr<Object3D>> editorObjects_;
    std::vector<std::shared_ptr<Group>> delivered_;
    std::vector<std::string> notices_, finished_, log_;
    std::vector<double> progress_;
    LogSink previousSink_;
};

// The successful path from start to the root: one delivery, the former children detached, no
// notice, and progress that ends at exactly 1.
TEST_F(ImporterTest, ImportedSceneBecomesTheRootsOnlyChildWhenBuilt) {
    Importer importer(callbacks());
    importer.start(dataPath("box.glb"));
    EXPECT_TRUE(rootUnchanged());  // nothing happens before the event loop delivers
    ASSERT_TRUE(waitForFinished(1));
    ASSERT_EQ(delivered_.size(), 1u);
    ASSERT_EQ(root_.children().size(), 1u);
    EXPECT_EQ(root_.children()[0], delivered_[0]);
    EXPECT_EQ(findAll<Mesh>(*root_.children()[0]).size(), 1u);
    for (const auto& o : editorObjects_) {
        EXPECT_EQ(o->parent(), nullptr);
    }
    EXPECT_TRUE(notices_.empty());
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), 1.0);
    EXPECT_EQ(importer.running(), 0);

    // Objects the editor adds later appear beside the imported scene.
    root_.add(editorObjects_[0]);
    EXPECT_EQ(root_.children().size(), 2u);
}

// Each file is refused for a different cause. The notice must name both the file and the cause,
// and the root must keep its objects.
TEST_F(ImporterTest, FailuresChangeNothingAndGiveANoticeAndALogLine) {
    struct Case {
        std::string path;
        const char* cause;
    };
    const Case cases[] = {
        {"not-gltf.txt", "not glTF"},
        {"draco.gltf", "Draco"},
        {"missing-file.gltf", "cannot read"},
    };
    Importer importer(callbacks());
    // The records are not cleared between cases, so the expected number of finished imports and
    // notices grows by one each time.
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        importer.start(dataPath(c.path));
        ASSERT_TRUE(waitForFinished(++n));
        EXPECT_TRUE(rootUnchanged());
        EXPECT_TRUE(delivered_.empty());
        ASSERT_EQ(notices_.size(), n);
        EXPECT_NE(notices_.back().find(c.path), std::string::npos) << notices_.back();
        EXPECT_NE(notices_.back().find(c.cause), std::string::npos) << notices_.back();
        ASSERT_FALSE(log_.empty());
        // The last log line has to begin with this text. It holds the bare file name, although
        // start was given the full path.
        EXPECT_EQ(log_.back().rfind("error: Failed to import the scene: " + c.path, 0), 0u)
            << log_.back();
    }
}

// Unlike a refused file, one without a scene is delivered, as a null pointer, and so clears the
// root.
TEST_F(ImporterTest, FileWithoutSceneEmptiesTheRootAndLogsAnError) {
    Importer importer(callbacks());
    importer.start(dataPath("no-scene.gltf"));
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_TRUE(root_.children().empty());
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0], nullptr);
    EXPECT_TRUE(logged("error: There was no object to add"));
}

// An unknown required extension only causes a warning and the scene still arrives, while the Draco
// file above is refused.
TEST_F(ImporterTest, WarningsGoToTheLog) {
    Importer importer(callbacks());
    importer.start(dataPath("unknown-required.gltf"));
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_TRUE(logged(
        "warning: unknown-required.gltf: the file requires the extension EXT_imaginary_feature"));
    EXPECT_EQ(root_.children().size(), 1u);
}

// The slow file is started first and the small ones after it, so their reads can be done before
// the first. The results must still be reported in the order of the starts, or the large grid
// would end up replacing the file chosen last.
TEST_F(ImporterTest, OverlappingImportsEachReplaceSoTheLastChosenRemains) {
    TempDir tmp;
    writeBytes(tmp.path() / "grid.glb", gridGlb(400));
    Importer importer(callbacks());
    importer.start(QString::fromStdString((tmp.path() / "grid.glb").string()));
    importer.start(dataPath("box.glb"));
    importer.start(dataPath("terrain.gltf"));
    EXPECT_EQ(importer.running(), 3);
    ASSERT_TRUE(waitForFinished(3));
    EXPECT_EQ(finished_, (std::vector<std::string>{"grid.glb", "box.glb", "terrain.gltf"}));
    ASSERT_EQ(delivered_.size(), 3u);
    ASSERT_EQ(root_.children().size(), 1u);
    EXPECT_EQ(root_.children()[0], delivered_.back());
    // 25 vertices tell the terrain from the grid, which has 160801.
    EXPECT_EQ(findAll<Mesh>(*delivered_.back())[0]->geometry->vertexCount(), 25u);  // the terrain
    // Every scene but the last has been taken out of the root again.
    for (std::size_t i = 0; i + 1 < delivered_.size(); ++i) {
        EXPECT_EQ(delivered_[i]->parent(), nullptr);
    }
    EXPECT_EQ(progress_.back(), 1.0);
}

TEST_F(ImporterTest, EmptyPathDoesNothing) {
    Importer importer(callbacks());
    importer.start(QString());
    EXPECT_EQ(importer.running(), 0);
    // Gives anything that might have been queued a chance to arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rootUnchanged());
    EXPECT_TRUE(finished_.empty());
}

// The injected reader throws on the worker, where an escaping exception would end the whole
// program. It has to come back as an ordinary result with a notice instead. The second thrower
// throws an int, which carries no message, so the cause reads "unknown error".
TEST_F(ImporterTest, AnExceptionOnTheWorkerEndsTheImportAsUnreadableWithItsCause) {
    const std::vector<std::pair<std::function<void()>, const char*>> throwers = {
        {[] { throw std::runtime_error("the disk caught fire"); }, "the disk caught fire"},
        {[] { throw 7; }, "unknown error"},
    };
    std::size_t n = 0;
    for (const auto& [thrower, cause] : throwers) {
        SCOPED_TRACE(cause);
        Importer importer(callbacks(), {},
                          [&](const std::filesystem::path&, const ImportOptions&) -> ImportResult {
                              thrower();
                              return {};
                          });
        importer.start(dataPath("box.glb"));
        ASSERT_TRUE(waitForFinished(++n));
        EXPECT_EQ(statuses_.back(), ImportStatus::Unreadable);
        EXPECT_TRUE(rootUnchanged());
        ASSERT_EQ(notices_.size(), n);
        EXPECT_NE(notices_.back().find(cause), std::string::npos) << notices_.back();
    }
}

// The reader holds the import inside its read until cancel sets the shared flag, then calls the
// real import with that flag still set. The file is a valid one, so Cancelled can come only from
// the flag.
TEST_F(ImporterTest, CancelStopsTheImportsRunningAndLaterOnesRunAsUsual) {
    // Set on the worker and read on this thread, hence atomic.
    std::atomic<bool> waiting{false};
    // A read that stays busy until it is cancelled, as a large file would.
    auto reader = [&](const std::filesystem::path& file, const ImportOptions& options) {
        if (file.filename() == "terrain.gltf") {
            waiting = true;
            while (!options.cancel->load()) {
                QThread::msleep(1);
            }
        }
        return importGltfFile(file, options);
    };
    Importer importer(callbacks(), {}, reader);
    importer.start(dataPath("terrain.gltf"));
    // Cancels only once the read is known to have begun; otherwise the cancel could come before it
    // and the busy read would go untested.
    while (!waiting) {
        QThread::msleep(1);
    }
    importer.cancel();
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_EQ(statuses_.back(), ImportStatus::Cancelled);
    EXPECT_TRUE(rootUnchanged());
    // The user asked for the stop, so there is no notice, but progress still has to reach 1.
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(progress_.back(), 1.0);

    // The earlier cancel must not carry over to an import started after it.
    importer.start(dataPath("box.glb"));
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(statuses_.back(), ImportStatus::Imported);
    EXPECT_EQ(root_.children().size(), 1u);
}

// Starts a new import from inside the finished callback of a cancelled one, while the importer is
// still reporting. The new import must be neither cancelled with the old one nor lost from the
// running count.
TEST_F(ImporterTest, AnImportStartedWhileACancelIsReportedRunsAsUsual) {
    // The callback needs the importer, which can be built only from the callbacks, so it goes
    // through this pointer, set before the first start.
    Importer* importer = nullptr;
    Importer::Callbacks reporting = callbacks();
    // The recording callback is copied into record first, because this assignment replaces it.
    reporting.finished = [this, &importer, record = reporting.finished](
                             const std::string& name, const ImportResult& result) {
        record(name, result);
        // Only the cancelled import starts another; without this check each finished import would
        // start the next without end.
        if (result.status == ImportStatus::Cancelled) {
            importer->start(dataPath("box.glb"));  // the user picks another file at once
        }
    };
    Importer cancelling(reporting);
    importer = &cancelling;
    cancelling.start(dataPath("terrain.gltf"));
    cancelling.cancel();
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(statuses_, (std::vector{ImportStatus::Cancelled, ImportStatus::Imported}));
    EXPECT_EQ(finished_, (std::vector<std::string>{"terrain.gltf", "box.glb"}));
    EXPECT_EQ(cancelling.running(), 0);
    EXPECT_EQ(root_.children().size(), 1u);
}

// The importer leaves its scope while a grid of 301 * 301 = 90601 vertices may still be read.
// Events processed afterwards must not reach the callbacks, so the root and the records stay as
// they were.
TEST_F(ImporterTest, DestroyingTheImporterDropsImportsStillRunning) {
    TempDir tmp;
    writeBytes(tmp.path() / "grid.glb", gridGlb(300));
    {
        Importer importer(callbacks());
        importer.start(QString::fromStdString((tmp.path() / "grid.glb").string()));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(rootUnchanged());
    EXPECT_TRUE(delivered_.empty());
}

}  // namespace
}  // namespace ridgemere
