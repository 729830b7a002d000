#pragma once

#include <QString>

#include "editor/io/export/FileWriter.h"

namespace ridgemere {

// Replaces the file at `path` with what `produce` writes: a temporary file in the same folder
// is written, flushed to disk and renamed over the target, so a failure at any point leaves
// the previous file whole. Throws std::runtime_error whose text ends with "path: <path>".
void writeFileAtomically(const QString& path, const FileWriter::Producer& produce);

}  // namespace ridgemere
