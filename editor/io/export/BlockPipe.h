#pragma once

#include <cstddef>

#include "editor/io/export/FileWriter.h"

namespace ridgemere {

// Runs `produce` on a thread of its own and hands its bytes to `sink` on the calling thread in
// blocks of `blockBytes`, at most `maxBlocks` of them waiting at a time: producing (encoding)
// and consuming (writing) overlap, in bounded memory, and the sink sees the bytes in order.
// An exception on either side stops both; it is rethrown here once the producer has ended.
void pipeInBlocks(const FileWriter::Producer& produce, const FileWriter::Sink& sink,
                  std::size_t blockBytes = std::size_t{1} << 20, std::size_t maxBlocks = 8);

}  // namespace ridgemere
