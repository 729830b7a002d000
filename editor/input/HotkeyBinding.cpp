/*
 * Runs the actions of registered bindings when a key is pressed, through one event filter on the
 * application. A binding registers itself when constructed and unregisters when destroyed, and the
 * filter is installed only while there are bindings. For a press, the dispatcher first collects
 * the bindings that listen to the focus widget and match the key, then runs them, with command
 * chords shutting out plain keys. Bindings stay silent while a form control has the focus. The
 * event itself is never consumed, so the widget still receives it.
 */
#include "editor/input/HotkeyBinding.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "editor/input/KeyValue.h"

namespace ridgemere {
namespace {

constexpr const char* kInputControlProperty = "ridgemereInputControl";

// One application-wide filter feeds every binding, so that each key press is looked at once.
// Qt hands an unaccepted key press on to the receiver's parents, and the filter sees every
// hand-over; only the first receiver (the focus widget) counts.
class HotkeyDispatcher : public QObject {
  public:
    // Never deleted, so a binding destroyed late in the shutdown still finds it to unregister
    // from.
    static HotkeyDispatcher& instance() {
        static auto* dispatcher = new HotkeyDispatcher;
        return *dispatcher;
    }

    void add(HotkeyBinding* binding) {
        if (bindings_.empty()) {
            qApp->installEventFilter(this);
        }
        bindings_.push_back(binding);
    }

    void remove(HotkeyBinding* binding) {
        bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), binding), bindings_.end());
        // The application object may be gone already when the last binding goes.
        if (bindings_.empty() && qApp) {
            qApp->removeEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the key is up the remembered event is over, and a later press could reuse its
        // address.
        if (event->type() == QEvent::KeyRelease) {
            forget();
        } else if (event->type() == QEvent::KeyPress) {
            if (!watched->isWidgetType()) {
                // The window's copy comes before the delivery to its focus widget.
                forget();
            } else {
                auto* widget = static_cast<QWidget*>(watched);
                // The address alone does not identify a press, since a new event can lie where the
                // old one was. The same press also has to arrive at an ancestor of its last
                // receiver.
                if (event == lastEvent_ && lastReceiver_ && widget->isAncestorOf(lastReceiver_)) {
                    lastReceiver_ = widget;  // the same press travelling up to a parent
                } else {
                    lastEvent_ = event;
                    lastReceiver_ = widget;
                    dispatch(widget, *static_cast<QKeyEvent*>(event));
                }
            }
        }
        // Letting the event pass means that a key that ran an action also reaches the widget.
        return false;
    }

  private:
    HotkeyDispatcher() = default;

    void forget() {
        lastEvent_ = nullptr;
        lastReceiver_ = nullptr;
    }

    // Matches are collected before any action runs, as an action may change the list being walked.
    // If one binding takes Ctrl+Z as a chord and another the plain z, only the first runs; without
    // the chord binding, the plain one runs even with Ctrl held.
    void dispatch(const QWidget* target, const QKeyEvent& event) {
        const QString key = keyValue(event);
        const Qt::KeyboardModifiers modifiers = event.modifiers();
        // A chord that some binding takes outranks the plain key (Ctrl+Z is not "z").
        std::vector<std::pair<HotkeyBinding*, HotkeyBinding::Match>> matched;
        bool chord = false;
        for (HotkeyBinding* binding : bindings_) {
            if (!binding->listensTo(target)) {
                continue;
            }
            if (const auto match = binding->match(key, modifiers);
                match != HotkeyBinding::Match::None) {
                matched.emplace_back(binding, match);
                chord = chord || match == HotkeyBinding::Match::Chord;
            }
        }
        // An action may delete the widget that had the focus, and this pointer then becomes null.
        QPointer<const QWidget> guardedTarget(target);
        for (const auto& [binding, match] : matched) {
            // An action may create or destroy bindings (switching panels does both).
            if (!guardedTarget) {
                return;
            }
            // The collected pointer may dangle by now, so it is looked up among the registered
            // bindings before it is used.
            const bool alive =
                std::find(bindings_.begin(), bindings_.end(), binding) != bindings_.end();
            // Asked a second time, because an earlier action may have disabled the binding or
            // hidden its owner.
            if (alive && (match == HotkeyBinding::Match::Chord || !chord) &&
                binding->listensTo(guardedTarget)) {
                binding->trigger();
            }
        }
    }

