#include "editor/input/KeyValue.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace ridgemere {
namespace {

struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    const char* value;
};

// Key presses as Qt reports them on the platforms we build for, with their W3C key values.
const Case kCases[] = {
    {Qt::Key_1, Qt::NoModifier, "1", "1"},
    {Qt::Key_1, Qt::KeypadModifier, "1", "1"},      // keypad, Num Lock on
    {Qt::Key_End, Qt::KeypadModifier, "", "End"},   // keypad 1, Num Lock off
    {Qt::Key_Exclam, Qt::ShiftModifier, "!", "!"},  // Shift+1 on a US layout
    {Qt::Key_1, Qt::ControlModifier, "1", "1"},     // Ctrl+1 where the text stays
    {Qt::Key_1, Qt::ControlModifier, "", "1"},      // Ctrl+1 where the text goes
    {Qt::Key_9, Qt::ControlModifier | Qt::KeypadModifier, "", "9"},
    {Qt::Key_E, Qt::NoModifier, "e", "e"},
    {Qt::Key_E, Qt::ShiftModifier, "E", "E"},
    {Qt::Key_E, Qt::NoModifier, "E", "E"},          // Caps Lock
    {Qt::Key_E, Qt::ControlModifier, "\x05", "e"},  // Ctrl gives a control character
    {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, "\x05", "E"},
    {Qt::Key_R, Qt::AltModifier, "r", "r"},
    {Qt::Key_Adiaeresis, Qt::NoModifier, "\xc3\xa4", "\xc3\xa4"},
    {Qt::Key_Adiaeresis, Qt::ControlModifier, "", "\xc3\xa4"},
    {Qt::Key_Space, Qt::NoModifier, " ", " "},
    {Qt::Key_Shift, Qt::ShiftModifier, "", "Shift"},
    {Qt::Key_Alt, Qt::AltModifier, "", "Alt"},
    {Qt::Key_AltGr, Qt::NoModifier, "", "AltGraph"},
    {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Escape"},
    {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
    {Qt::Key_Enter, Qt::KeypadModifier, "\r", "Enter"},
    {Qt::Key_Tab, Qt::NoModifier, "\t", "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "", "Tab"},
    {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
    {Qt::Key_Delete, Qt::NoModifier, "\x7f", "Delete"},
    {Qt::Key_Left, Qt::NoModifier, "", "ArrowLeft"},
    {Qt::Key_PageDown, Qt::NoModifier, "", "PageDown"},
    {Qt::Key_F5, Qt::NoModifier, "", "F5"},
    {Qt::Key_F12, Qt::ControlModifier, "", "F12"},
    {Qt::Key_Dead_Acute, Qt::NoModifier, "", "Dead"},
    {Qt::Key_unknown, Qt::NoModifier, "", "Unidentified"},
#ifndef Q_OS_MACOS
    {Qt::Key_Control, Qt::ControlModifier, "", "Control"},
    {Qt::Key_Meta, Qt::MetaModifier, "", "Meta"},
#endif
};

TEST(KeyValue, GivesTheW3CKeyValueOfAKeyPress) {
    for (const Case& c : kCases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(keyValue(event), QString::fromUtf8(c.value))
            << "key 0x" << std::hex << c.key << " modifiers 0x" << c.modifiers.toInt();
    }
}

}  // namespace
}  // namespace ridgemere
