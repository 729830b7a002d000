#pragma once

#include <QObject>
#include <QPointer>

#include "editor/viewport/camera/OrbitControls.h"

namespace ridgemere {

// Feeds the mouse, wheel and touch events of the viewport's drawing surface to the orbit
// controls. Install it by constructing it; it stops watching when destroyed. Drags keep going
// outside the surface because Qt's implicit mouse grab sends the moves and the release to the
// widget that took the press. The controls must outlive this object.
//
// The surface widget needs Qt::WA_AcceptTouchEvents for touch gestures; the controls need the
// surface's layout height (OrbitControls::setViewportHeight, which CameraRig::setViewportSize
// calls).
class OrbitControlsEvents : public QObject {
    Q_OBJECT
  public:
    OrbitControlsEvents(OrbitControls& controls, QObject* surface, QObject* parent = nullptr);
    ~OrbitControlsEvents() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    OrbitControls& controls_;
    QPointer<QObject> surface_;
};

}  // namespace ridgemere
