#include "editor/ui/widgets/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace ridgemere {
namespace {

bool isValueControl(const QWidget* widget) {
    return (qobject_cast<const QAbstractSlider*>(widget) &&
            !qobject_cast<const QScrollBar*>(widget)) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

}  // namespace

WheelGuard::WheelGuard(QWidget* area) : QObject(area), area_(area) {
    // Application-wide, because Qt hands the wheel to the widget under the pointer and its
    // parents only, and panels come and go inside the area.
    qApp->installEventFilter(this);
}

WheelGuard::~WheelGuard() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

QWidget* WheelGuard::valueControlOf(QWidget* widget, const QWidget* stopAt) {
    for (QWidget* w = widget; w && w != stopAt; w = w->parentWidget()) {
        if (isValueControl(w)) {
            return w;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

bool WheelGuard::inArea(const QWidget* widget) const {
    return area_ && area_->isAncestorOf(widget);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish && isValueControl(widget) && inArea(widget) &&
        (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
        // Qt gives the focus to a wheel-focus control before anyone sees the wheel event.
        widget->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel && inArea(widget)) {
        QWidget* control = valueControlOf(widget, area_);
        // A list changes only through its open list, so it never takes the turn, focused or
        // not (QComboBox would choose the next entry).
        if (control && (!control->hasFocus() || qobject_cast<QComboBox*>(control))) {
            // Ignored and filtered: Qt offers the turn to the parents, up to the scroll area.
            event->ignore();
            return true;
        }
    }
    return false;
}

}  // namespace ridgemere
