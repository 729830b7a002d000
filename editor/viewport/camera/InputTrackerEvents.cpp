/*
 * Sorts the application's Qt events into calls on the tracker: moves on the surface itself,
 * buttons and keys on the window or its descendants, and the window's deactivation. When the
 * tracker holds a move back, the wait it returns starts a single-shot timer, whose timeout asks
 * the tracker to apply that move. The filter returns false throughout, so watching an event does
 * not keep it from its receiver.
 */
#include "editor/viewport/camera/InputTrackerEvents.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "editor/input/KeyValue.h"
#include "editor/viewport/camera/MouseButtons.h"

namespace ridgemere {

InputTrackerEvents::InputTrackerEvents(InputTracker& tracker, QObject* window, QObject* surface,
                                       std::function<QRectF()> surfaceRect, QObject* parent)
    : QObject(parent),
      tracker_(tracker),
      window_(window),
      surface_(surface),
      surfaceRect_(std::move(surfaceRect)) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        throw std::logic_error("InputTrackerEvents: no QCoreApplication exists to watch events");
    }
    trailing_.setSingleShot(true);
    // The throttle window is a single millisecond, so the timer asks Qt for millisecond accuracy.
    trailing_.setTimerType(Qt::PreciseTimer);
    connect(&trailing_, &QTimer::timeout, this, &InputTrackerEvents::flushPointer);
    // A filter on the window object would see only events sent to that object, not those sent to
    // its children.
    app->installEventFilter(this);
}

InputTrackerEvents::~InputTrackerEvents() {
    // The application object may already be gone when this runs; then there is no filter left to
    // remove.
    if (auto* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool InputTrackerEvents::inWindow(const QObject* object) const {
    if (window_ == nullptr) {
        return false;
    }
    // The walk starts at the object itself, so the window counts as inside.
    for (; object != nullptr; object = object->parent()) {
        if (object == window_) {
            return true;
        }
    }
    return false;
}

bool InputTrackerEvents::eventFilter(QObject* watched, QEvent* event) {
    // Events that go unhandled travel on to the parent widgets, so the same press may pass here
    // more than once; setting a record twice to the same value is harmless.
    switch (event->type()) {
        case QEvent::MouseMove: {
            // A mouse position is relative to the widget receiving it, so only the surface's own
            // events match the rectangle's coordinates.
            if (watched == nullptr || watched != surface_ || !tracker_.watchesPointer() ||
                !surfaceRect_) {
                break;
            }
            const auto* e = static_cast<QMouseEvent*>(event);
            const QRectF r = surfaceRect_();
            const auto wait = tracker_.pointerMove(e->position().x(), e->position().y(),
                                                   {r.left(), r.top(), r.width(), r.height()});
            if (wait) {
                schedule(*wait);
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            if (!tracker_.watchesButtons() || !inWindow(watched)) {
                break;
            }
            const auto* e = static_cast<QMouseEvent*>(event);
            if (const auto button = w3cButton(e->button())) {
                if (event->type() == QEvent::MouseButtonRelease) {
                    tracker_.buttonUp(*button);
                } else {
                    tracker_.buttonDown(*button);
                }
            }
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!tracker_.watchesKeys() || !inWindow(watched)) {
                break;
            }
            const auto* e = static_cast<QKeyEvent*>(event);
            const std::string key = keyValue(*e).toStdString();
            if (event->type() == QEvent::KeyPress) {
                tracker_.keyDown(key);
            } else if (!e->isAutoRepeat()) {
                // Qt reports a held key's repeats as release-press pairs; the key stays down.
                tracker_.keyUp(key);
            }
            break;
        }
        case QEvent::WindowDeactivate:
            if (watched == window_) {
                tracker_.releaseAll();
            }
            break;
        default:
            break;
    }
    return false;
}

void InputTrackerEvents::schedule(Throttle::Duration wait) {
    if (trailing_.isActive()) {
        return;  // already set for the end of the current window
    }
    // Rounded up, so 0.4 ms becomes 1 ms; cut to 0, the timer would fire before the window ends.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    trailing_.start(ms);
}

void InputTrackerEvents::flushPointer() {
    // The timeout can come too early: if a move ran at once after the old window ended, it opened
    // a new window, and a later held move left the running timer alone. The wait still left then
    // sets the timer again.
    if (const auto wait = tracker_.flushPointer()) {
        trailing_.start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
    }
}

}  // namespace ridgemere
