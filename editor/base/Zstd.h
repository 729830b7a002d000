#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace ridgemere {

// Packs bytes as one zstd frame that states its size. Throws std::runtime_error on failure.
std::vector<std::byte> zstdPack(std::span<const std::byte> raw, int level);

// Unpacks one frame into exactly out.size() bytes. A frame may leave its size unstated
// (streamed); one that states another size is refused unread. Throws std::invalid_argument
// saying what is wrong, to follow the name of what was unpacked: "is damaged",
// "is 12 bytes, not 24", "is not 24 bytes: <cause>".
void zstdUnpack(std::span<const std::byte> packed, std::span<std::byte> out);

}  // namespace ridgemere
