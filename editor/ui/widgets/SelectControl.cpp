/*
 * Wraps a combo box so that its shown entry follows current_ and not the user's last pick. A pick
 * passes through chooseIndex, which only reports it; current_ changes in setOptions and
 * setCurrentValue alone, and showCurrent then brings the combo box into line. An event filter
 * sorts the closed list's keys into those it keeps and those passed on to the layout. The options
 * live only in the combo box's item model, from which options reads them back.
 */
#include "editor/ui/widgets/SelectControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardItemModel>

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/ui/EditorLayout.h"

namespace ridgemere {

SelectControl::SelectControl(QWidget* parent) : QWidget(parent) {
    comboBox_ = new QComboBox(this);
    // Keeps the width independent of the options, so a long entry does not widen the panel.
    comboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(comboBox_, 1);
    comboBox_->installEventFilter(this);
    // Unlike currentIndexChanged, activated comes only from the user, also when the current entry
    // is picked again.
    connect(comboBox_, &QComboBox::activated, this, [this](int index) {
        QPointer<SelectControl> self(this);
        if (!chooseIndex(index) && self) {
            // The combo box has already moved to the picked entry, so a refused pick must be
            // undone.
            showCurrent();
        }
        if (self) {
            EditorLayout::returnKeyboard(comboBox_);
        }
    });
}

bool SelectControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != comboBox_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    // The open list's keys go to the list itself, never through here.
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Keypad keys carry an extra modifier; without it, Alt+Down on the keypad matches as well.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            // False lets the combo box handle the key itself; true, at the end, keeps it from the
            // combo box.
            return false;
        case Qt::Key_Space:
        case Qt::Key_F4:
        case Qt::Key_Select:
            if (modifiers == Qt::NoModifier) {
                return false;
            }
            break;
        case Qt::Key_Down:
            if (modifiers == Qt::AltModifier) {
                return false;
            }
            // Plain Down leaves the switch here and is sent on, so it does not step through the
            // closed list.
            break;
        default:
            break;
    }
    // The original event is still being delivered to the combo box, so a copy goes to the object
    // that returnKeyboard names.
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(EditorLayout::returnKeyboard(comboBox_), copy.get());
    return true;
}

void SelectControl::setOptions(const std::vector<SelectOption>& options, const QString& current) {
    current_ = current;
    const std::vector<SelectOption> shown = this->options();
    // Lists of different length compare as unequal, and so does the same set in another order.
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
    // Clearing and refilling move the current index, which listeners on the combo box should not
    // see as changes.
    const QSignalBlocker blocker(comboBox_);
    comboBox_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(comboBox_->model());
    for (const SelectOption& option : options) {
        auto* item = new QStandardItem(option.text);
        // The value is stored beside the text, so findData can match it whatever the entry reads.
        item->setData(option.value, Qt::UserRole);
        item->setEnabled(option.enabled);
        model->appendRow(item);
    }
    // A combo box selects the first row added to an empty list, so the wanted entry is set after
    // filling.
    showCurrent();
}

void SelectControl::setCurrentValue(const QString& value) {
    current_ = value;
    showCurrent();
}

void SelectControl::showCurrent() {
    const QSignalBlocker blocker(comboBox_);
    // An unknown value gives index -1, which shows no entry; current_ still keeps the value. If
    // two options share a value, the first is shown.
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

bool SelectControl::chooseIndex(int index) {
    const auto* model = qobject_cast<const QStandardItemModel*>(comboBox_->model());
    const QStandardItem* item = model->item(index);
    // An index out of range, such as -1 from chooseValue for an unknown value, has no item and is
    // refused here.
    if (!item || !item->isEnabled()) {
        return false;
    }
    const QString value = item->data(Qt::UserRole).toString();
    if (value == current_) {
        return false;
    }
    // With "a" current, picking "b" emits "b" while current_ is still "a"; the result is true even
    // if no listener takes it up.
    emit chosen(value);
    // Whoever listens shows the new value through setCurrentValue; otherwise the list keeps
    // showing the value it was given.
    showCurrent();
    return true;
}

bool SelectControl::chooseValue(const QString& value) {
    return chooseIndex(comboBox_->findData(value, Qt::UserRole));
}

}  // namespace ridgemere
