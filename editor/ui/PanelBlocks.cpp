/*
 * Provides the pieces a side panel is assembled from: a heading with a blurred glow, framed
 * sections and boxes, and labelled controls for numbers, switches, actions and choices. The
 * controls wrap Qt widgets and keep two directions apart: a user's change is emitted as a signal,
 * while a value set by code changes the display silently, so a store can update a control without
 * hearing its own change back. A labelled field passes clicks on its title to the control inside
 * it. Drop-down lists give the keyboard back to the editor layout after a choice, and forward keys
 * they do not need, so that hotkeys keep working.
 */
#include "editor/ui/PanelBlocks.h"

#include <QCache>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/Icons.h"
#include "editor/ui/PanelPattern.h"

namespace ridgemere {
namespace {

// Box widths approximating a Gaussian of standard deviation sigma by three box blurs.
std::vector<int> gaussianBoxes(double sigma, int passes) {
    // For sigma 4 and 3 passes the ideal width is sqrt(65) ≈ 8.06, which lies between the odd
    // widths 7 and 9. The count formula gives 1.5, rounded to 2, so the boxes are 7, 7 and 9.
    // Sigma 0 gives three boxes of width 1, which leave the image unchanged.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box has a centre pixel; an even one would shift the image by
    // half a pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double idealLowerCount =
        (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(idealLowerCount));
    std::vector<int> boxes;
    for (int i = 0; i < passes; ++i) {
        boxes.push_back(i < lowerCount ? lower : upper);
    }
    return boxes;
}

// One box blur along rows (stride 1) or columns (stride = width); outside is empty.
void boxBlur(std::vector<float>& data, int width, int height, int box, bool alongRows) {
    const int radius = (box - 1) / 2;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int stride = alongRows ? 1 : width;
    // Running sums make each pixel cost one subtraction whatever the box width. They also hold the
    // line's original values, which is what allows the result to be written back in place.
    std::vector<double> prefix(length + 1);
    for (int line = 0; line < lines; ++line) {
        float* first = data.data() + (alongRows ? line * width : line);
        prefix[0] = 0;
        for (int i = 0; i < length; ++i) {
            prefix[i + 1] = prefix[i] + first[i * stride];
        }
        for (int i = 0; i < length; ++i) {
            // The window is cut off at the ends but still divided by the full width. With box 7,
            // pixel 1 sums pixels 0 to 4 and divides by 7, so the glow fades towards the edges.
            const int lo = std::max(0, i - radius);
            const int hi = std::min(length, i + radius + 1);
            first[i * stride] = float((prefix[hi] - prefix[lo]) / box);
        }
    }
}

}  // namespace

// ---- PageHeader ----

PageHeader::PageHeader(const QString& text, QWidget* parent)
    : TextBlock(QStringLiteral("h1"), text, parent) {
    setContentsMargins(16, 16, 16, 0);
}

// The glow is made from the text's shape and its own colour, so a new gradient needs only a
// repaint and the glow image stays valid.
void PageHeader::setGradientStart(const QColor& c) {
    gradientStart_ = c;
    update();
}

void PageHeader::setGradientEnd(const QColor& c) {
    gradientEnd_ = c;
    update();
}

void PageHeader::setGlowColor(const QColor& c) {
    glowColor_ = c;
    invalidateGlow();
}

void PageHeader::setGlowBlur(qreal px) {
    glowBlur_ = px;
    invalidateGlow();
}

QBrush PageHeader::textBrush() const {
    // −45° over the whole box: from the bottom-right corner to the top-left one.
    QLinearGradient gradient = boxLinearGradient(-45, QSizeF(size()));
    gradient.setColorAt(0, gradientStart_);
    gradient.setColorAt(1, gradientEnd_);
    return gradient;
}

void PageHeader::resizeEvent(QResizeEvent* event) {
    TextBlock::resizeEvent(event);
    invalidateGlow();
}

void PageHeader::textLayoutChanged() {
    invalidateGlow();
}

// Only drops the image; the next glowImage call builds it again, so several changes in a row cost
// one blur. The signal is needed because the glow extends beyond this widget's own box, where
// update() does not reach.
void PageHeader::invalidateGlow() {
    glow_ = QImage();
    update();
    emit glowChanged();
}

QPoint PageHeader::glowOffset() const {
    const int margin = int(std::ceil(1.5 * glowBlur_));  // three standard deviations
    return {-margin, -margin};
}

QImage PageHeader::glowImage() const {
    // A header without area or text yields a null image, which paintGlow skips.
    if (!glow_.isNull() || width() <= 0 || height() <= 0 || text().isEmpty()) {
        return glow_;
    }
    // Every panel switch makes a new header with the same look; blurring it again would cost
    // the switch several milliseconds on a slow machine.
    static QCache<QString, QImage> made(8 * 1024 * 1024);  // pixels
    const QRect area = contentsRect();
    // The key must name everything that affects the pixels, or a header would be given another
    // one's glow. The gradient is left out because the mask below is drawn in plain black.
    const QString key = QStringLiteral("%1|%2,%3,%4,%5|%6x%7|%8|%9|%10")
                            .arg(text())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())
                            .arg(width())
                            .arg(height())
                            .arg(font().key())
                            .arg(glowColor_.rgba())
                            .arg(glowBlur_);
    if (const QImage* known = made.object(key)) {
        glow_ = *known;
        return glow_;
    }
    // A blur of 8 gives a margin of 12, so a 200 × 40 header gets a 224 × 64 image.
    const int margin = -glowOffset().x();
    const int w = width() + 2 * margin;
    const int h = height() + 2 * margin;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are read. The translation puts
        // the header's top-left corner at (margin, margin), matching glowOffset.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(margin, margin);
        drawText(painter, QBrush(Qt::black));
    }
    // Floats keep the six blur passes from piling up the rounding that 8-bit values would bring.
    std::vector<float> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            alpha[std::size_t(y) * w + x] = line[x] / 255.0f;
        }
    }
    // Half the blur length is the standard deviation, the same relation that glowOffset's margin
    // is based on. Blurring rows and columns separately gives the two-dimensional blur at far
    // lower cost.
    for (int box : gaussianBoxes(glowBlur_ / 2, 3)) {
        boxBlur(alpha, w, h, box, true);
        boxBlur(alpha, w, h, box, false);
    }
    QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a =
                std::clamp(alpha[std::size_t(y) * w + x], 0.0f, 1.0f) * float(glowColor_.alphaF());
            // The premultiplied format needs each colour channel scaled by the alpha. Adding 0.5
            // rounds to nearest: a red of 255 at a = 0.5 is stored as 128, with alpha 128.
            line[x] = qRgba(int(glowColor_.red() * a + 0.5f), int(glowColor_.green() * a + 0.5f),
                            int(glowColor_.blue() * a + 0.5f), int(255 * a + 0.5f));
        }
    }
    glow_ = glow;
    // The cache owns the new QImage and may drop it at any time. The copy in glow_ shares the
    // pixels and keeps them alive for this header.
    made.insert(key, new QImage(glow), glow.width() * glow.height());
    return glow_;
}

