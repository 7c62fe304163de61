#pragma once

#include "platform/bitmap.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>

#include <optional>

// What the picture editor computes and draws without any window: cells from mouse positions, the
// palette scan, the mask rules, the canvas, swatch and palette drawings, and the picture file names.
namespace pictureedit {

constexpr int kCanvasCells = 16;
constexpr int kCanvasPitch = 12;
constexpr int kCanvasSide = kCanvasCells * kCanvasPitch + 1; // 193: the last grid line included
constexpr int kPaletteColumns = 8;
constexpr int kPaletteRows = 5;
constexpr int kPalettePitch = 10;
constexpr int kPaletteWidth = kPaletteColumns * kPalettePitch;
constexpr int kPaletteHeight = kPaletteRows * kPalettePitch;
constexpr int kPaletteCells = kPaletteColumns * kPaletteRows;
// The bottom-right palette cell is the transparent marker; the others hold colours.
constexpr int kTransparentCell = kPaletteCells - 1;
constexpr int kSwatchWidth = 40;
constexpr int kSwatchHeight = 28;

constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kBlack = 0xff000000u;
// Outlines and grid lines.
constexpr QRgb kGray = 0xff808080u;
// Fill of transparent cells and of the transparent swatch.
constexpr QRgb kLightGrey = 0xffe0e0e0u;

// The canvas cell under a canvas position: each coordinate divided by 12, truncated toward zero, so a
// position up to 11 pixels left of or above the canvas still names column or row 0. None outside 0..15.
std::optional<QPoint> CanvasCellAt(QPoint pos);
// The palette cell index (row * 8 + column) under a palette position; none outside the 8 x 5 cells.
std::optional<int> PaletteCellAt(QPoint pos);

// The colours of the picture's pixels that the mask leaves opaque, in scan order (rows from the top,
// left to right), each colour once, at most 39 of them.
QVector<QRgb> ScanPalette(const Bitmap &picture, const Bitmap &mask);

// The mask rebuilt from the picture: exactly black pixels become transparent (white), the others
// opaque (black). Mask pixels outside the mask's own size are left alone.
void MaskFromBlack(const Bitmap &picture, Bitmap &mask);
// Every pixel of the picture whose mask pixel is white becomes black.
void BlackUnderTransparent(Bitmap &picture, const Bitmap &mask);

// The mask of a new size; pixels inside both sizes keep their values, new ones are opaque (black).
void FitMask(Bitmap &mask, int width, int height);

// The folder of a full file name: the text before its last "/", without it ("" when there is none;
// "/" for a file in the root folder, which has no shorter name).
QString FolderOfPath(const QString &name);
// The picture file name proposed for a snack file: its name without the last four characters (the
// ".pac") followed by number and ".bmp"; empty when the snack file name is four characters or shorter.
QString DefaultPictureName(const QString &snackFileName, int number);
// The image file name proposed for a snack file: its name without the last four characters followed by
// ".png"; empty when the snack file name is four characters or shorter.
QString DefaultImageName(const QString &snackFileName);

// A blank canvas (193 x 193, white).
QImage NewCanvas();
// Draws canvas cell (cx, cy) as the pictures say: transparent where the mask is white, filled with the
// picture's colour elsewhere, and filled with `beyond` where the picture has no pixel.
void DrawCanvasCell(QImage &canvas, int cx, int cy, const Bitmap &picture, const Bitmap &mask, QRgb beyond);

// A swatch (40 x 28): a rectangle over the whole of it filled with the colour, or the transparent
// marker (light grey, crossed from corner to corner).
QImage DrawSwatch(bool transparent, QRgb colour);

// A blank palette (80 x 50, white).
QImage NewPalette();
// Palette cell `index` filled with the colour; the transparent cell's marker with DrawTransparentPaletteCell.
void DrawPaletteCell(QImage &palette, int index, QRgb colour);
void DrawTransparentPaletteCell(QImage &palette);

} // namespace pictureedit
