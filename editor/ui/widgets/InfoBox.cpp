#include "editor/ui/widgets/InfoBox.h"

#include <QVBoxLayout>

namespace ridgemere {

InfoBox::InfoBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    layout_ = new QVBoxLayout(this);
    // 16 px padding inside the 1 px border.
    layout_->setContentsMargins(17, 17, 17, 17);
    layout_->setSpacing(24);
}

void InfoBox::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
}

}  // namespace ridgemere
