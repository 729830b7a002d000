#pragma once

#include <filesystem>

namespace ridgemere {

// "<data dir>/ridgemere/recovery.ridgemere", beside the settings (see defaultStoragePath): a
// project file of the unsaved terrain, written while there are unsaved changes and removed
// by a clean exit or a save. Its presence at start means the last run did not end cleanly.
// Throws StorageError when there is no data folder.
std::filesystem::path defaultRecoveryPath();

}  // namespace ridgemere
