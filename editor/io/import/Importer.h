#pragma once

#include <functional>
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

    explicit Importer(Callbacks callbacks, ImportLimits limits = {});
    // Cancels the imports still running and waits for them; their results are dropped.
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // Returns at once. An empty path (a cleared choice) does nothing.
    void start(const QString& path);
    int running() const { return running_; }

  private:
    void progress(int job, double fraction);
    void finish(int job, const std::string& fileName, const ImportResult& result);

    Callbacks callbacks_;
    const ImportLimits limits_;
    int running_ = 0;
    int newest_ = 0;
    // One import at a time: they finish in the order they were started, so the file chosen last
    // is the one that remains, and two large files never need their memory at once.
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
