#pragma once

#include "pictures/pictureedit.h"
#include "platform/bitmap.h"

#include <QImage>
#include <QRgb>

#include <array>

// The picture editor's canvas and palette drawn whole, from what the editor holds; the window shows the
// images as they are. The cells are drawn by the cell functions of pictureedit.h.
namespace pictureedit {

// The canvas: 16 x 16 cells of the pictures' top-left pixels; cells beyond a smaller picture show
// `beyond`.
QImage DrawCanvas(const Bitmap &picture, const Bitmap &mask, QRgb beyond);
// The palette: the colours in their cells, the bottom-right cell the transparent marker.
QImage DrawPalette(const std::array<QRgb, kPaletteCells> &colours);
// Canvas cells drawn again onto a canvas already drawn.
void RedrawCanvasCells(QImage &canvas, const QVector<QPoint> &cells, const Bitmap &picture,
                       const Bitmap &mask, QRgb beyond);

} // namespace pictureedit
