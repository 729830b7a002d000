/*
 * Turns a Qt key press into a W3C key value by asking three sources in turn: a table of keys with
 * fixed names, the text of the event, and the character behind the key code. The first source with
 * an answer wins. The table has to come first because Escape, Enter, Tab and Backspace may carry
 * control characters as their text. Nothing is kept between calls.
 */
#include "editor/input/KeyValue.h"

#include <QKeyEvent>

namespace ridgemere {

namespace {

// An empty result means the key has no fixed name, which tells keyValue to go on to the text. A
// case added here therefore hides whatever text the key would type.
QString namedKey(int key) {
    switch (key) {
#ifdef Q_OS_MACOS
        // Qt swaps Command and Control on macOS; the W3C names follow the physical keys.
        case Qt::Key_Control:
            return QStringLiteral("Meta");
        case Qt::Key_Meta:
            return QStringLiteral("Control");
#else
        case Qt::Key_Control:
            return QStringLiteral("Control");
        case Qt::Key_Meta:
            return QStringLiteral("Meta");
#endif
        case Qt::Key_Shift:
            return QStringLiteral("Shift");
        case Qt::Key_Alt:
            return QStringLiteral("Alt");
        case Qt::Key_AltGr:
            return QStringLiteral("AltGraph");
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return QStringLiteral("Meta");
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return QStringLiteral("Hyper");
        case Qt::Key_CapsLock:
            return QStringLiteral("CapsLock");
        case Qt::Key_NumLock:
            return QStringLiteral("NumLock");
        case Qt::Key_ScrollLock:
            return QStringLiteral("ScrollLock");
        case Qt::Key_Escape:
            return QStringLiteral("Escape");
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("Enter");
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Key_Backtab. Both give Tab, so a caller that needs the direction
        // has to look at Shift in the modifiers.
        case Qt::Key_Backtab:
            return QStringLiteral("Tab");
        case Qt::Key_Backspace:
            return QStringLiteral("Backspace");
        case Qt::Key_Delete:
            return QStringLiteral("Delete");
        case Qt::Key_Insert:
            return QStringLiteral("Insert");
        case Qt::Key_Home:
            return QStringLiteral("Home");
        case Qt::Key_End:
            return QStringLiteral("End");
        case Qt::Key_PageUp:
            return QStringLiteral("PageUp");
        case Qt::Key_PageDown:
            return QStringLiteral("PageDown");
        case Qt::Key_Left:
            return QStringLiteral("ArrowLeft");
        case Qt::Key_Right:
            return QStringLiteral("ArrowRight");
        case Qt::Key_Up:
            return QStringLiteral("ArrowUp");
        case Qt::Key_Down:
            return QStringLiteral("ArrowDown");
        case Qt::Key_Menu:
            return QStringLiteral("ContextMenu");
        case Qt::Key_Pause:
            return QStringLiteral("Pause");
        case Qt::Key_Print:
            return QStringLiteral("PrintScreen");
        case Qt::Key_Clear:
            return QStringLiteral("Clear");
        case Qt::Key_Help:
            return QStringLiteral("Help");
        case Qt::Key_Cancel:
            return QStringLiteral("Cancel");
        case Qt::Key_Dead_Grave:
        case Qt::Key_Dead_Acute:
        case Qt::Key_Dead_Circumflex:
        case Qt::Key_Dead_Tilde:
        case Qt::Key_Dead_Macron:
        case Qt::Key_Dead_Breve:
        case Qt::Key_Dead_Abovedot:
        case Qt::Key_Dead_Diaeresis:
        case Qt::Key_Dead_Abovering:
        case Qt::Key_Dead_Doubleacute:
        case Qt::Key_Dead_Caron:
        case Qt::Key_Dead_Cedilla:
        case Qt::Key_Dead_Ogonek:
            return QStringLiteral("Dead");
        default:
            break;
    }
    // The F keys have consecutive codes in Qt, so the distance from F1 gives the number: Key_F5 is
    // 4 above Key_F1 and becomes F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    return {};
}

bool isPrintable(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    // One control character rejects the whole text. A space is a separator and not a control
    // character, so the space bar passes.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString keyValue(const QKeyEvent& event) {
    const int key = event.key();
    if (QString name = namedKey(key); !name.isEmpty()) {
        return name;
    }
    // With Ctrl held the platform may report a control character or no text at all; the key
    // code still tells which character the key types.
    if (const QString text = event.text(); isPrintable(text)) {
        return text;
    }
    // Within this Latin-1 range Qt's key codes equal the Unicode code points, so the cast is
    // exact. Ctrl+E can arrive with the text U+0005, which is rejected above; the code 0x45 then
    // gives e, or E with Shift. Caps Lock is not consulted, and for digits the case change does
    // nothing.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis) {
        const QChar c(key);
        // Qt reports letters by their capital; Shift decides the case the key would type.
        const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
        return QString(shift ? c.toUpper() : c.toLower());
    }
    return QStringLiteral("Unidentified");
}

}  // namespace ridgemere
