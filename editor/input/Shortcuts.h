#pragma once

#include <array>
#include <string_view>

#include "editor/state/PanelId.h"

namespace ridgemere {

// What the editor's keys do, besides the panel keys below.
enum class EditorCommand {
    CycleChiselEffect,
    ToggleFlatShading,
    ToggleWireframe,
    ResetCamera,
    Undo,
    Redo,
    SaveProject,
    SaveProjectAs,
    OpenProject,
};

struct Shortcut {
    EditorCommand command;
    std::string_view key;  // W3C key value; for a chord with Ctrl, the key without Shift
    // A chord with Ctrl (Command on macOS) matches only with Ctrl held and Shift exactly as
    // given. A key without Ctrl ignores the modifiers (Ctrl+1 is "1"), except in a chord.
    bool ctrl = false;
    bool shift = false;
};

// Every key of the editor, in one place (with the panel keys) so that no two commands claim one
// key by accident.
inline constexpr std::array<Shortcut, 10> editorShortcuts{{
    {EditorCommand::CycleChiselEffect, "e"},
    {EditorCommand::ToggleFlatShading, "f"},
    {EditorCommand::ToggleWireframe, "w"},
    {EditorCommand::ResetCamera, "r"},
    {EditorCommand::Undo, "z", true},
    {EditorCommand::Redo, "z", true, true},
    {EditorCommand::Redo, "y", true},
    {EditorCommand::SaveProject, "s", true},
    {EditorCommand::SaveProjectAs, "s", true, true},
    {EditorCommand::OpenProject, "o", true},
}};

// Each panel's key, which its toolbar button's tooltip names. The key shows the panel only while
// the button is enabled.
struct PanelKey {
    PanelId panel;
    std::string_view key;  // W3C key value, without modifiers
};
inline constexpr std::array<PanelKey, 9> panelKeys{{
    {PanelId::Information, "1"},
    {PanelId::Geometry, "2"},
    {PanelId::Textures, "3"},
    {PanelId::Entities, "4"},
    {PanelId::Scene, "5"},
    {PanelId::SaveLoad, "6"},
    {PanelId::Browse, "7"},
    {PanelId::ImportExport, "8"},
    {PanelId::Settings, "9"},
}};

constexpr std::string_view panelKey(PanelId panel) {
    for (const PanelKey& entry : panelKeys) {
        if (entry.panel == panel) {
            return entry.key;
        }
    }
    return {};
}

// The first key of a command; empty when it has none.
constexpr std::string_view shortcutKey(EditorCommand command) {
    for (const Shortcut& shortcut : editorShortcuts) {
        if (shortcut.command == command) {
            return shortcut.key;
        }
    }
    return {};
}

}  // namespace ridgemere
