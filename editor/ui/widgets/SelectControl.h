#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;

namespace ridgemere {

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

}  // namespace ridgemere
