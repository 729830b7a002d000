#pragma once

#include <array>
#include <optional>

#include <QString>

#include "editor/io/heightmap/HeightCodes.h"

namespace ridgemere {

// The heightmap formats, in the order the file dialogs list them.
enum class HeightmapFormat { Png16, Raw16, Exr32 };
inline constexpr std::array<HeightmapFormat, 3> heightmapFormats{
    HeightmapFormat::Png16, HeightmapFormat::Raw16, HeightmapFormat::Exr32};

// The format a path's suffix names (".png", ".r16", ".raw", ".exr", any case), if any.
std::optional<HeightmapFormat> heightmapFormatOfSuffix(const QString& path);
// The path's own format when its suffix names one, otherwise the chosen filter's.
HeightmapFormat heightmapFormatFor(const QString& path, HeightmapFormat chosenFilter);
// The path for writing: as given when its suffix names a format, otherwise with the format's
// first suffix appended.
QString heightmapPathFor(const QString& path, HeightmapFormat format);

// What an export wrote: the range 16-bit codes 0 and 65535 stand for (EXR keeps metres).
struct HeightmapWritten {
    std::optional<HeightRange> range;
};

// Writes the grid as a file of the format, replacing the file only once every byte is written:
// a failed write leaves an earlier file as it was. Throws HeightmapError.
HeightmapWritten writeHeightmapFile(const QString& path, HeightmapFormat format,
                                    const HeightGrid& grid);

// Reads a heightmap file of the format; 16-bit samples without a range text are mapped onto
// 0 … heightWithoutRange metres. Throws HeightmapError.
HeightGrid readHeightmapFile(const QString& path, HeightmapFormat format,
                             double heightWithoutRange);

}  // namespace ridgemere
