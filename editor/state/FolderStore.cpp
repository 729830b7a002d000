/*
 * Keeps one folder per file kind in memory and in a stored record. Construction loads the record
 * through a field table that rejects paths that are not absolute. Later, rememberFile() puts a
 * chosen file's parent folder into the state through set(), which ends in persist(), and folder()
 * hands it back after checking the disk.
 */
#include "editor/state/FolderStore.h"

#include <filesystem>
#include <system_error>

#include "editor/state/StoredRecord.h"

namespace ridgemere {
namespace {

std::filesystem::path pathOf(std::string_view utf8) {
    // Going through char8_t makes the path read the bytes as UTF-8; plain char text would be taken
    // in the platform's narrow encoding, which on Windows may differ.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// None yet, or an absolute folder.
bool usableFolder(std::string_view value) {
    return value.empty() || pathOf(value).is_absolute();
}

const stored::Field<FolderState> folderFields[] = {
    {"project", &FolderState::project, std::nullopt, usableFolder},
    {"gltfExport", &FolderState::gltfExport, std::nullopt, usableFolder},
    {"gltfImport", &FolderState::gltfImport, std::nullopt, usableFolder},
    {"heightmap", &FolderState::heightmap, std::nullopt, usableFolder},
};

std::string FolderState::*memberOf(FileKind kind) {
    switch (kind) {
        case FileKind::Project:
            return &FolderState::project;
        case FileKind::GltfExport:
            return &FolderState::gltfExport;
        case FileKind::GltfImport:
            return &FolderState::gltfImport;
        case FileKind::Heightmap:
            break;
    }
    return &FolderState::heightmap;
}

}  // namespace

std::string recordText(const FolderState& state) {
    return stored::recordTextOf<FolderState>(state, folderFields);
}

FolderStore::FolderStore(KeyValueStorage* storage) : storage_(storage) {
    // Takes storage_ by reference and nulls it when the record cannot be read, so later changes do
    // not overwrite that record.
    if (auto state = stored::hydrate<FolderState>(storage_, persistName, folderFields)) {
        replaceState(std::move(*state));
    }
}

void FolderStore::persist(const FolderState& state) {
    stored::writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

std::string FolderStore::folder(FileKind kind) const {
    const std::string& folder = state().*memberOf(kind);
    std::error_code error;
    // With the error code, a missing or unreachable folder gives false instead of throwing.
    if (folder.empty() || !std::filesystem::is_directory(pathOf(folder), error)) {
        return {};
    }
    return folder;
}

void FolderStore::rememberFile(FileKind kind, std::string_view file) {
    const std::filesystem::path path = pathOf(file);
    if (file.empty() || !path.is_absolute()) {
        return;
    }
    const std::u8string parent = path.parent_path().u8string();
    std::string folder(parent.begin(), parent.end());
    // set() would notify and write even for an equal value, so a second file from the same folder
    // stops here.
    if (state().*memberOf(kind) == folder) {
        return;
    }
    set([&](FolderState& s) { s.*memberOf(kind) = std::move(folder); });
}

}  // namespace ridgemere
