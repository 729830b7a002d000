#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include "editor/viewport/camera/InputTracker.h"

namespace ridgemere {

// Feeds an InputTracker from Qt: pointer moves over the drawing surface, and key and button
// events anywhere in the window (the window object and every object below it). It watches
// through an application-wide event filter from construction until destruction, and runs the
// throttle's trailing move on a timer. The tracker must outlive this object.
//
// surfaceRect gives the surface's rectangle in its own coordinates (QWidget::rect()). The
// surface widget needs mouse tracking on, or Qt sends it no moves while no button is down.
class InputTrackerEvents : public QObject {
    Q_OBJECT
  public:
    InputTrackerEvents(InputTracker& tracker, QObject* window, QObject* surface,
                       std::function<QRectF()> surfaceRect, QObject* parent = nullptr);
    ~InputTrackerEvents() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool inWindow(const QObject* object) const;
    void schedule(Throttle::Duration wait);
    void flushPointer();

    InputTracker& tracker_;
    QPointer<QObject> window_;
    QPointer<QObject> surface_;
    std::function<QRectF()> surfaceRect_;
    QTimer trailing_;
};

}  // namespace ridgemere
