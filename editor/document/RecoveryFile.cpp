/*
 * Derives the recovery path by swapping the file name of defaultStoragePath().
 */
#include "editor/document/RecoveryFile.h"

#include "editor/state/KeyValueStorage.h"

namespace ridgemere {

std::filesystem::path defaultRecoveryPath() {
    return defaultStoragePath().parent_path() / "recovery.ridgemere";
}

}  // namespace ridgemere
