#pragma once

#include "platform/bitmap.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <vector>

// The picture editor's drawing tools as functions over the two pictures (picture 1 and its mask, picture
// 2), without any window: the pencil's painting rule, fill, lines, rectangles, mirrored strokes, flips,
// rotations, shifts and colour replacement. A cell is one pixel of the pictures. Every tool paints as the
// pencil does: the transparent marker makes a cell transparent (mask white, picture black), a colour
// makes it opaque (mask black, picture the colour of its table nearest to that colour). Pixels outside a
// picture's own size are never written.
namespace pictureedit {

// What a tool paints with: a colour, or the transparent marker.
struct Ink {
    bool transparent = false;
    QRgb colour = 0xff000000u;
};

// The middles a stroke is repeated across: the vertical middle (left and right mirror each other) and the
// horizontal middle (top and bottom).
struct Mirror {
    bool vertical = false;
    bool horizontal = false;
};

// Cells of an area chosen by a tool: one byte a cell, and the rectangle they lie in.
class CellSet {
public:
    CellSet() = default;
    explicit CellSet(QSize area);

    QSize area() const { return m_area; }
    bool contains(QPoint cell) const;
    // A cell outside the area is left out.
    void insert(QPoint cell);
    bool isEmpty() const { return m_count == 0; }
    qsizetype count() const { return m_count; }
    // The smallest rectangle holding every cell of the set; empty for an empty set.
    QRect bounds() const;

private:
    QSize m_area;
    std::vector<unsigned char> m_cells;
    qsizetype m_count = 0;
    int m_left = 0, m_top = 0, m_right = -1, m_bottom = -1;
};

// The area both pictures cover: as wide and as high as the larger of each.
QSize PicturesArea(const Bitmap &picture, const Bitmap &mask);

// The cell and its mirror images across the middles of a picture of this size, each once; the cell first.
QVector<QPoint> MirroredCells(QPoint cell, QSize picture, Mirror mirror);
// Each of the cells followed by its mirror images.
QVector<QPoint> MirroredCells(const QVector<QPoint> &cells, QSize picture, Mirror mirror);

// The cells of a line from one end to the other, both included, each a step to one of the 8 neighbours of
// the one before (Bresenham's).
QVector<QPoint> LineCells(QPoint from, QPoint to);
// The end that makes the line from `from` horizontal, vertical or diagonal (45 degrees), whichever lies
// nearest to the direction of `to`.
QPoint ConstrainLine(QPoint from, QPoint to);
// The outline of the rectangle with these opposite corners (both included), or all of it when filled.
QVector<QPoint> RectangleCells(QPoint corner, QPoint opposite, bool filled);
// The opposite corner that makes the rectangle a square on the side of `opposite`, its side the longer of
// the two.
QPoint ConstrainSquare(QPoint corner, QPoint opposite);

// The cells of the colour of `start`, as the canvas shows colours (transparent cells being one colour):
// its 4-connected region, or, everywhere, every cell of the area in that colour. Added to `cells`, whose
// area must be PicturesArea(); a start outside it adds nothing.
void AddFill(CellSet &cells, const Bitmap &picture, const Bitmap &mask, QPoint start, bool everywhere);
// Every cell that shows this ink: the transparent cells for the transparent marker, else the opaque cells
// of its colour.
CellSet CellsOfInk(const Bitmap &picture, const Bitmap &mask, Ink ink);

// Paints the cells as the pencil does.
void Paint(Bitmap &picture, Bitmap &mask, const QVector<QPoint> &cells, Ink ink);
void Paint(Bitmap &picture, Bitmap &mask, const CellSet &cells, Ink ink);
// Every cell that shows `from` painted with `to`.
void ReplaceColour(Bitmap &picture, Bitmap &mask, Ink from, Ink to);

// Both pictures turned over or moved as one: the mask first takes the picture's size (new mask pixels
// opaque), so that it follows the picture pixel for pixel. Colour tables stay; a rotation swaps the
// width and height, and the horizontal and vertical resolutions.
void FlipHorizontal(Bitmap &picture, Bitmap &mask);
void FlipVertical(Bitmap &picture, Bitmap &mask);
void RotateClockwise(Bitmap &picture, Bitmap &mask);
void RotateCounterclockwise(Bitmap &picture, Bitmap &mask);
// Moved by dx cells to the right and dy cells down; what leaves one side comes back on the other.
void ShiftWrapped(Bitmap &picture, Bitmap &mask, int dx, int dy);

} // namespace pictureedit
