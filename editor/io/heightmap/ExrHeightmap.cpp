/*
 * Moves a grid of heights to and from OpenEXR through a Qt device. Two small adapters let the
 * library read, write and seek on the device and turn device failures into HeightmapError. Writing
 * picks a compression from the data and stores a single float channel. Reading checks completeness
 * and size, decides which channels make the height, fills the grid and lastly scans it for NaN and
 * infinity. Both entry points set the library's process-wide limits before they touch it, and
 * convert the library's exceptions so that callers deal with one error type.
 */
#include "editor/io/heightmap/ExrHeightmap.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace ridgemere {

namespace {

// ZIP shrinks ground that keeps one height (flat land, plateaus, a floor) to almost nothing,
// but where neighbours differ, as on sculpted hills, it saves under a tenth of a float file
// and takes seconds on the largest terrain. So it is used only when at least this share of
// samples repeats its left neighbour, counted over a spread of rows; otherwise the samples
// are written as they are.
constexpr double kRepeatedShareForZip = 0.5;
// A target, not an exact count, because the step is rounded down: 1000 rows give step 15 and 67
// rows looked at, and below 128 rows the step is 1, so every row counts.
constexpr int kRowsCountedForCompression = 64;

// Rows handed to the library at a time when reading colour; bounds the scratch memory.
constexpr int kRowsPerStrip = 64;

// Estimates how well ZIP would do by counting samples equal to their left neighbour. A row of 5,
// 5, 5, 7 has 2 repeats in 3 comparisons, about 0.67, which selects ZIP. A grid one column wide
// offers no comparisons, so `counted` stays 0 and the data is written uncompressed. Either choice
// is lossless, so it affects only file size and time.
Imf::Compression compressionFor(const HeightGrid& grid) {
    std::size_t repeated = 0;
    std::size_t counted = 0;
    const int step = std::max(1, grid.rows / kRowsCountedForCompression);
    for (int row = 0; row < grid.rows; row += step) {
        const float* samples = &grid.heights[static_cast<std::size_t>(row) * grid.columns];
        for (int column = 1; column < grid.columns; ++column) {
            repeated += samples[column] == samples[column - 1] ? 1 : 0;
        }
        counted += static_cast<std::size_t>(grid.columns - 1);
    }
    return counted > 0 && double(repeated) >= kRepeatedShareForZip * double(counted)
               ? Imf::ZIP_COMPRESSION
               : Imf::NO_COMPRESSION;
}

// These settings are global to the library, so they hold for other OpenEXR use in the process too.
// `call_once` keeps concurrent first calls from setting them at the same time.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::staticInitialize();
        // The library's own header check refuses larger images before it allocates for them.
        Imf::Header::setMaxImageSize(kMaxHeightmapSide, kMaxHeightmapSide);
        Imf::Header::setMaxTileSize(kMaxHeightmapSide, kMaxHeightmapSide);
        Imf::setGlobalThreadCount(2);
    });
}

class DeviceOutput : public Imf::OStream {
  public:
    explicit DeviceOutput(QIODevice& device) : Imf::OStream("heightmap"), device_(device) {}
    void write(const char c[], int n) override {
        // A short write counts as a failure as well as the -1 that Qt returns on error, since the
        // library has no way to resume a partial write.
        if (device_.write(c, n) != n) {
            throw HeightmapError(
                HeightmapProblem::WriteFailed,
                "the OpenEXR data could not be written: " + device_.errorString().toStdString());
        }
    }
    uint64_t tellp() override { return static_cast<uint64_t>(device_.pos()); }
    void seekp(uint64_t pos) override {
        if (!device_.seek(static_cast<qint64>(pos))) {
            throw HeightmapError(HeightmapProblem::WriteFailed,
                                 "the OpenEXR data could not be written: seeking failed");
        }
    }

  private:
    QIODevice& device_;
};

class DeviceInput : public Imf::IStream {
  public:
    explicit DeviceInput(QIODevice& device) : Imf::IStream("heightmap"), device_(device) {}
    bool read(char c[], int n) override {
        // The library asks for exactly the bytes it needs, so getting fewer means that the data
        // ended early.
        if (device_.read(c, n) != n) {
            throw HeightmapError(HeightmapProblem::Damaged, "it is truncated");
        }
        // The stream contract wants false once the last byte has been read; that is not an error,
        // unlike a short read.
        return !device_.atEnd();
    }
    uint64_t tellg() override { return static_cast<uint64_t>(device_.pos()); }
    void seekg(uint64_t pos) override {
        // Offsets come from the file itself and may be garbage. Comparing while still unsigned
        // keeps a huge value from turning negative in the cast to qint64.
        if (pos > static_cast<uint64_t>(device_.size()) ||
            !device_.seek(static_cast<qint64>(pos))) {
            throw HeightmapError(HeightmapProblem::Damaged,
                                 "it is truncated or damaged: it points past its end");
        }
    }

