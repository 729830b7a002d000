/*
 * Lays out one form control inside 8 px of padding.
 */
#include "editor/ui/widgets/InputControl.h"

#include <QHBoxLayout>

namespace ridgemere {

InputControl::InputControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
}

void InputControl::setControl(QWidget* control, bool stretch) {
    // A widget can hold only one layout, so this is called once per box; adding the control also
    // makes it the box's child.
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(0);
    if (stretch) {
        box->addWidget(control, 1);
    } else {
        box->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
        box->addStretch(1);
    }
}

}  // namespace ridgemere
