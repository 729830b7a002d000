#include "editor/viewport/camera/OrbitControlsEvents.h"

#include <vector>

#include <QEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include "editor/viewport/camera/MouseButtons.h"

namespace ridgemere {

namespace {

PointerModifiers modifiersOf(const QInputEvent& event) {
    const Qt::KeyboardModifiers m = event.modifiers();
    return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::ShiftModifier),
            m.testFlag(Qt::MetaModifier)};
}

std::vector<TouchPoint> fingersDown(const QTouchEvent& event) {
    std::vector<TouchPoint> points;
    if (event.type() == QEvent::TouchCancel) {
        return points;
    }
    for (const QEventPoint& p : event.points()) {
        if (p.state() != QEventPoint::Released) {
            points.push_back({p.id(), p.position().x(), p.position().y()});
        }
    }
    return points;
}

}  // namespace

OrbitControlsEvents::OrbitControlsEvents(OrbitControls& controls, QObject* surface, QObject* parent)
    : QObject(parent), controls_(controls), surface_(surface) {
    if (surface_ != nullptr) {
        surface_->installEventFilter(this);
    }
}

OrbitControlsEvents::~OrbitControlsEvents() {
    if (surface_ != nullptr) {
        surface_->removeEventFilter(this);
    }
}

bool OrbitControlsEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched != surface_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Qt turns the second press of a double click into its own event type.
            const auto* e = static_cast<QMouseEvent*>(event);
            if (const auto button = w3cButton(e->button())) {
                controls_.pointerDown(*button, modifiersOf(*e), e->position().x(),
                                      e->position().y());
            }
            return false;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() == Qt::NoButton) {
                // No button is down, so a release went elsewhere (a popup, a lost grab).
                controls_.pointerCancel();
                return false;
            }
            controls_.pointerMove(e->position().x(), e->position().y());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (const auto button = w3cButton(e->button())) {
                controls_.pointerUp(*button);
            }
            return false;
        }
        case QEvent::Wheel: {
            const auto* e = static_cast<QWheelEvent*>(event);
            // Qt counts a turn away from the user as positive; the W3C delta is the opposite.
            const QPoint angle = e->angleDelta();
            const double deltaY = angle.y() != 0 ? -angle.y() : -e->pixelDelta().y();
            controls_.wheel(deltaY);
            // The viewport takes every wheel turn: nothing around it scrolls.
            return true;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            const auto* e = static_cast<QTouchEvent*>(event);
            if (event->type() == QEvent::TouchBegin && !controls_.enabled()) {
                // Declined: Qt then sends mouse events instead, which the pointer tracking
                // sees as the main button, as with a pen or a mouse.
                return false;
            }
            const std::vector<TouchPoint> points = fingersDown(*e);
            controls_.touch(points);
            event->accept();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ridgemere
