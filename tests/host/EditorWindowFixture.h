#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <memory>

#include "host/Editor.h"
#include "host/MainWindow.h"
#include "host/NoticeOverlay.h"

namespace ridgemere::testing {

// The whole editor in its window, speaking Finnish, with its settings in memory.
class EditorWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QApplication::instance() == nullptr) {
            GTEST_SKIP() << "DISPLAY is not set; the editor tests run under xvfb-run";
        }
        window = std::make_unique<MainWindow>();
        editor = std::make_unique<Editor>(*window, nullptr);
        editor->stores().settings.set(&SettingsState::language, "fi");
        window->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        editor.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    NoticeOverlay& notices() { return *window->findChild<NoticeOverlay*>(); }

    // Waits for a line of the notices to read `expected` (progress may show beside it).
    void expectNotice(const QString& expected) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return notices().text().split('\n').contains(expected); }, 10000))
            << "shown: \"" << notices().text().toStdString() << "\"";
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Editor> editor;
};

}  // namespace ridgemere::testing
