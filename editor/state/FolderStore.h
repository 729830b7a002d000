#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/state/KeyValueStorage.h"
#include "editor/state/Store.h"

namespace ridgemere {

// The kinds of file the editor asks for, each with a folder of its own.
enum class FileKind { Project, GltfExport, GltfImport, Heightmap };

// The folder last used for each kind of file, as absolute UTF-8 paths; empty before the first.
struct FolderState {
    std::string project;
    std::string gltfExport;
    std::string gltfImport;
    std::string heightmap;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

// Where each file dialog opens: the folder of the file last chosen for that kind, per user,
// under "folders" (written when a folder changes). A stored path that is not absolute falls
// back to none.
class FolderStore : public Store<FolderState> {
  public:
    static constexpr std::string_view persistName = "folders";
    explicit FolderStore(KeyValueStorage* storage = nullptr);

    // The remembered folder of the kind while it still is a folder; empty otherwise.
    std::string folder(FileKind kind) const;
    // Remembers the folder holding `file`, an absolute path the user chose; a relative or empty
    // path changes nothing.
    void rememberFile(FileKind kind, std::string_view file);

  private:
    void persist(const FolderState& state) override;
    KeyValueStorage* storage_ = nullptr;
};

std::string recordText(const FolderState& state);

}  // namespace ridgemere