// `headerOrigin` is the header's top-left corner in the painter's coordinates; the image starts
// above and to the left of it by the margin.
void PageHeader::paintGlow(QPainter& painter, QPoint headerOrigin) const {
    const QImage glow = glowImage();
    if (!glow.isNull()) {
        painter.drawImage(headerOrigin + glowOffset(), glow);
    }
}

// ---- IconGlyph ----

IconGlyph::IconGlyph(std::string iconName, QWidget* parent)
    : QWidget(parent), iconName_(std::move(iconName)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGlyph::setPixelSize(int px) {
    pixelSize_ = px;
    // The size hint follows the pixel size, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize IconGlyph::sizeHint() const {
    const QFontMetricsF metrics(iconFont(pixelSize_));
    // The width is rounded up so that a fractional advance does not cut off the glyph's edge.
    return {int(std::ceil(metrics.horizontalAdvance(iconText(iconName_)))), pixelSize_};
}

void IconGlyph::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(iconFont(pixelSize_));
    painter.drawText(rect(), Qt::AlignCenter, iconText(iconName_));
}

// ---- PanelSection ----

PanelSection::PanelSection(const QString& title, std::string iconName, QWidget* parent)
    : QWidget(parent) {
    // Never shorter than its content needs at its width (wrapped texts included).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The nesting is an outer margin, then the frame, then the header row above the body. Widgets
    // added later go into the body only.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("sectionFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    // The frame's 1 px border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);

    auto* header = new QWidget(frame);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(8);
    title_ = new TextBlock(QStringLiteral("h2"), title, header);
    icon_ = new IconGlyph(std::move(iconName), header);
    // The title takes all spare width, which pushes the icon to the right edge.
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
    bodyLayout_->addWidget(widget);
}

// ---- InfoBox ----

InfoBox::InfoBox(QWidget* parent) : QWidget(parent) {
    // A QWidget subclass does not paint a style sheet's background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    layout_ = new QVBoxLayout(this);
    // 16 px padding inside the 1 px border.
    layout_->setContentsMargins(17, 17, 17, 17);
    layout_->setSpacing(24);
}

void InfoBox::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
}

// ---- InputControl ----

