#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ridgemere {

// The two forms a glTF file comes in, told apart by the first four bytes.
struct GltfContainer {
    bool binary = false;
    std::span<const std::uint8_t> json;  // UTF-8 JSON text (the whole file for the text form)
    bool hasBin = false;
    std::span<const std::uint8_t> bin;  // the container's BIN chunk
    // True when the file already has the only layout the parser accepts: header, JSON chunk,
    // then at most one BIN chunk padded to 4 bytes, nothing else.
    bool parserLayout = true;
};

// Splits a binary container into its chunks, skipping chunks of other types, or takes the bytes
// as JSON text. Throws ImportError for a container whose version is below 2, whose declared
// lengths disagree with the file, or that has no JSON chunk. The result refers into bytes.
GltfContainer splitContainer(std::span<const std::uint8_t> bytes);

// A binary container in the parser's layout: header, JSON chunk, BIN chunk padded with zeros
// (left out when bin is empty). Throws ImportError beyond 4 GiB.
std::vector<std::uint8_t> assembleContainer(std::string_view json,
                                            std::span<const std::uint8_t> bin);

}  // namespace ridgemere