  private:
    QIODevice& device_;
};

// Which channels make the height, with their weights.
struct HeightChannels {
    std::vector<std::string> names;
    std::vector<double> weights;
};

// Decides by channel name, in a fixed order: more than one unknown name is refused even if "Y" is
// present, then "Y" wins, then the full "R", "G", "B" set, then a sole channel other than "A". So
// "Y" with "Z" reads "Y", "R" with "A" reads "R", and "R" with "G" alone is refused.
HeightChannels heightChannels(const Imf::ChannelList& channels) {
    std::vector<std::string> all;
    std::vector<std::string> unknown;
    for (auto c = channels.begin(); c != channels.end(); ++c) {
        const std::string name = c.name();
        // The grid needs one sample per pixel, which a subsampled channel does not have. This
        // applies to every channel, including those that would not be chosen.
        if (c.channel().xSampling != 1 || c.channel().ySampling != 1) {
            throw HeightmapError(HeightmapProblem::UnknownChannels,
                                 "its channel \"" + name + "\" is subsampled");
        }
        all.push_back(name);
        if (name != "Y" && name != "R" && name != "G" && name != "B" && name != "A") {
            unknown.push_back(name);
        }
    }
    auto has = [&](const char* name) {
        return std::find(all.begin(), all.end(), name) != all.end();
    };
    if (unknown.size() > 1) {
        std::string list;
        for (const auto& name : unknown) {
            list += (list.empty() ? "\"" : ", \"") + name + "\"";
        }
        throw HeightmapError(HeightmapProblem::UnknownChannels,
                             "it has " + std::to_string(unknown.size()) +
                                 " channels of unknown meaning (" + list +
                                 "); a heightmap has one height channel, \"Y\" or one other");
    }
    if (has("Y")) {
        return {{"Y"}, {1.0}};
    }
    if (has("R") && has("G") && has("B")) {
        // The weights add up to 1, so a grey image with 100 in all three channels gives a height
        // of 100.
        return {{"R", "G", "B"}, {0.2126, 0.7152, 0.0722}};
    }
    // Alpha must go before the count below, or a file with one height channel plus alpha would be
    // refused. A file with only alpha ends up with no channels and is refused too.
    std::erase(all, "A");
    if (all.size() != 1) {
        throw HeightmapError(
            HeightmapProblem::UnknownChannels,
            "it has no height channel (\"Y\", \"R\", \"G\" and \"B\", or one other)");
    }
    return {{all.front()}, {1.0}};
}

// Expects `grid.heights` to be sized for the window already. A single channel is decoded straight
// into the grid, with the library converting half and unsigned int to float; several channels go
// through scratch strips and are summed there. For three channels and 4096 columns the strips take
// 3 MiB, whatever the number of rows.
void readChannels(Imf::InputFile& file, const Imath::Box2i& window, const HeightChannels& chosen,
                  HeightGrid& grid) {
    if (chosen.names.size() == 1) {
        Imf::FrameBuffer frame;
        frame.insert(chosen.names.front(),
                     Imf::Slice::Make(Imf::FLOAT, grid.heights.data(), window));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        return;
    }
    const std::size_t stripSamples = static_cast<std::size_t>(grid.columns) * kRowsPerStrip;
    std::vector<std::vector<float>> strips(chosen.names.size(), std::vector<float>(stripSamples));
    for (int first = 0; first < grid.rows; first += kRowsPerStrip) {
        // The last strip may be shorter: 150 rows are read as 64, 64 and 22.
        const int rows = std::min(kRowsPerStrip, grid.rows - first);
        const Imath::Box2i stripWindow({window.min.x, window.min.y + first},
                                       {window.max.x, window.min.y + first + rows - 1});
        Imf::FrameBuffer frame;
        for (std::size_t k = 0; k < chosen.names.size(); ++k) {
            // `Slice::Make` offsets the base pointer so that the window's first pixel lands on
            // element 0. With a window per strip, the same scratch memory is refilled from its
            // start each time.
            frame.insert(chosen.names[k],
                         Imf::Slice::Make(Imf::FLOAT, strips[k].data(), stripWindow));
        }
        file.setFrameBuffer(frame);
        file.readPixels(stripWindow.min.y, stripWindow.max.y);
        float* out = &grid.heights[static_cast<std::size_t>(first) * grid.columns];
        for (std::size_t s = 0; s < static_cast<std::size_t>(rows) * grid.columns; ++s) {
            double sum = 0.0;
            for (std::size_t k = 0; k < strips.size(); ++k) {
                sum += chosen.weights[k] * strips[k][s];
            }
            out[s] = static_cast<float>(sum);
        }
    }
}