    std::vector<HotkeyBinding*> bindings_;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

// Controls in which keys have a use of their own, such as typing or moving a slider, and widgets
// marked through the property.
bool isFormControl(const QWidget* widget) {
    return widget->property(kInputControlProperty).toBool() ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

QList<HotkeyBinding::Chord> plainChords(const QStringList& keys) {
    QList<HotkeyBinding::Chord> chords;
    for (const QString& key : keys) {
        chords.push_back({key});
    }
    return chords;
}

// A command may have several shortcuts and each becomes a chord. One without any gives an empty
// list, and the binding then never matches.
QList<HotkeyBinding::Chord> commandChords(EditorCommand command) {
    QList<HotkeyBinding::Chord> chords;
    for (const Shortcut& shortcut : editorShortcuts) {
        if (shortcut.command == command) {
            chords.push_back(
                {QString::fromLatin1(shortcut.key.data(), qsizetype(shortcut.key.size())),
                 shortcut.ctrl, shortcut.shift});
        }
    }
    return chords;
}

}  // namespace

// The owner is also the QObject parent, so the binding is deleted together with it.
HotkeyBinding::HotkeyBinding(QWidget* owner, QList<Chord> chords, Action action)
    : QObject(owner), owner_(owner), chords_(std::move(chords)), action_(std::move(action)) {
    HotkeyDispatcher::instance().add(this);
}

HotkeyBinding::HotkeyBinding(QWidget* owner, QStringList hotkeys, Action action)
    : HotkeyBinding(owner, plainChords(hotkeys), std::move(action)) {}

HotkeyBinding::HotkeyBinding(QWidget* owner, EditorCommand command, Action action)
    : HotkeyBinding(owner, commandChords(command), std::move(action)) {}

HotkeyBinding::HotkeyBinding(QWidget* owner, PanelId panel, Action action)
    : HotkeyBinding(owner,
                    plainChords({QString::fromLatin1(panelKey(panel).data(),
                                                     qsizetype(panelKey(panel).size()))}),
                    std::move(action)) {}

HotkeyBinding::~HotkeyBinding() {
    HotkeyDispatcher::instance().remove(this);
}

// The owner has to be visible and in the same window as the target, so a key pressed in one window
// does not run the bindings of another.
bool HotkeyBinding::listensTo(const QWidget* target) const {
    return !disabled_ && owner_ && owner_->isVisible() && action_ &&
           target->window() == owner_->window() && !isHotkeyBlocking(target);
}

HotkeyBinding::Match HotkeyBinding::match(const QString& key,
                                          Qt::KeyboardModifiers modifiers) const {
    // Qt names the Command key Control on macOS, so this is Command there.
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    for (const Chord& chord : chords_) {
        // A plain key is compared exactly and the modifiers are ignored: "z" does not match "Z".
        if (!chord.ctrl && chord.key == key) {
            return Match::Plain;
        }
        // Case is ignored here because holding Shift can change the letter's case; the Shift state
        // is compared by itself. Ctrl+Shift+Z thus matches a chord of "z" with shift, but not one
        // without. Alt rules a chord out, as AltGr arrives as Ctrl+Alt on Windows.
        if (chord.ctrl && ctrl && !alt && chord.shift == shift &&
            chord.key.compare(key, Qt::CaseInsensitive) == 0) {
            return Match::Chord;
        }
    }
    return Match::None;
}

void HotkeyBinding::trigger() {
    // The action may end this binding's owner, and with it the binding.
    const Action action = action_;
    action();
}

bool HotkeyBinding::isHotkeyBlocking(const QWidget* target) {
    // A control's inner parts (a combo box's line edit) count as the control.
    for (const QWidget* widget = target; widget; widget = widget->parentWidget()) {
        if (isFormControl(widget)) {
            return true;
        }
        // The parent of a dialog is the widget it was opened over, which does not contain the
        // target, so the search ends at the window.
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

// Blocks hotkeys for the widget and for whatever has the focus inside it within the same window.
void HotkeyBinding::markAsInputControl(QWidget* widget) {
    widget->setProperty(kInputControlProperty, true);
}

}  // namespace ridgemere
