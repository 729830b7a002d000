#pragma once

#include <QString>
#include <QWidget>

#include "editor/ui/widgets/TextBlock.h"

class QVBoxLayout;

namespace ridgemere {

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

}  // namespace ridgemere
