#include "editor/ui/EditorLayout.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>

#include <algorithm>

#include "editor/ui/SidePanel.h"
#include "editor/ui/Toolbar.h"
#include "editor/ui/widgets/Look.h"

namespace ridgemere {

EditorLayout::EditorLayout(Stores& stores, DocumentStore& document, QWidget* viewport,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("editorLayout"));
    setAttribute(Qt::WA_StyledBackground);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setStyleSheet(editorStyleSheet());
    // Every text of the application, controls and dialogs included, is drawn the editor's way.
    QApplication::setFont(withEditorTextRendering(QApplication::font()));
    // A press on anything that takes no focus itself (the viewport, the side panel's
    // background, the toolbar's) moves the focus here, away from the control that had it, so
    // the hotkeys work again at once.
    setFocusPolicy(Qt::ClickFocus);
    toolbar_ = new Toolbar(stores.panel, stores.settings, this);
    sidePanel_ = new SidePanel(stores, document, this);
    setViewport(viewport);
    // Controls open menus of their own (scroll bars, text entries); one filter stops them all,
    // panels built later included.
    qApp->installEventFilter(this);
}

EditorLayout::~EditorLayout() = default;

QWidget* EditorLayout::returnKeyboard(QWidget* from) {
    for (QWidget* w = from->parentWidget(); w; w = w->parentWidget()) {
        if (auto* layout = qobject_cast<EditorLayout*>(w)) {
            layout->setFocus(Qt::OtherFocusReason);
            return layout;
        }
    }
    from->clearFocus();
    return from->window();
}

QWidget* EditorLayout::setViewport(QWidget* viewport) {
    QWidget* previous = viewport_;
    if (previous == viewport) {
        return nullptr;
    }
    if (previous) {
        previous->hide();
        previous->setParent(nullptr);
    }
    viewport_ = viewport;
    if (viewport_) {
        viewport_->setParent(this);
        viewport_->lower();
        viewport_->show();
    }
    arrange();
    return previous;
}

void EditorLayout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Otherwise the window would hand its first focus to the first toolbar button, and Space
    // would press it.
    if (!window()->focusWidget()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void EditorLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void EditorLayout::arrange() {
    const int w = width();
    const int h = height();
    // The toolbar keeps its full height even in a window shorter than it; the rest is clipped.
    const int toolbarHeight = toolbar_->sizeHint().height();
    toolbar_->setGeometry(0, 0, w, toolbarHeight);
    const int mainTop = toolbarHeight;
    const int mainHeight = std::max(0, h - mainTop);
    const int panelWidth = SidePanel::widthFor(w);
    const int viewportWidth = std::max(0, w - panelWidth);
    sidePanel_->setGeometry(viewportWidth, mainTop, panelWidth, mainHeight);
    if (viewport_) {
        viewport_->setGeometry(0, mainTop, viewportWidth, mainHeight);
    }
}

bool EditorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        return true;
    }
    if (event->type() == QEvent::Hide) {
        // A dialog of this window closing (a file chooser, the export's save dialog, a project
        // question): the panel control that opened it would get the keyboard back and hold
        // every hotkey until a click elsewhere, so the layout takes it instead.
        const auto* dialog = qobject_cast<const QDialog*>(watched);
        QWidget* focus = window()->focusWidget();
        if (dialog && dialog->parentWidget() && dialog->parentWidget()->window() == window() &&
            focus && sidePanel_->isAncestorOf(focus)) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ridgemere
