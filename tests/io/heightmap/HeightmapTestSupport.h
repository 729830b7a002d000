#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>
#include <functional>

#include "editor/io/heightmap/HeightGrid.h"

namespace ridgemere::test {

// A grid of columns × rows samples with the height f(column, row).
inline HeightGrid gridOf(int columns, int rows, const std::function<float(int, int)>& f) {
    HeightGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            grid.heights.push_back(f(i, j));
        }
    }
    return grid;
}

// Hills with thousandth heights, as a sculpted terrain has them; never flat along a row.
inline HeightGrid hills(int columns, int rows) {
    return gridOf(columns, rows, [](int i, int j) {
        const double h = 40.0 * std::sin(i * 0.37) * std::cos(j * 0.23) - 7.5 + 0.01 * i;
        return static_cast<float>(std::round(h * 1000.0) / 1000.0);
    });
}

// Runs a writer into memory and gives the bytes.
template <class Write>
QByteArray bytesOf(Write&& write) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return buffer.data();
}

// The image as a file of the given format ("png", "jpg"), in memory.
inline QByteArray imageFileOf(const QImage& image, const char* format) {
    return bytesOf([&](QIODevice& device) { image.save(&device, format); });
}

// Runs a reader over the bytes.
template <class Read>
auto readBytes(QByteArray bytes, Read&& read) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

}  // namespace ridgemere::test
