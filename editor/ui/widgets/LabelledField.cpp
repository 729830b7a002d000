/*
 * Stacks a title over a control and turns clicks that reach the field itself into an action on
 * that control. innerControl unwraps the known wrapper types, and both the accessible name and the
 * focus go to what it finds. A press and a release share pressed_ to decide whether a click took
 * place.
 */
#include "editor/ui/widgets/LabelledField.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "editor/ui/widgets/InputControl.h"
#include "editor/ui/widgets/SelectControl.h"

namespace ridgemere {

LabelledField::LabelledField(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    title_ = new TextBlock(QStringLiteral("label"), {}, this);
    title_->setBuddy(innerControl());
    layout_->addWidget(title_);
    layout_->addWidget(control_);
    // Comes last because it writes to title_ and to the inner control, so both must exist; the
    // control may not be null.
    setTitle(title);
}

void LabelledField::setTitle(const QString& title) {
    title_->setText(title);
    innerControl()->setAccessibleName(title);
}

QWidget* LabelledField::innerControl() const {
    if (auto* input = qobject_cast<InputControl*>(control_)) {
        return input->control();
    }
    if (auto* select = qobject_cast<SelectControl*>(control_)) {
        return select->comboBox();
    }
    return control_;
}

int LabelledField::titleSpacing() const {
    return layout_->spacing();
}

void LabelledField::setTitleSpacing(int px) {
    layout_->setSpacing(px);
}

void LabelledField::activateControl() {
    if (auto* input = qobject_cast<InputControl*>(control_)) {
        input->activateFromLabel();
    } else {
        innerControl()->setFocus(Qt::MouseFocusReason);
    }
}

void LabelledField::mousePressEvent(QMouseEvent* event) {
    // An accepted press makes this widget receive the release as well; other buttons are passed on
    // to the parent.
    pressed_ = event->button() == Qt::LeftButton;
    event->setAccepted(pressed_);
}

void LabelledField::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the field cancels the click, as with a button.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        activateControl();
    }
    event->accept();
}

}  // namespace ridgemere
