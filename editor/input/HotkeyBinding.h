#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "editor/input/Shortcuts.h"

namespace ridgemere {

// Runs an action on a key-down of one of its exact W3C key values ("1", "e"; "E" and "!" are
// other keys) anywhere in its owner's window, for as long as the owner exists and is shown.
// Keys are left alone while a form control has the keyboard focus (see isHotkeyBlocking).
// Modifiers are not examined, so Ctrl+1 matches "1"; every auto-repeat runs the action again;
// bindings sharing a key all run.
class HotkeyBinding : public QObject {
    Q_OBJECT

  public:
    using Action = std::function<void()>;

    // The binding is a child of `owner` and dies with it.
    HotkeyBinding(QWidget* owner, QStringList hotkeys, Action action);
    HotkeyBinding(QWidget* owner, const QString& hotkey, Action action)
        : HotkeyBinding(owner, QStringList{hotkey}, std::move(action)) {}
    // Bound to the command's key in the editor's shortcut table.
    HotkeyBinding(QWidget* owner, EditorCommand command, Action action);
    ~HotkeyBinding() override;

    QStringList hotkeys() const { return hotkeys_; }
    bool isDisabled() const { return disabled_; }
    // A disabled binding ignores every key.
    void setDisabled(bool disabled) { disabled_ = disabled; }

    // Handles one key-down whose focus target is `target` and whose key value is `key`.
    void handleKey(const QWidget* target, const QString& key);

    // True when keys typed with focus on `target` belong to it: sliders, checkboxes, radio
    // buttons, drop-down lists, text entries, lists, spin boxes, and widgets marked with
    // markAsInputControl (the file chooser and the export button). Plain push buttons such as
    // the toolbar's do not block.
    static bool isHotkeyBlocking(const QWidget* target);
    // Marks a widget that is a form control although its type does not say so.
    static void markAsInputControl(QWidget* widget);

  private:
    QPointer<QWidget> owner_;
    QStringList hotkeys_;
    Action action_;
    bool disabled_ = false;
};

}  // namespace ridgemere
