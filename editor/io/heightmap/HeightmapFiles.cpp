/*
 * Picks a heightmap's format from its path and passes the open file to that format's reader or
 * writer. PNG and raw go through 16-bit codes and a range, while EXR takes and gives the grid
 * itself. Format and path are to be settled beforehand, since reading and writing go by the format
 * argument and do not look at the suffix.
 */
#include "editor/io/heightmap/HeightmapFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "editor/io/heightmap/ExrHeightmap.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/RawHeightmap.h"

namespace ridgemere {

std::optional<HeightmapFormat> heightmapFormatOfSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        return HeightmapFormat::Png16;
    }
    if (suffix == QLatin1String("r16") || suffix == QLatin1String("raw")) {
        return HeightmapFormat::Raw16;
    }
    if (suffix == QLatin1String("exr")) {
        return HeightmapFormat::Exr32;
    }
    return std::nullopt;
}

HeightmapFormat heightmapFormatFor(const QString& path, HeightmapFormat chosenFilter) {
    return heightmapFormatOfSuffix(path).value_or(chosenFilter);
}

QString heightmapPathFor(const QString& path, HeightmapFormat format) {
    // A known suffix is kept even when it names another format than the one given. In "hills.v2"
    // the suffix names none, so for Raw16 the path becomes "hills.v2.r16".
    if (heightmapFormatOfSuffix(path)) {
        return path;
    }
    switch (format) {
        case HeightmapFormat::Png16:
            return path + QLatin1String(".png");
        case HeightmapFormat::Raw16:
            return path + QLatin1String(".r16");
        case HeightmapFormat::Exr32:
            return path + QLatin1String(".exr");
    }
    return path;
}

HeightmapWritten writeHeightmapFile(const QString& path, HeightmapFormat format,
                                    const HeightGrid& grid) {
    // Until commit the bytes go to a temporary file; an exception from a writer leaves before
    // that, and the destructor then discards them.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw HeightmapError(HeightmapProblem::WriteFailed,
                             "it cannot be created: " + file.errorString().toStdString());
    }
    HeightmapWritten written;
    if (format == HeightmapFormat::Exr32) {
        writeExrHeightmap(file, grid);
    } else {
        const EncodedHeights encoded = encodeHeights(grid);
        if (format == HeightmapFormat::Png16) {
            writePngHeightmap(file, encoded);
        } else {
            // The raw writer gets the codes without their range, so the caller learns it only from
            // the returned value.
            writeRawHeightmap(file, encoded.codes);
        }
        written.range = encoded.range;
    }
    if (!file.commit()) {
        throw HeightmapError(HeightmapProblem::WriteFailed,
                             "it could not be written: " + file.errorString().toStdString());
    }
    return written;
}

HeightGrid readHeightmapFile(const QString& path, HeightmapFormat format,
                             double heightWithoutRange) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HeightmapError(HeightmapProblem::Unreadable,
                             "it cannot be opened: " + file.errorString().toStdString());
    }
    const HeightRange withoutRange{0.0, heightWithoutRange};
    switch (format) {
        case HeightmapFormat::Png16:
            return readPngHeightmap(file, withoutRange);
        case HeightmapFormat::Raw16:
            // No range comes with raw codes: an export spanning −20 to 80 m reads back as 0 to 100
            // when heightWithoutRange is 100.
            return decodeHeights(readRawHeightmap(file), withoutRange);
        case HeightmapFormat::Exr32:
            return readExrHeightmap(file);
    }
    throw HeightmapError(HeightmapProblem::WrongFormat, "its format is unknown");
}

}  // namespace ridgemere