HeightGrid readFile(QIODevice& device) {
    DeviceInput input(device);
    Imf::InputFile file(input);
    // A file whose writing was cut short can still open with a valid header, so this is asked
    // before any pixels are read.
    if (!file.isComplete()) {
        throw HeightmapError(HeightmapProblem::Damaged,
                             "it is truncated: some of its pixel data is missing");
    }
    const Imf::Header& header = file.header();
    const Imath::Box2i window = header.dataWindow();
    // Window bounds are inclusive and may be negative: -5 to 4 is 10 columns. The 64-bit
    // arithmetic keeps extreme bounds from overflowing an int.
    const std::int64_t columns = std::int64_t(window.max.x) - window.min.x + 1;
    const std::int64_t rows = std::int64_t(window.max.y) - window.min.y + 1;
    if (columns < 1 || rows < 1 || columns > kMaxHeightmapSide || rows > kMaxHeightmapSide) {
        throw HeightmapError(HeightmapProblem::TooLarge,
                             "it is " + std::to_string(columns) + " x " + std::to_string(rows) +
                                 " samples; 1 to " + std::to_string(kMaxHeightmapSide) +
                                 " a side are allowed");
    }
    const HeightChannels chosen = heightChannels(header.channels());
    HeightGrid grid;
    grid.columns = static_cast<int>(columns);
    grid.rows = static_cast<int>(rows);
    // The slices point into this array, so it must have its final size before reading starts.
    grid.heights.resize(grid.sampleCount());
    readChannels(file, window, chosen, grid);
    return grid;
}

}  // namespace

void writeExrHeightmap(QIODevice& device, const HeightGrid& grid) {
    initialiseLibrary();
    try {
        Imf::Header header(grid.columns, grid.rows);
        header.compression() = compressionFor(grid);
        header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
        // Declared before the file so that it is destroyed after it: the file's destructor still
        // goes back through this stream to fill in the line offset table.
        DeviceOutput output(device);
        Imf::OutputFile file(output, header);
        Imf::FrameBuffer frame;
        frame.insert("Y", Imf::Slice::Make(Imf::FLOAT, grid.heights.data(), header.dataWindow()));
        file.setFrameBuffer(frame);
        file.writePixels(grid.rows);
    } catch (const HeightmapError&) {
        throw;
    } catch (const std::exception& e) {
        throw HeightmapError(HeightmapProblem::WriteFailed,
                             std::string("the OpenEXR image could not be written: ") + e.what());
    }
}

HeightGrid readExrHeightmap(QIODevice& device) {
    initialiseLibrary();
    HeightGrid grid;
    try {
        grid = readFile(device);
    } catch (const HeightmapError&) {
        // Passed on as it is, so that a kind chosen deeper down, such as Damaged or TooLarge, is
        // not replaced by WrongFormat.
        throw;
    } catch (const std::exception& e) {
        throw HeightmapError(HeightmapProblem::WrongFormat,
                             std::string("it is not a readable OpenEXR image (") + e.what() + ")");
    }
    const auto bad = std::find_if(grid.heights.begin(), grid.heights.end(),
                                  [](float h) { return !std::isfinite(h); });
    if (bad != grid.heights.end()) {
        // Samples lie row by row, so the index splits by the column count: with 4 columns, index
        // 10 is column 2, row 2, both counted from 0.
        const auto at = static_cast<std::size_t>(bad - grid.heights.begin());
        throw HeightmapError(HeightmapProblem::NotFinite,
                             "its sample at column " + std::to_string(at % grid.columns) +
                                 ", row " + std::to_string(at / grid.columns) + " is " +
                                 (std::isnan(*bad) ? "not a number" : "infinite"));
    }
    return grid;
}

}  // namespace ridgemere
