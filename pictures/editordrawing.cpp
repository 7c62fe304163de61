/*
 * Draws the editor's canvas and palette by looping over the single-cell functions, starting from a
 * blank image. RedrawCanvasCells instead updates an existing canvas in place.
 */
#include "pictures/editordrawing.h"

namespace pictureedit {

QImage DrawCanvas(const Bitmap &picture, const Bitmap &mask, QRgb beyond) {
    QImage canvas = NewCanvas();
    for (int cy = 0; cy < kCanvasCells; ++cy)
        for (int cx = 0; cx < kCanvasCells; ++cx)
            DrawCanvasCell(canvas, cx, cy, picture, mask, beyond);
    return canvas;
}

QImage DrawPalette(const std::array<QRgb, kPaletteCells> &colours) {
    QImage palette = NewPalette();
    // Stops at index 38; the last entry of colours is never read, because the marker takes that
    // cell.
    for (int i = 0; i < kTransparentCell; ++i)
        DrawPaletteCell(palette, i, colours[size_t(i)]);
    DrawTransparentPaletteCell(palette);
    return palette;
}

void RedrawCanvasCells(QImage &canvas, const QVector<QPoint> &cells, const Bitmap &picture,
                       const Bitmap &mask, QRgb beyond) {
    for (const QPoint &c : cells)
        if (c.x() >= 0 && c.x() < kCanvasCells && c.y() >= 0 && c.y() < kCanvasCells)
            DrawCanvasCell(canvas, c.x(), c.y(), picture, mask, beyond);
}

} // namespace pictureedit
