#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ridgemere {

// Keeps the wheel from changing a value control (slider, drop-down list, spin box) inside
// `area` that the pointer merely passes over: such a control takes no focus from the wheel,
// and while it has no keyboard focus a wheel turn over it goes on to what lies beneath (the
// side panel's scroll area), as if the control were not there. A drop-down list never takes
// the wheel, even with the focus. Covers controls added later.
class WheelGuard : public QObject {
    Q_OBJECT

  public:
    // The guard is a child of `area` and ends with it.
    explicit WheelGuard(QWidget* area);
    ~WheelGuard() override;

    // The value control that `widget` is or belongs to (a list's inner parts count as the
    // list); nullptr for anything else. Scroll bars are not value controls.
    static QWidget* valueControlOf(QWidget* widget, const QWidget* stopAt = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool inArea(const QWidget* widget) const;

    QPointer<QWidget> area_;
};

}  // namespace ridgemere
