#pragma once

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editor/document/EditorStores.h"
#include "editor/state/KeyValueStorage.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "editor/ui/Toolbar.h"

namespace ridgemere {

// A panel as test names and failure messages show it.
inline std::string panelLabel(PanelId panel) {
    switch (panel) {
        case PanelId::Information:
            return "information";
        case PanelId::Geometry:
            return "geometry";
        case PanelId::Textures:
            return "textures";
        case PanelId::Entities:
            return "entities";
        case PanelId::Scene:
            return "scene";
        case PanelId::SaveLoad:
            return "saveLoad";
        case PanelId::Browse:
            return "browse";
        case PanelId::ImportExport:
            return "importExport";
        case PanelId::Settings:
            return "settings";
    }
    return "?";
}
inline void PrintTo(PanelId panel, std::ostream* os) {
    *os << panelLabel(panel);
}

}  // namespace ridgemere

namespace ridgemere::testing {

// Storage in memory that remembers the order of its writes.
class RecordingStorage : public KeyValueStorage {
  public:
    std::optional<std::string> read(std::string_view key) override {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->first == key) {
                return it->second;
            }
        }
        return std::nullopt;
    }
    void write(std::string_view key, std::string_view value) override {
        writes.emplace_back(std::string(key), std::string(value));
    }
    std::vector<std::pair<std::string, std::string>> writes;
};

// The stores of one editor over storage in memory, and a document that is never built.
class StoresFixture : public ::testing::Test {
  protected:
    RecordingStorage storage;
    Stores stores{&storage};
    DocumentStore terrain;
};

// A key press and release as the window system delivers them: to the window, which hands them
// to its focus widget.
inline void pressKey(QWidget* window, Qt::Key key, const QString& text,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QWindow* handle = window->window()->windowHandle();
    ASSERT_NE(handle, nullptr) << "the window must be shown";
    QTest::simulateEvent(handle, true, key, modifiers, text, autoRepeat);
    QTest::simulateEvent(handle, false, key, modifiers, text, autoRepeat);
}

// Turns the wheel `notches` down (negative: up) over the middle of `over` as the window system
// does: the window finds the widget under the pointer, and Qt hands the turn on to its parents
// while it is not taken.
inline void turnWheel(QWidget* over, int notches) {
    QWidget* window = over->window();
    const QPointF at = over->mapTo(window, QPointF(over->rect().center()));
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Not sendEvent, which would mark the event as sent by the program: such a turn is never
    // handed on to the parents.
    QCoreApplication::instance()->notify(window->windowHandle(), &event);
}

// A left click where a checkbox draws its indicator (a stretched box ignores clicks elsewhere).
inline void clickIndicator(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// The editor layout filling a shown window, over stores that write to RecordingStorage.
class EditorFixture : public ::testing::Test {
  protected:
    void SetUp() override { open(1920, 1080); }

    void open(int width, int height) {
        close();
        stores = std::make_unique<Stores>(&storage);
        window = std::make_unique<QWidget>();
        window->setObjectName("main");
        auto* fill = new QVBoxLayout(window.get());
        fill->setContentsMargins(0, 0, 0, 0);
        viewport = new QWidget;
        layout = new EditorLayout(*stores, terrain, viewport);
        fill->addWidget(layout);
        window->resize(width, height);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setFocus();
    }

    void close() {
        window.reset();
        // Panels switched away are deleted later; they go before the stores they watch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stores.reset();
    }

    void TearDown() override { close(); }

    PanelId property() const { return stores->panel.state().panel; }
    SidePanel* sidePanel() const { return layout->sidePanel(); }
    Toolbar* toolbar() const { return layout->toolbar(); }
    template <class Panel>
    Panel* panel() const {
        return qobject_cast<Panel*>(sidePanel()->currentPanel());
    }
    void select(PanelId panel) {
        stores->panel.set(&PanelState::panel, panel);
        QCoreApplication::processEvents();
    }

    RecordingStorage storage;
    std::unique_ptr<Stores> stores;
    DocumentStore terrain;
    std::unique_ptr<QWidget> window;
    EditorLayout* layout = nullptr;
    QWidget* viewport = nullptr;
};

}  // namespace ridgemere::testing
