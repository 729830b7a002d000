#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "editor/ui/SliderSteps.h"
#include "editor/ui/TextBlock.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace ridgemere {

// A panel's title: level-1 text filled with a gradient from the glow colour at the bottom right
// to white at the top left of the whole header box, and a soft glow around the glyphs. The glow
// reaches far beyond the header, so the side panel paints it (paintGlow) beneath the content.
class PageHeader : public TextBlock {
    Q_OBJECT
    Q_PROPERTY(QColor gradientStart READ gradientStart WRITE setGradientStart)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor)
    Q_PROPERTY(qreal glowBlur READ glowBlur WRITE setGlowBlur)

  public:
    explicit PageHeader(const QString& text = {}, QWidget* parent = nullptr);

    QColor gradientStart() const { return gradientStart_; }
    void setGradientStart(const QColor& c);
    QColor gradientEnd() const { return gradientEnd_; }
    void setGradientEnd(const QColor& c);
    QColor glowColor() const { return glowColor_; }
    void setGlowColor(const QColor& c);
    // The glow's blur radius in px (twice the standard deviation of its Gaussian).
    qreal glowBlur() const { return glowBlur_; }
    void setGlowBlur(qreal px);

    // The glow image and where its top-left corner lies relative to the header's.
    QImage glowImage() const;
    QPoint glowOffset() const;
    // Paints the glow for a header whose top-left corner is at `headerOrigin`.
    void paintGlow(QPainter& painter, QPoint headerOrigin) const;

  signals:
    // The glow looks different (text, size or colour changed): whoever paints it repaints.
    void glowChanged();

  protected:
    QBrush textBrush() const override;
    void resizeEvent(QResizeEvent* event) override;
    void textLayoutChanged() override;

  private:
    void invalidateGlow();

    QColor gradientStart_{0x27, 0xff, 0x00};
    QColor gradientEnd_{0xff, 0xff, 0xff};
    QColor glowColor_{0x27, 0xff, 0x00};
    qreal glowBlur_ = 128;
    mutable QImage glow_;
};

// The glyph of a named solid icon, 1 em high, in the inherited text colour.
class IconGlyph : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize)

  public:
    explicit IconGlyph(std::string iconName, QWidget* parent = nullptr);
    const std::string& iconName() const { return iconName_; }
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int px);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string iconName_;
    int pixelSize_ = 16;
};

// A framed section of a panel: a header row with a level-2 title and an icon, then a body of
// fields in a column.
class PanelSection : public QWidget {
    Q_OBJECT

