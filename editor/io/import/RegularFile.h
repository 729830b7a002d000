#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "editor/io/import/ImportError.h"

namespace ridgemere {

// A file that could not be opened or read at all (as against one that was read and refused).
class UnreadableFile : public ImportError {
  public:
    using ImportError::ImportError;
};

struct RegularFileRead {
    std::uint64_t maxBytes = 0;
    bool followLink = true;  // false: a link in the last place of the path is refused
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(double)> progress;  // fraction read
};

// Reads a whole regular file. The file is opened first, without blocking, and everything is
// checked through the open handle, so that a FIFO, a device or a folder put in its place after
// any earlier check can neither hang nor fool the read. Throws UnreadableFile when it cannot be
// opened or read or is not a regular file, ImportError when it is larger than maxBytes, and
// ImportCancelled once cancel is raised.
std::vector<std::uint8_t> readRegularFile(const std::filesystem::path& path,
                                          const RegularFileRead& how);

}  // namespace ridgemere
