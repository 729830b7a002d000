#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ridgemere {

// The two forms a glTF file comes in, told apart by the first four bytes.
struct GltfContainer {
    bool binary = false;
    std::span<const std::uint8_t> json;  // UTF-8 JSON text (the whole file for the text form)
    bool hasBin = false;
    std::uint64_t binLength = 0;  // length of the container's BIN chunk
    // The container laid out as header, JSON chunk, BIN chunk with a padded length, which is the
    // only layout the parser accepts; empty when the file already has it.
    std::vector<std::uint8_t> normalised;
};

// Splits a binary container into its chunks, skipping chunks of other types, or takes the bytes
// as JSON text. Throws ImportError for a container whose version is below 2, whose declared
// lengths disagree with the file, or that has no JSON chunk. The result refers into bytes.
GltfContainer splitContainer(std::span<const std::uint8_t> bytes);

}  // namespace ridgemere
