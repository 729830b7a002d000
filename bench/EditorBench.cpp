// The editor's window as a user has it (viewport, side panel, the 3D content), on whatever X
// display runs it (scripts/bench runs it under Xvfb, so the software rasteriser draws):
//  - idle CPU over 5 s at rest, read from /proc, with the frames drawn meanwhile;
//  - key to panel: a panel key pressed until the new panel paints, at rest and while the
//    viewport draws frame after frame (the key then arrives in the middle of a frame);
//  - key to look: "w" toggles wireframe, until the frame that shows it is drawn.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/widget/Viewport.h"

namespace ridgemere {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QSurfaceFormat::setDefaultFormat(Viewport::surfaceFormat());
        setLogSink([](LogLevel, const std::string&) {});  // memory-only stores warn on every set
        return new QApplication(argc, argv);
    }();
    return *app;
}

// CPU seconds of every thread of this process (the rasteriser's included), from /proc.
double processCpuSeconds() {
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        fields >> skip;
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs the event loop as the editor does (blocking while there is nothing to do).
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition, checked after every event, holds.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Notes when a widget of the side panel paints after the panel store changed.
class PanelPaintWatch : public QObject {
  public:
    explicit PanelPaintWatch(SidePanel& panel) : panel_(panel) { qApp->installEventFilter(this); }
    ~PanelPaintWatch() override { qApp->removeEventFilter(this); }
    void arm() { painted_ = false; }
    bool painted() const { return painted_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == &panel_ || panel_.isAncestorOf(static_cast<QWidget*>(watched)))) {
            painted_ = true;
        }
        return false;
    }

  private:
    SidePanel& panel_;
    bool painted_ = false;
};

// The editor's window at 1920 × 1080 with the default terrain up and at rest.
struct EditorWindow {
    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    Viewport* viewport = nullptr;
    std::unique_ptr<EditorLayout> layout;
    std::unique_ptr<GeometryScene> scene;

    EditorWindow() {
        application();
        viewport = new Viewport(stores.sceneGraph.state().scene);
        viewport->bindSettings(stores.settings);
        layout = std::make_unique<EditorLayout>(stores, document.store(), viewport);
        scene = std::make_unique<GeometryScene>(stores, document, *viewport, &assetBytes);
        layout->resize(1920, 1080);
        layout->show();
    }

    // Up, built and no frame drawn for half a second.
    bool settle() {
        const bool up = runEventsUntil([&] {
            return scene->mounted() && !viewport->contentSlot().waiting() && !document.building() &&
                   viewport->framesDrawn() > 0;
        });
        std::uint64_t frames = 0;
        return up && runEventsUntil([&] {
                   frames = viewport->framesDrawn();
                   runEventsFor(500);
                   return viewport->framesDrawn() == frames;
               });
    }

    void pressKey(Qt::Key key, const QString& text) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : layout.get();
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
};

void BM_EditorIdleCpu(benchmark::State& state) {
    EditorWindow editor;
    if (!editor.settle()) {
        state.SkipWithError("the editor did not come up (no X display with OpenGL 3.3?)");
        return;
    }
    double cpuPercent = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t framesBefore = editor.viewport->framesDrawn();
        const double cpuBefore = processCpuSeconds();
        runEventsFor(5000);
        cpuPercent = (processCpuSeconds() - cpuBefore) / 5.0 * 100.0;
        frames = editor.viewport->framesDrawn() - framesBefore;
    }
    state.counters["cpu_percent_of_one_core"] = cpuPercent;
    state.counters["frames_at_rest"] = static_cast<double>(frames);
}

// Keys 9 and 2 in turn: the settings and the geometry panel.
void measureKeyToPanel(benchmark::State& state, EditorWindow& editor,
                       const std::function<void(const std::function<void()>&)>& press) {
    PanelPaintWatch watch(*editor.layout->sidePanel());
    bool settings = false;
    double longest = 0;
    const std::uint64_t framesBefore = editor.viewport->framesDrawn();
    for (auto _ : state) {
        settings = !settings;
        const PanelId wanted = settings ? PanelId::Settings : PanelId::Geometry;
        watch.arm();
        QElapsedTimer timer;
        press([&] {
            timer.start();
            editor.pressKey(settings ? Qt::Key_9 : Qt::Key_2, settings ? "9" : "2");
        });
        if (!runEventsUntil([&] {
                return timer.isValid() && editor.stores.panel.state().panel == wanted &&
                       watch.painted();
            })) {
            state.SkipWithError("the panel did not switch");
            return;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_ms"] = longest * 1000.0;
    state.counters["frames_per_switch"] =
        static_cast<double>(editor.viewport->framesDrawn() - framesBefore) /
        static_cast<double>(state.iterations());
}

void BM_EditorKeyToPanelAtRest(benchmark::State& state) {
    EditorWindow editor;
    if (!editor.settle()) {
        state.SkipWithError("the editor did not come up (no X display with OpenGL 3.3?)");
        return;
    }
    measureKeyToPanel(state, editor, [](const std::function<void()>& key) { key(); });
}

// Frames drawn back to back (as while the camera glides); the key comes in the middle of one.
void BM_EditorKeyToPanelWhileDrawing(benchmark::State& state) {
    EditorWindow editor;
    if (!editor.settle()) {
        state.SkipWithError("the editor did not come up (no X display with OpenGL 3.3?)");
        return;
    }
    std::function<void()> pending;
    Remover stop = editor.viewport->onFrame([&](RenderContext& render, double) {
        render.requestFrame();
        if (pending) {
            std::exchange(pending, nullptr)();
        }
    });
    editor.viewport->requestFrame();
    measureKeyToPanel(state, editor, [&](const std::function<void()>& key) { pending = key; });
    stop();
}

// A change of look: "w" toggles wireframe, timed until the viewport has drawn the frame that
// shows it (the user's wait), at render scale 1 and 2.
void BM_EditorWireframeKeyToFrame(benchmark::State& state) {
    EditorWindow editor;
    editor.stores.settings.set(&SettingsState::renderScale,
                               static_cast<double>(state.range(0)) / 100.0);
    if (!editor.settle()) {
        state.SkipWithError("the editor did not come up (no X display with OpenGL 3.3?)");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        const bool wanted = !editor.stores.settings.state().wireframe;
        const std::uint64_t framesBefore = editor.viewport->framesDrawn();
        QElapsedTimer timer;
        timer.start();
        editor.pressKey(Qt::Key_W, "w");
        if (!runEventsUntil([&] {
                return editor.stores.settings.state().wireframe == wanted &&
                       editor.viewport->framesDrawn() > framesBefore;
            })) {
            state.SkipWithError("no frame showed the change");
            return;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
        runEventsFor(300);  // at rest again before the next key
    }
    state.counters["longest_ms"] = longest * 1000.0;
}

BENCHMARK(BM_EditorIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EditorKeyToPanelAtRest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK(BM_EditorWireframeKeyToFrame)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();
BENCHMARK(BM_EditorKeyToPanelWhileDrawing)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();

}  // namespace
}  // namespace ridgemere
