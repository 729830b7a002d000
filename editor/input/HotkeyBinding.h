#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "editor/input/Shortcuts.h"

namespace ridgemere {

// Runs an action on a key-down of one of its exact W3C key values ("1", "e"; "E" and "!" are
// other keys) or of one of its Ctrl chords (Ctrl+Z, Ctrl+Shift+Z) anywhere in its owner's
// window, for as long as the owner exists and is shown. Keys are left alone while a form
// control has the keyboard focus (see isHotkeyBlocking). Plain keys ignore the modifiers, so
// Ctrl+1 matches "1", but a press that a chord binding of the window takes goes to the chord
// bindings only: Ctrl+E still matches "e" while nothing claims Ctrl+E. Every auto-repeat runs
// the action again; bindings sharing a key all run.
class HotkeyBinding : public QObject {
    Q_OBJECT

  public:
    using Action = std::function<void()>;

    // The binding is a child of `owner` and dies with it.
    HotkeyBinding(QWidget* owner, QStringList hotkeys, Action action);
    HotkeyBinding(QWidget* owner, const QString& hotkey, Action action)
        : HotkeyBinding(owner, QStringList{hotkey}, std::move(action)) {}
    // Bound to every key and chord of the command in the editor's shortcut table.
    HotkeyBinding(QWidget* owner, EditorCommand command, Action action);
    // Bound to the panel's key.
    HotkeyBinding(QWidget* owner, PanelId panel, Action action);
    ~HotkeyBinding() override;

    struct Chord {
        QString key;  // W3C key value; compared without case in a Ctrl chord
        bool ctrl = false;
        bool shift = false;
    };

    const QList<Chord>& chords() const { return chords_; }
    bool isDisabled() const { return disabled_; }
    // A disabled binding ignores every key.
    void setDisabled(bool disabled) { disabled_ = disabled; }

    // Whether a key-down with focus on `target` reaches this binding at all.
    bool listensTo(const QWidget* target) const;
    // The matching chord's kind: none, a plain key, or a Ctrl chord.
    enum class Match { None, Plain, Chord };
    Match match(const QString& key, Qt::KeyboardModifiers modifiers) const;
    void trigger();

    // True when keys typed with focus on `target` belong to it: sliders, checkboxes, radio
    // buttons, drop-down lists, text entries, lists, spin boxes, and widgets marked with
    // markAsInputControl (the file chooser and the export button). Plain push buttons such as
    // the toolbar's do not block.
    static bool isHotkeyBlocking(const QWidget* target);
    // Marks a widget that is a form control although its type does not say so.
    static void markAsInputControl(QWidget* widget);

  private:
    HotkeyBinding(QWidget* owner, QList<Chord> chords, Action action);

    QPointer<QWidget> owner_;
    QList<Chord> chords_;
    Action action_;
    bool disabled_ = false;
};

}  // namespace ridgemere
