#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/document/TerrainDocument.h"
#include "editor/ui/SidePanel.h"

namespace ridgemere {

class Toolbar;

// The editor's frame, edge to edge in its window: the toolbar row on top (as tall as its
// buttons and border, never shrunk), below it the viewport taking the width that the side
// panel leaves. Over the whole window no context menu opens; right-clicks still reach the
// viewport as button presses. Applies the editor's style sheet to itself and its children.
// Holds the keyboard focus whenever no control does: at start, after a press on anything that
// takes no focus of its own, after a choice from a list, and when a dialog of its window closes
// while a panel control had the keyboard.
class EditorLayout : public QWidget {
    Q_OBJECT

  public:
    // `viewport` may be null (an empty area) and can be set later; the layout takes it over.
    EditorLayout(PanelStores stores, DocumentStore& document, QWidget* viewport = nullptr,
                 QWidget* parent = nullptr);
    ~EditorLayout() override;

    Toolbar* toolbar() const { return toolbar_; }
    SidePanel* sidePanel() const { return sidePanel_; }
    QWidget* viewport() const { return viewport_; }
    // Gives the keyboard back to the layout that holds `from` (a list after a choice, a control
    // whose dialog closed), so that every hotkey works at once, and returns the layout. Outside
    // a layout `from` only lets the focus go, and its window is returned.
    static QWidget* returnKeyboard(QWidget* from);

    // Puts `viewport` in the viewport slot and returns the previous one (no longer a child of
    // the layout; the caller owns it).
    QWidget* setViewport(QWidget* viewport);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void arrange();

    Toolbar* toolbar_;
    SidePanel* sidePanel_;
    QPointer<QWidget> viewport_;
};

}  // namespace ridgemere
