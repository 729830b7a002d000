#pragma once

#include <QString>

class QKeyEvent;

namespace ridgemere {

// The W3C UI Events key value of a key press: the text the key types ("1", "e", "E", "!"), or the
// name of a key that types nothing ("Control", "Shift", "Escape", "ArrowUp"). Ctrl does not
// change it, so Ctrl+1 gives "1"; keys that Qt cannot name give "Unidentified".
QString keyValue(const QKeyEvent& event);

}  // namespace ridgemere