  public:
    PanelSection(const QString& title, std::string iconName, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    TextBlock* titleBlock() const { return title_; }
    IconGlyph* icon() const { return icon_; }
    // Appends a child to the body.
    void addWidget(QWidget* widget);
    QWidget* body() const { return body_; }

  private:
    TextBlock* title_;
    IconGlyph* icon_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

// A group of fields and paragraphs in a thin rounded frame.
class InfoBox : public QWidget {
    Q_OBJECT

  public:
    explicit InfoBox(QWidget* parent = nullptr);
    void addWidget(QWidget* widget);

  private:
    QVBoxLayout* layout_;
};

// The padded box around one form control. A click on a field's title acts on the control as a
// click on the control itself would (activateFromLabel).
class InputControl : public QWidget {
    Q_OBJECT

  public:
    // The control inside the box.
    virtual QWidget* control() const = 0;
    virtual void activateFromLabel() = 0;

  protected:
    explicit InputControl(QWidget* parent);
    // Puts the control into the box: stretched across it, or at its natural size at the left.
    void setControl(QWidget* control, bool stretch);
};

// A horizontal slider that moves in whole steps and reports every change while dragged. A
// value between two steps is shown at the nearer one until the user moves the slider.
class SliderInput : public InputControl {
    Q_OBJECT

  public:
    explicit SliderInput(SliderSteps steps, QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QSlider* slider() const { return slider_; }

    SliderSteps steps() const { return steps_; }
    // A new range; the shown value stays at its step if it still lies in the range.
    void setSteps(SliderSteps steps);
    // Shows `value` at its nearest step, without reporting a change.
    void setValue(double value);
    // The value of the step the slider is on.
    double value() const;

  signals:
    // The user moved the slider to a new step.
    void valueChanged(double value);

  private:
    QSlider* slider_;
    SliderSteps steps_;
    bool updating_ = false;
};

// A checkbox at its natural size at the left of its box.
class CheckboxInput : public InputControl {
    Q_OBJECT

  public:
    explicit CheckboxInput(QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QCheckBox* checkBox() const { return checkBox_; }

    bool isChecked() const;
    // Shows the state without reporting a change.
    void setChecked(bool checked);

  signals:
    // The user ticked or cleared the box.
    void toggled(bool checked);

  private:
    QCheckBox* checkBox_;
    bool updating_ = false;
};

// A push button across the box with no caption of its own.
class ButtonInput : public InputControl {
    Q_OBJECT

  public:
    explicit ButtonInput(QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QPushButton* button() const { return button_; }

  signals:
    void triggered();

  private:
    QPushButton* button_;
};

// One option of a SelectControl.
struct SelectOption {
    QString value;
    QString text;
    bool enabled = true;
};

// A drop-down list across its field. Disabled options are listed but cannot be chosen. The
// value changes only through the open list (a click on an entry, or arrows and Enter while it
// is open); after a choice the keyboard goes back to the layout. While closed, the list keeps
// only the keys that open it (Space, F4, Alt+Down), Tab and lone modifiers: any other key goes
// to the layout, with the keyboard, so that it reaches its shortcut instead of choosing an
// entry by its first letters or by arrows. The side panel's WheelGuard keeps the wheel off it.
class SelectControl : public QWidget {
    Q_OBJECT

  public:
    explicit SelectControl(QWidget* parent = nullptr);

    QComboBox* comboBox() const { return comboBox_; }
    // Replaces the options and shows `current` (no option is shown when no option has that
    // value), without reporting a change.
    void setOptions(const std::vector<SelectOption>& options, const QString& current);
    void setCurrentValue(const QString& value);
    QString currentValue() const { return current_; }
    std::vector<SelectOption> options() const;

    // What choosing the option at `index` from the list does: reports its value unless it is
    // disabled or already the current value. Returns whether it was reported.
    bool chooseIndex(int index);
    bool chooseValue(const QString& value);

  signals:
    // The user chose an enabled option other than the current one.
    void chosen(const QString& value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCurrent();

    QComboBox* comboBox_;
    QString current_;
};

// A column of a title (field-label weight) and one control below it. The whole field is the
// control's label: a click on it outside the control acts on the control.
class LabelledField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int titleSpacing READ titleSpacing WRITE setTitleSpacing)

  public:
    LabelledField(const QString& title, QWidget* control, QWidget* parent = nullptr);

    QString title() const { return title_->text(); }
    // The title is also the control's accessible name: a screen reader reads "Chisel size:
    // 32m, slider".
    void setTitle(const QString& title);
    TextBlock* titleBlock() const { return title_; }
    QWidget* control() const { return control_; }
    // The form control itself (the slider inside a SliderInput, the list of a SelectControl):
    // what the title labels and a click on it focuses.
    QWidget* innerControl() const;

    int titleSpacing() const;
    void setTitleSpacing(int px);

    // What a click on the title does: toggles a checkbox, opens a file chooser, presses a
    // button, focuses a slider or list.
    void activateControl();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TextBlock* title_;
    QWidget* control_;
    QVBoxLayout* layout_;
    bool pressed_ = false;
};

// A paragraph of body text.
TextBlock* paragraph(const QString& text, QWidget* parent = nullptr);

}  // namespace ridgemere
