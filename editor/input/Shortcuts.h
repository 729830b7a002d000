#pragma once

#include <array>
#include <string_view>

namespace ridgemere {

// What the editor's keys do. Panel keys select the panel of the same property.
enum class EditorCommand {
    ShowInformationPanel,
    ShowGeometryPanel,
    ShowScenePanel,
    ShowImportExportPanel,
    ShowSettingsPanel,
    CycleChiselEffect,
    ToggleFlatShading,
    ToggleWireframe,
    ResetCamera,
    ShowSaveLoadPanel,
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

// Every key of the editor, in one place so that no two commands claim one key by accident.
inline constexpr std::array<Shortcut, 16> editorShortcuts{{
    {EditorCommand::ShowInformationPanel, "1"},
    {EditorCommand::ShowGeometryPanel, "2"},
    {EditorCommand::ShowScenePanel, "5"},
    {EditorCommand::ShowSaveLoadPanel, "6"},
    {EditorCommand::ShowImportExportPanel, "8"},
    {EditorCommand::ShowSettingsPanel, "9"},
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
