/*
 * Reads and writes the binary glTF container. splitContainer walks the chunks by offset and
 * returns views into the caller's bytes, so those bytes must outlive the result; it also notes
 * whether the chunk order and padding already suit the parser. assembleContainer builds a fresh
 * buffer from JSON text and binary data for files that do not. Both go through little-endian
 * 32-bit helpers, so the result does not depend on the machine's byte order.
 */
#include "editor/io/import/GltfContainer.h"

#include <cstring>
#include <limits>
#include <string>

#include "editor/io/import/ImportError.h"

namespace ridgemere {

namespace {

constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;

// The caller must make sure that four bytes exist at this offset. The lowest byte comes first: 0C
// 01 00 00 reads as 268. Each byte is widened before its shift so that the top one cannot land in
// an int's sign bit.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

}  // namespace

GltfContainer splitContainer(std::span<const std::uint8_t> bytes) {
    GltfContainer c;
    // Anything without the magic, including input shorter than 4 bytes, is handed on whole as JSON
    // text, with binary left false.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
        c.json = bytes;
        return c;
    }
    c.binary = true;
    if (bytes.size() < 12) {
        throw ImportError("the binary glTF container is shorter than its 12-byte header");
    }
    const std::uint32_t version = readU32(bytes, 4);
    if (version < 2) {
        throw ImportError("the binary glTF container has version " + std::to_string(version) +
                          "; only version 2 can be read");
    }
    const std::uint64_t length = readU32(bytes, 8);
    // From here on length equals the real size, so checks against it also keep reads inside bytes.
    if (length != bytes.size()) {
        throw ImportError("the binary glTF container declares " + std::to_string(length) +
                          " bytes but the file has " + std::to_string(bytes.size()));
    }

    bool hasJson = false;
    int chunkIndex = 0;
    // at stays at or below length and grows by at least the 8 header bytes each round, so the loop
    // ends even on empty chunks.
    for (std::uint64_t at = 12; at < length; ++chunkIndex) {
        if (length - at < 8) {
            throw ImportError("chunk " + std::to_string(chunkIndex) +
                              " of the binary glTF container at byte " + std::to_string(at) +
                              " is cut off in its header");
        }
        const std::uint64_t chunkLength = readU32(bytes, at);
        const std::uint32_t type = readU32(bytes, at + 4);
        const std::uint64_t dataAt = at + 8;
        // Comparing with what is left, rather than adding to the offset, keeps the test free of
        // overflow; dataAt cannot exceed length after the header check.
        if (chunkLength > length - dataAt) {
            throw ImportError("chunk " + std::to_string(chunkIndex) +
                              " of the binary glTF container declares " +
                              std::to_string(chunkLength) + " bytes but only " +
                              std::to_string(length - dataAt) + " follow");
        }
        const auto data = bytes.subspan(dataAt, chunkLength);
        // The first chunk of each kind wins. A repeated or unknown chunk falls to the last branch,
        // which drops its data but marks the layout as unfit for the parser, as does a BIN chunk
        // placed before the JSON or one of 6 bytes.
        if (type == kChunkJson && !hasJson) {
            hasJson = true;
            c.json = data;
            c.parserLayout = c.parserLayout && chunkIndex == 0;
        } else if (type == kChunkBin && !c.hasBin) {
            c.hasBin = true;
            c.bin = data;
            c.parserLayout =
                c.parserLayout && chunkIndex == 1 && chunkLength >= 4 && chunkLength % 4 == 0;
        } else {
            c.parserLayout = false;
        }
        at = dataAt + chunkLength;
    }
    if (!hasJson) {
        throw ImportError("the binary glTF container has no JSON chunk");
    }
    if (c.json.empty()) {
        throw ImportError("the JSON chunk of the binary glTF container is empty");
    }
    return c;
}

std::vector<std::uint8_t> assembleContainer(std::string_view json,
                                            std::span<const std::uint8_t> bin) {
    // Rounds up to a multiple of 4: 5 becomes 8, and 0 stays 0, which leaves the chunk out. With
    // 20 bytes of JSON and 5 of data, total is 12 + 8 + 20 + 8 + 8 = 56.
    const std::uint64_t paddedBin = (bin.size() + 3) / 4 * 4;
    const std::uint64_t total = 12 + 8 + json.size() + (paddedBin > 0 ? 8 + paddedBin : 0);
    // Both chunk lengths are smaller than total, so this one check covers all the narrowing casts
    // below.
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw ImportError("the binary glTF container is larger than 4 GiB");
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    appendU32(out, 0x46546C67);  // "glTF"
    appendU32(out, 2);
    appendU32(out, static_cast<std::uint32_t>(total));
    appendU32(out, static_cast<std::uint32_t>(json.size()));
    appendU32(out, kChunkJson);
    out.insert(out.end(), json.begin(), json.end());
    if (paddedBin > 0) {
        appendU32(out, static_cast<std::uint32_t>(paddedBin));
        appendU32(out, kChunkBin);
        out.insert(out.end(), bin.begin(), bin.end());
        // The chunk declares its padded length, so the zeros added here are part of it.
        out.resize(total, 0);
    }
    return out;
}

}  // namespace ridgemere