InputControl::InputControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
}

// To be called once per control, since a widget can hold only one layout. Without `stretch` the
// control keeps its natural width at the left and the empty stretch takes the rest.
void InputControl::setControl(QWidget* control, bool stretch) {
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

// ---- SliderInput ----

SliderInput::SliderInput(SliderSteps steps, QWidget* parent) : InputControl(parent), steps_(steps) {
    // The slider itself knows only whole positions from 0 to the last one; steps_ translates
    // between positions and values.
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setTracking(true);
    slider_->setSingleStep(1);
    slider_->setRange(0, steps_.lastPosition());
    // The slider's own 8 px padding.
    auto* holder = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(8, 8, 8, 8);
    holderLayout->addWidget(slider_);
    setControl(holder, true);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // Moves made by setSteps and setValue are not passed on; only the user's are.
        if (!updating_) {
            emit valueChanged(steps_.valueAt(position));
        }
    });
}

QWidget* SliderInput::control() const {
    return slider_;
}

void SliderInput::activateFromLabel() {
    slider_->setFocus(Qt::MouseFocusReason);
}

void SliderInput::setSteps(SliderSteps steps) {
    // Must be read before steps_ is replaced, because the position means a different value under
    // the new steps.
    const double shown = value();
    steps_ = steps;
    // Covers setRange as well, which can clamp the position and so make the slider report a
    // change.
    updating_ = true;
    slider_->setRange(0, steps_.lastPosition());
    slider_->setValue(steps_.positionOf(shown));
    updating_ = false;
}

void SliderInput::setValue(double value) {
    updating_ = true;
    // Only the position is stored, so value() afterwards returns the value of that step, which may
    // differ from the argument.
    slider_->setValue(steps_.positionOf(value));
    updating_ = false;
}

double SliderInput::value() const {
    return steps_.valueAt(slider_->value());
}

// ---- CheckboxInput ----

CheckboxInput::CheckboxInput(QWidget* parent) : InputControl(parent) {
    checkBox_ = new QCheckBox(this);
    setControl(checkBox_, false);
    connect(checkBox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!updating_) {
            emit toggled(checked);
        }
    });
}

QWidget* CheckboxInput::control() const {
    return checkBox_;
}

void CheckboxInput::activateFromLabel() {
    checkBox_->setFocus(Qt::MouseFocusReason);
    // Acts like a user's click: updating_ is not set, so toggled is emitted. A disabled check box
    // ignores it.
    checkBox_->click();
}

bool CheckboxInput::isChecked() const {
    return checkBox_->isChecked();
}

void CheckboxInput::setChecked(bool checked) {
    // The flag stops only this class's forwarding; the check box still sends its own signal to
    // anything else connected to it.
    updating_ = true;
    checkBox_->setChecked(checked);
    updating_ = false;
}

// ---- ButtonInput ----

ButtonInput::ButtonInput(QWidget* parent) : InputControl(parent) {
    button_ = new QPushButton(this);
    HotkeyBinding::markAsInputControl(button_);
    setControl(button_, true);
    connect(button_, &QPushButton::clicked, this, &ButtonInput::triggered);
}

QWidget* ButtonInput::control() const {
    return button_;
}

void ButtonInput::activateFromLabel() {
    button_->setFocus(Qt::MouseFocusReason);
    // Goes through clicked and so emits triggered, just as a press on the button does.
    button_->click();
}

// ---- SelectControl ----

SelectControl::SelectControl(QWidget* parent) : QWidget(parent) {
    comboBox_ = new QComboBox(this);
    // Keeps a long option text from widening the whole panel.
    comboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(comboBox_, 1);
    comboBox_->installEventFilter(this);
    // The combo box sends activated for the user's choices, not for setCurrentIndex, and also when
    // the current entry is picked again. If chooseIndex refuses the entry, the display goes back
    // to current_.
    connect(comboBox_, &QComboBox::activated, this, [this](int index) {
        QPointer<SelectControl> self(this);
        if (!chooseIndex(index) && self) {
            showCurrent();
        }
        if (self) {
            EditorLayout::returnKeyboard(comboBox_);
        }
    });
}

