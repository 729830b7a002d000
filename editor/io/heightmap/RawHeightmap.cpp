/*
 * Converts height codes to headerless bytes and back, one block of up to 256 rows at a time, so
 * the byte buffer never has to hold a whole large heightmap. The reader has only the number of
 * bytes left in the device to go by: it derives the side from that and so accepts square grids
 * alone, while the writer takes its rows and columns from the codes. Both split or join samples by
 * shifting, which fixes the byte order whatever the machine's own is.
 */
#include "editor/io/heightmap/RawHeightmap.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <string>

namespace ridgemere {

namespace {

// Rows per read or write: large enough that the device's own cost vanishes.
constexpr int kRowsPerBlock = 256;

// The side n with 2 × n × n == bytes, or 0.
int rawSide(qint64 bytes) {
    if (bytes <= 0 || bytes % 2 != 0) {
        return 0;
    }
    const qint64 samples = bytes / 2;
    // The rounded root is a first guess in floating point; the two loops then correct it to the
    // exact integer root. For 18 bytes there are 9 samples and n is 3. For 20 bytes there are 10,
    // n is again 3, and 9 != 10 gives 0.
    auto n = static_cast<qint64>(std::llround(std::sqrt(static_cast<double>(samples))));
    while (n * n > samples) {
        --n;
    }
    while ((n + 1) * (n + 1) <= samples) {
        ++n;
    }
    return n * n == samples && n <= kMaxHeightmapSide ? static_cast<int>(n) : 0;
}

}  // namespace

void writeRawHeightmap(QIODevice& device, const HeightCodes& codes) {
    std::vector<char> block;
    const std::size_t rowBytes = static_cast<std::size_t>(codes.columns) * 2;
    for (int first = 0; first < codes.rows; first += kRowsPerBlock) {
        // The last block takes what remains: 600 rows go out as 256, 256 and 88.
        const int rows = std::min(kRowsPerBlock, codes.rows - first);
        block.resize(rowBytes * rows);
        const std::uint16_t* in = &codes.codes[static_cast<std::size_t>(first) * codes.columns];
        for (std::size_t k = 0; k < block.size() / 2; ++k) {
            block[2 * k] = static_cast<char>(in[k] & 0xff);
            block[2 * k + 1] = static_cast<char>(in[k] >> 8);
        }
        if (device.write(block.data(), static_cast<qint64>(block.size())) !=
            static_cast<qint64>(block.size())) {
            throw HeightmapError(
                HeightmapProblem::WriteFailed,
                "the RAW data could not be written: " + device.errorString().toStdString());
        }
    }
}

HeightCodes readRawHeightmap(QIODevice& device) {
    // Only the bytes after the current position count, so a device already partly read is measured
    // from there.
    const qint64 bytes = device.size() - device.pos();
    const int n = rawSide(bytes);
    if (n == 0) {
        throw HeightmapError(HeightmapProblem::RawSize,
                             "it holds " + std::to_string(bytes) +
                                 " bytes; a RAW heightmap holds 2 x n x n bytes for a side of n "
                                 "samples, at most " +
                                 std::to_string(kMaxHeightmapSide));
    }
    HeightCodes codes;
    codes.columns = n;
    codes.rows = n;
    codes.codes.resize(static_cast<std::size_t>(n) * n);
    std::vector<unsigned char> block;
    const std::size_t rowBytes = static_cast<std::size_t>(n) * 2;
    for (int first = 0; first < n; first += kRowsPerBlock) {
        const int rows = std::min(kRowsPerBlock, n - first);
        block.resize(rowBytes * rows);
        const qint64 got =
            device.read(reinterpret_cast<char*>(block.data()), static_cast<qint64>(block.size()));
        // A failed read returns -1, which the message counts as no bytes on top of the blocks
        // already complete.
        if (got != static_cast<qint64>(block.size())) {
            throw HeightmapError(HeightmapProblem::Damaged,
                                 "it ended after " +
                                     std::to_string(first * rowBytes + std::max<qint64>(got, 0)) +
                                     " of " + std::to_string(bytes) + " bytes");
        }
        std::uint16_t* out = &codes.codes[static_cast<std::size_t>(first) * n];
        for (std::size_t k = 0; k < block.size() / 2; ++k) {
            out[k] = static_cast<std::uint16_t>(block[2 * k] | (block[2 * k + 1] << 8));
        }
    }
    return codes;
}

}  // namespace ridgemere
