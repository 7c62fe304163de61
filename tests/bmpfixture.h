#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

#include <functional>

// BMP file images built byte by byte, for pictures of every depth a snack file may carry.
namespace bmpfixture {
using IndexAt = std::function<int(int x, int y)>;
// Uncompressed, 1, 4 or 8 bits per pixel, with the given colour table.
QByteArray Indexed(int bits, int width, int height, const QVector<QRgb> &table, const IndexAt &index);
// 8 bits per pixel, run-length encoded (one run per row).
QByteArray Rle8(int width, int height, const QVector<QRgb> &table, const IndexAt &index);
// 24 bits per pixel.
QByteArray Rgb24(int width, int height, const std::function<QRgb(int x, int y)> &colour);
} // namespace bmpfixture