// Sorts the keys pressed while the combo box has the focus: returning false leaves a key to the
// box, and the rest are sent on to the layout as hotkeys. Otherwise the box would use letters to
// search its entries and arrows to change the value.
bool SelectControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != comboBox_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    // The open list's keys go to the list itself, never through here.
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Keys on the number pad carry an extra modifier that must not make them count as modified.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
        // Tab has to move the focus. A modifier pressed alone must stay here too: forwarding it
        // would move the focus away, and the Down of Alt+Down would then never reach the box.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return false;
        case Qt::Key_Space:
        case Qt::Key_F4:
        case Qt::Key_Select:
            if (modifiers == Qt::NoModifier) {
                return false;
            }
            break;
        // Alt+Down opens the list. A plain Down would change the value without opening it, so it
        // is forwarded.
        case Qt::Key_Down:
            if (modifiers == Qt::AltModifier) {
                return false;
            }
            break;
        default:
            break;
    }
    // The focus moves first, then the layout, or the window outside a layout, receives a copy.
    // sendEvent does not take ownership, so the copy is freed here.
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(EditorLayout::returnKeyboard(comboBox_), copy.get());
    return true;
}

void SelectControl::setOptions(const std::vector<SelectOption>& options, const QString& current) {
    // Set before the comparison because both paths end in showCurrent, which reads it.
    current_ = current;
    const std::vector<SelectOption> shown = this->options();
    const bool same =
        std::equal(shown.begin(), shown.end(), options.begin(), options.end(),
                   [](const SelectOption& a, const SelectOption& b) {
                       return a.value == b.value && a.text == b.text && a.enabled == b.enabled;
                   });
    if (same) {
        // Rebuilding would close an open list under the user's pointer.
        showCurrent();
        return;
    }
    // Clearing and refilling moves the current index, which listeners must not take for a change.
    const QSignalBlocker blocker(comboBox_);
    comboBox_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(comboBox_->model());
    for (const SelectOption& option : options) {
        auto* item = new QStandardItem(option.text);
        item->setData(option.value, Qt::UserRole);
        item->setEnabled(option.enabled);
        model->appendRow(item);
    }
    showCurrent();
}

void SelectControl::setCurrentValue(const QString& value) {
    current_ = value;
    showCurrent();
}

// A value that matches no option gives index −1, so the box shows no entry rather than a wrong
// one.
void SelectControl::showCurrent() {
    const QSignalBlocker blocker(comboBox_);
    comboBox_->setCurrentIndex(comboBox_->findData(current_, Qt::UserRole));
}

std::vector<SelectOption> SelectControl::options() const {
    std::vector<SelectOption> result;
    const auto* model = qobject_cast<const QStandardItemModel*>(comboBox_->model());
    for (int i = 0; i < comboBox_->count(); ++i) {
        const QStandardItem* item = model->item(i);
        result.push_back({item->data(Qt::UserRole).toString(), item->text(), item->isEnabled()});
    }
    return result;
}

// Returns true only if the choice was announced. An index outside the list, such as the −1 that
// chooseValue passes for an unknown value, finds no item and is refused, as are disabled entries
// and the value already current.
bool SelectControl::chooseIndex(int index) {
    const auto* model = qobject_cast<const QStandardItemModel*>(comboBox_->model());
    const QStandardItem* item = model->item(index);
    if (!item || !item->isEnabled()) {
        return false;
    }
    const QString value = item->data(Qt::UserRole).toString();
    if (value == current_) {
        return false;
    }
    emit chosen(value);
    // Whoever listens shows the new value through setCurrentValue; otherwise the list keeps
    // showing the value it was given.
    showCurrent();
    return true;
}

bool SelectControl::chooseValue(const QString& value) {
    return chooseIndex(comboBox_->findData(value, Qt::UserRole));
}

// ---- LabelledField ----

LabelledField::LabelledField(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    title_ = new TextBlock(QStringLiteral("label"), {}, this);
    // The buddy is the widget that really takes input, not the wrapper around it.
    title_->setBuddy(innerControl());
    layout_->addWidget(title_);
    layout_->addWidget(control_);
    setTitle(title);
}

void LabelledField::setTitle(const QString& title) {
    title_->setText(title);
    // Set on the inner widget because that is the one that gets the focus, and so the one a screen
    // reader announces.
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

// What a click on the title does depends on the control: a check box toggles, a button fires, a
// slider takes the focus. A drop-down list is only focused, not opened.
void LabelledField::activateControl() {
    if (auto* input = qobject_cast<InputControl*>(control_)) {
        input->activateFromLabel();
    } else {
        innerControl()->setFocus(Qt::MouseFocusReason);
    }
}

void LabelledField::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    // Other buttons are left unaccepted so that the press goes on to the parent widget.
    event->setAccepted(pressed_);
}

void LabelledField::mouseReleaseEvent(QMouseEvent* event) {
    // Counts as a click only if the left button went down on this field and comes up inside it;
    // dragging off before letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        activateControl();
    }
    event->accept();
}

TextBlock* paragraph(const QString& text, QWidget* parent) {
    return new TextBlock(QStringLiteral("p"), text, parent);
}

}  // namespace ridgemere
