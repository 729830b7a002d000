/*
 * Compresses and decompresses whole buffers in memory with zstd. Unpacking needs the exact raw
 * size from the caller, through the length of out.
 */
#include "editor/base/Zstd.h"

#include <stdexcept>
#include <string>

#include <zstd.h>

namespace ridgemere {

std::vector<std::byte> zstdPack(std::span<const std::byte> raw, int level) {
    // The bound is the worst case for incompressible input, so the output fits; the excess is
    // given back once the real size is known.
    std::vector<std::byte> packed(ZSTD_compressBound(raw.size()));
    const std::size_t size =
        ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), level);
    if (ZSTD_isError(size)) {
        throw std::runtime_error(std::string("cannot compress: ") + ZSTD_getErrorName(size));
    }
    packed.resize(size);
    packed.shrink_to_fit();
    return packed;
}

void zstdUnpack(std::span<const std::byte> packed, std::span<std::byte> out) {
    const std::size_t expected = out.size();
    const unsigned long long stated = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR) {
        throw std::invalid_argument("is damaged");
    }
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != expected) {
        throw std::invalid_argument("is " + std::to_string(stated) + " bytes, not " +
                                    std::to_string(expected));
    }
    // A frame without a stated size is checked only here: too much data overruns the capacity and
    // gives a zstd error, too little returns a smaller size. On failure out may already be partly
    // overwritten.
    const std::size_t size = ZSTD_decompress(out.data(), expected, packed.data(), packed.size());
    if (ZSTD_isError(size) || size != expected) {
        throw std::invalid_argument("is not " + std::to_string(expected) + " bytes: " +
                                    (ZSTD_isError(size) ? ZSTD_getErrorName(size) : "cut short"));
    }
}

}  // namespace ridgemere
