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
};

struct Shortcut {
    EditorCommand command;
    std::string_view key;  // W3C key value
};

// Every key of the editor, in one place so that no two commands claim one key by accident.
inline constexpr std::array<Shortcut, 9> editorShortcuts{{
    {EditorCommand::ShowInformationPanel, "1"},
    {EditorCommand::ShowGeometryPanel, "2"},
    {EditorCommand::ShowScenePanel, "5"},
    {EditorCommand::ShowImportExportPanel, "8"},
    {EditorCommand::ShowSettingsPanel, "9"},
    {EditorCommand::CycleChiselEffect, "e"},
    {EditorCommand::ToggleFlatShading, "f"},
    {EditorCommand::ToggleWireframe, "w"},
    {EditorCommand::ResetCamera, "r"},
}};

// The key of a command; empty when it has none.
constexpr std::string_view shortcutKey(EditorCommand command) {
    for (const Shortcut& shortcut : editorShortcuts) {
        if (shortcut.command == command) {
            return shortcut.key;
        }
    }
    return {};
}

}  // namespace ridgemere
