// The main of every Qt test program: one QApplication for the whole run, made before the first
// test and ended after the last while Qt's own globals still exist. HOME and the XDG folders
// point into a temporary folder, so that dialogs and settings never touch the real user's files,
// and windows go to the offscreen platform unless the program asks for a real one.
#include "tests/support/QtTestMain.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ridgemere::testing {

namespace {

std::vector<std::function<void()>>& stepsBeforeApplication() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

void pointHomeInto(const QTemporaryDir& home) {
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The X platform needs a display; without one the tests that need it skip themselves.
bool canMakeApplication() {
    return qgetenv("QT_QPA_PLATFORM") != "xcb" || !qEnvironmentVariableIsEmpty("DISPLAY");
}

}  // namespace

bool beforeQtApplication(std::function<void()> step) {
    stepsBeforeApplication().push_back(std::move(step));
    return true;
}

}  // namespace ridgemere::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary home folder: %s\n",
                     qPrintable(home.errorString()));
        return 2;
    }
    ridgemere::testing::pointHomeInto(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    for (const auto& step : ridgemere::testing::stepsBeforeApplication()) {
        step();
    }
    std::unique_ptr<QApplication> app;
    if (ridgemere::testing::canMakeApplication()) {
        app = std::make_unique<QApplication>(argc, argv);
    }
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
