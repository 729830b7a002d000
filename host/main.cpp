#include <QApplication>
#include <QWindow>

#include <exception>
#include <optional>

#include "editor/base/AllocatorTuning.h"
#include "editor/state/KeyValueStorage.h"
#include "editor/viewport/widget/Viewport.h"
#include "host/Editor.h"
#include "host/MainWindow.h"
#include "host/Startup.h"

#ifdef _WIN32
// On laptops with two GPUs, the drivers run a program that exports these on the
// high-performance GPU; the integrated one cannot keep up with the 5120 x 5120 shadow map.
extern "C" {
__declspec(dllexport) unsigned long NvOptimusEnablement = 0x00000001;
__declspec(dllexport) int AmdPowerXpressRequestHighPerformance = 1;
}
#endif

int main(int argc, char** argv) {
    using namespace ridgemere;

    runUnderAllocatorTunables(argv);
    if (const auto problem = missingDisplay(currentDisplayEnvironment())) {
        return reportStartupFailure(*problem);
    }
    QSurfaceFormat::setDefaultFormat(Viewport::surfaceFormat());

    try {
        std::optional<StartupFailureGuard> guard(std::in_place);
        QApplication app(argc, argv);
        applyApplicationIdentity();

        MainWindow window;
        Editor editor(window, openUserStorage());
        window.open();
        if (!window.windowHandle() || !window.windowHandle()->handle()) {
            return reportStartupFailure("the main window could not be created");
        }
        guard.reset();

        return app.exec();
    } catch (const std::exception& error) {
        return reportStartupFailure(error.what());
    }
}
