/*
 * Builds a section as nested widgets: an outer margin, a frame, and inside it a header row above a
 * body. The constructor sets up the whole tree, and later calls only change the title or append to
 * the body's column. Parents own their children, so the stored pointers last as long as the
 * section does.
 */
#include "editor/ui/widgets/PanelSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editor/ui/widgets/IconGlyph.h"
#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {

PanelSection::PanelSection(const QString& title, std::string iconName, QWidget* parent)
    : QWidget(parent) {
    // Never shorter than its content needs at its width (wrapped texts included).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);

    auto* frame = new QWidget(this);
    // Object names let a style sheet address these plain widgets one by one.
    frame->setObjectName(QStringLiteral("sectionFrame"));
    // Without this attribute a plain widget does not draw its full style sheet box, border
    // included.
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    // The frame's 1 px border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);

    auto* header = new QWidget(frame);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* headerRow = new QHBoxLayout(header);
    // The side margins equal those of the body, so title and fields start on one line: 8 + 1 + 16
    // = 25 px from the section's edge.
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(8);
    title_ = new TextBlock(QStringLiteral("h2"), title, header);
    icon_ = new IconGlyph(std::move(iconName), header);
    // The title takes all spare width, which pushes the icon to the right end.
    headerRow->addWidget(title_, 1, Qt::AlignVCenter);
    headerRow->addWidget(icon_, 0, Qt::AlignVCenter);
    frameLayout->addWidget(header);

    body_ = new QWidget(frame);
    body_->setObjectName(QStringLiteral("sectionBody"));
    body_->setAttribute(Qt::WA_StyledBackground);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 16, 16, 32);
    bodyLayout_->setSpacing(16);
    frameLayout->addWidget(body_);
}

QString PanelSection::title() const {
    return title_->text();
}

void PanelSection::setTitle(const QString& title) {
    title_->setText(title);
}

void PanelSection::addWidget(QWidget* widget) {
    // Also makes the widget a child of body_, whatever parent it had before.
    bodyLayout_->addWidget(widget);
}

}  // namespace ridgemere
