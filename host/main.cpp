#include <QApplication>
#include <QWindow>

#include <exception>
#include <optional>

#include "host/MainWindow.h"
#include "host/Startup.h"

int main(int argc, char** argv) {
    using namespace ridgemere;

    if (const auto problem = missingDisplay(currentDisplayEnvironment())) {
        return reportStartupFailure(*problem);
    }
    setDefaultSurfaceFormat();

    try {
        std::optional<StartupFailureGuard> guard(std::in_place);
        QApplication app(argc, argv);
        applyApplicationIdentity();

        MainWindow window;
        // The editor's content goes into the window here: window.setContent(...).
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
