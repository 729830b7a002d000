#pragma once

#include <memory>

#include <QApplication>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include "editor/viewport/widget/Viewport.h"

namespace ridgemere::testing {

// One QApplication for the run, made with the viewport's surface format as the default (as the
// editor does) and destroyed before the program's statics, which Qt needs at its end.
class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "viewport_tests";
        static char* argv[] = {name, nullptr};
        QSurfaceFormat::setDefaultFormat(Viewport::surfaceFormat());
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
    }

  private:
    std::unique_ptr<QApplication> app_;
};

// Registers the environment from a translation unit's static initialisation.
inline bool registerQtApplication() {
    ::testing::AddGlobalTestEnvironment(new QtApplication);
    return true;
}

}  // namespace ridgemere::testing
