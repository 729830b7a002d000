#pragma once

#include <cstddef>

#include "editor/io/export/FileWriter.h"

namespace ridgemere {

// Runs `produce` on a thread of its own and hands its bytes to `sink` on the calling thread in
// blocks of `blockBytes`, at most `maxBlocks` of them waiting at a time: producing (encoding)
// and consuming (writing) overlap, in bounded memory, and the sink sees the bytes in order.
// An exception on either side stops both; it is rethrown here once the producer has ended.
// Small blocks are written while still in the cache: the kernel's copy of a megabyte block
// cost several times that of the same bytes in 64 KiB ones.
void pipeInBlocks(const FileWriter::Producer& produce, const FileWriter::Sink& sink,
                  std::size_t blockBytes = std::size_t{1} << 16, std::size_t maxBlocks = 32);

}  // namespace ridgemere
