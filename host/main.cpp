#include <QApplication>
#include <QWindow>

#include <exception>
#include <optional>

#include "editor/state/KeyValueStorage.h"
#include "editor/viewport/widget/Viewport.h"
#include "host/Editor.h"
#include "host/MainWindow.h"
#include "host/Startup.h"

int main(int argc, char** argv) {
    using namespace ridgemere;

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
