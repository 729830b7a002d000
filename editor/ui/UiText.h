#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "editor/document/EditorStores.h"
#include "editor/state/Texts.h"

namespace ridgemere {

// The text under a dotted key in the current language's table.
inline QString uiText(const SettingsState& settings, std::string_view key) {
    return QString::fromStdString(text(textTable(settings.language), key));
}
inline QString uiText(const SettingsStore& settings, std::string_view key) {
    return uiText(settings.state(), key);
}

// "Chisel size: 32m": a table text, ": ", the number in its shortest form and the unit.
inline QString uiLabel(const SettingsStore& settings, std::string_view key, double value,
                       std::string_view unit = {}) {
    const std::string title = text(textTable(settings.state().language), key);
    return QString::fromStdString(composeLabel(title, value, unit));
}

}  // namespace ridgemere
