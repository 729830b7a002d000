#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QString>

#include "editor/base/JobRunner.h"
#include "editor/io/import/GltfImport.h"

namespace ridgemere {

// Imports glTF files chosen or dropped by the user: reads and builds on a worker thread while the
// window keeps drawing, then hands the result to the thread that created the importer (the UI
// thread) through its event queue, so that the scene changes between two frames. Imports may
// overlap; each delivers when it finishes, so the last to finish is what the root shows. They
// run one after another on one worker, so that is also the last one started.
//
//     Importer importer({.sceneReady = [&](auto scene) { replaceChildren(root, scene); },
//                        .notice = [&](const std::string& text) { showNotice(text); }});
//     importer.start(path);
class Importer {
  public:
    struct Callbacks {
        // The built scene, or null for a file without a scene; pass it to replaceChildren.
        std::function<void(std::shared_ptr<Group>)> sceneReady;
        // A short text for a non-blocking notice when a file showed nothing new.
        std::function<void(const std::string&)> notice;
        // Progress of the newest import, 0 to 1; exactly 1 once no import is running.
        std::function<void(double)> progress;
        // Every finished import with its full result, after the callbacks above.
        std::function<void(const std::string& fileName, const ImportResult&)> finished;
    };

    // Reads and builds one file on the worker; importGltfFile unless a test stands in for it.
    using Reader = std::function<ImportResult(const std::filesystem::path&, const ImportOptions&)>;

    explicit Importer(Callbacks callbacks, ImportLimits limits = {}, Reader reader = {});
    // Cancels the imports still running and waits for them; their results are dropped.
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // Returns at once. An empty path (a cleared choice) does nothing.
    void start(const QString& path);
    // Stops every import started so far (the user's Cancel): each finishes at once as cancelled
    // and changes nothing, and the worker drops it at its next step. Later imports run as usual.
    void cancel();
    int running() const { return static_cast<int>(running_.size()); }

  private:
    void progress(int job, double fraction);
    void finish(int job, const ImportResult& result);

    Callbacks callbacks_;
    const ImportLimits limits_;
    const Reader reader_;
    std::map<int, std::string> running_;  // job → the file's printable name
    int newest_ = 0;
    // One import at a time: they finish in the order they were started, so the file chosen last
    // is the one that remains, and two large files never need their memory at once.
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
