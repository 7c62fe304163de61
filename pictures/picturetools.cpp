/*
 * Draws on two indexed images, a picture and its mask, as if they were one canvas. Shape and fill
 * functions work out which cells a tool touches, and CellColours lets them read both images as one
 * number per cell. Paint then hands those cells to a Painter, which writes one fixed index into
 * each image. Flips, rotations and shifts use neither class: they copy raw indices through
 * RemapBoth, so no colour is looked up or matched again.
 */
#include "pictures/picturetools.h"

#include "pictures/pictureedit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace pictureedit {

namespace {

// The colour a cell shows as one number: -1 for a transparent cell, else the picture's colour (kNoColor
// beyond the picture). Table lookups are made once for each of the 256 indices.
class CellColours {
public:
    // Holds references to the images but a snapshot of the tables, so the bitmaps must outlive
    // this object and stay unchanged while it is read.
    CellColours(const Bitmap &picture, const Bitmap &mask)
        : m_picture(picture.image()), m_mask(mask.image()) {
        const QVector<QRgb> pictureTable = picture.colorTable();
        const QVector<QRgb> maskTable = mask.colorTable();
        for (int i = 0; i < 256; ++i) {
            // As Bitmap::pixel() reads them: an index past the end of the table is black.
            m_colour[i] = i < pictureTable.size() ? (pictureTable.at(i) | kBlack) : kBlack;
            // A mask index past the end of its table counts as opaque.
            m_white[i] = i < maskTable.size() && (maskTable.at(i) | kBlack) == kWhite;
        }
    }

    // The mask is asked first, so a white mask cell hides whatever the picture holds there. Beyond
    // the mask's edge a cell is opaque: with a mask 10 wide and a picture 20 wide, x = 15 gives
    // the picture's colour. Only the upper bounds are tested, so x and y must not be negative. The
    // signed 64-bit result keeps -1 apart from every 32-bit colour.
    qint64 at(int x, int y) const {
        if (x < m_mask.width() && y < m_mask.height() && m_white[m_mask.constScanLine(y)[x]])
            return -1;
        if (x < m_picture.width() && y < m_picture.height())
            return m_colour[m_picture.constScanLine(y)[x]];
        return kNoColor;
    }

private:
    const QImage &m_picture;
    const QImage &m_mask;
    QRgb m_colour[256];
    bool m_white[256];
};

// Uses the same numbering as CellColours::at(), so the two compare directly. The match is exact,
// not to the nearest table entry.
qint64 InkColour(Ink ink) {
    return ink.transparent ? -1 : qint64(ink.colour | kBlack);
}

// Writes the pencil's two indices into the pictures' rows. The images are taken out of the bitmaps while
// they are written, so that an image nothing else shares is changed in place; one that is shared is
// copied (detached) only once a pixel really changes.
class Painter {
public:
    // Both indices are looked up in the initialiser list because the body then empties the
    // bitmaps, tables included. Until the destructor runs, the caller's two bitmaps are null and
    // must not be read.
    Painter(Bitmap &picture, Bitmap &mask, Ink ink)
        : m_picture(picture), m_mask(mask), m_pictureImage(picture.image()), m_maskImage(mask.image()),
          m_pictureIndex(picture.nearestIndex(ink.transparent ? kBlack : ink.colour)),
          m_maskIndex(mask.nearestIndex(ink.transparent ? kWhite : kBlack)) {
        m_picture = Bitmap();
        m_mask = Bitmap();
    }
    // Hands the images back, so painted cells show up in the caller's bitmaps only once the
    // painter goes out of scope.
    ~Painter() {
        m_picture = Bitmap(m_pictureImage);
        m_mask = Bitmap(m_maskImage);
    }
    // A copy would write its own images back over the same two bitmaps.
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    void paint(int x, int y) {
        Write(m_pictureImage, m_pictureIndex, x, y);
        Write(m_maskImage, m_maskIndex, x, y);
    }

private:
    static void Write(QImage &image, int index, int x, int y) {
        // Each image is checked against its own size, so a cell inside the mask but beyond the
        // picture changes the mask alone.
        if (index < 0 || x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        // constScanLine() never detaches, whereas scanLine() copies a shared image even if the
        // byte written is the same.
        if (image.constScanLine(y)[x] == index)
            return;
        image.scanLine(y)[x] = uchar(index);
    }

    Bitmap &m_picture;
    Bitmap &m_mask;
    QImage m_pictureImage;
    QImage m_maskImage;
    const int m_pictureIndex;
    const int m_maskIndex;
};

// An image of the new size over the same colour table, each pixel taken from the source pixel that
// `from` names; resolutions swapped when asked.
QImage Remapped(const QImage &source, QSize size, bool swapResolution,
                const std::function<QPoint(int x, int y)> &from) {
    QImage result(size, QImage::Format_Indexed8);
    // Qt returns a null image for an empty size or a failed allocation; the source then comes back
    // unturned.
    if (result.isNull())
        return source;
    result.setColorTable(source.colorTable());
    result.setDotsPerMeterX(swapResolution ? source.dotsPerMeterY() : source.dotsPerMeterX());
    result.setDotsPerMeterY(swapResolution ? source.dotsPerMeterX() : source.dotsPerMeterY());
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = result.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const QPoint p = from(x, y);
            // The point is not checked, so `from` must stay inside the source for every target
            // cell.
            row[x] = source.constScanLine(p.y())[p.x()];
        }
    }
    return result;
}

// Both pictures remapped alike, the mask first fitted to the picture.
void RemapBoth(Bitmap &picture, Bitmap &mask, bool turn, const std::function<QPoint(int, int, QSize)> &from) {
    // The mappings run backwards: given a target cell, `from` names the source cell to copy.
    if (picture.isNull())
        return;
    FitMask(mask, picture.width(), picture.height());
    // Taken before the picture is replaced, since the mask's pass needs the size from before the
    // turn as well.
    const QSize source(picture.width(), picture.height());
    const QSize size = turn ? source.transposed() : source;
    const auto map = [&](int x, int y) { return from(x, y, source); };
    picture = Bitmap(Remapped(picture.image(), size, turn, map));
    if (!mask.isNull())
        mask = Bitmap(Remapped(mask.image(), size, turn, map));
}

// Zero counts as positive, so a drag with no movement along one axis still gets a direction there.
int Sign(int v) {
    return v < 0 ? -1 : 1;
}

// The % operator keeps the sign of v, hence the second step: for size 10, -1 gives -1, then 9,
// while 12 gives 2. The size must not be 0.
int Wrapped(int v, int size) {
    return ((v % size) + size) % size;
}

} // namespace

// Negative sides become 0 before the multiplication, which would otherwise turn them into huge
// counts.
CellSet::CellSet(QSize area)
    : m_area(area.expandedTo(QSize(0, 0))), m_cells(size_t(m_area.width()) * size_t(m_area.height()), 0) {}

bool CellSet::contains(QPoint cell) const {
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_area.width() || cell.y() >= m_area.height())
        return false;
    // Rows lie one after another: in an area 10 wide, cell (3, 2) is byte 23.
    return m_cells[size_t(cell.y()) * size_t(m_area.width()) + size_t(cell.x())] != 0;
}

void CellSet::insert(QPoint cell) {
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_area.width() || cell.y() >= m_area.height())
        return;
    unsigned char &chosen = m_cells[size_t(cell.y()) * size_t(m_area.width()) + size_t(cell.x())];
    // Keeps m_count a count of distinct cells.
    if (chosen)
        return;
    chosen = 1;
    // The first cell sets all four edges; merging it with the initial zeros would pin the left and
    // top edges to 0.
    if (m_count++ == 0) {
        m_left = m_right = cell.x();
        m_top = m_bottom = cell.y();
        return;
    }
    m_left = std::min(m_left, cell.x());
    m_right = std::max(m_right, cell.x());
    m_top = std::min(m_top, cell.y());
    m_bottom = std::max(m_bottom, cell.y());
}

QRect CellSet::bounds() const {
    return m_count == 0 ? QRect() : QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
}

QSize PicturesArea(const Bitmap &picture, const Bitmap &mask) {
    return QSize(std::max(picture.width(), mask.width()), std::max(picture.height(), mask.height()));
}

// Width 4 mirrors x = 1 to 2, while width 5 mirrors x = 2 onto itself, which `add` drops. Cells
// outside the picture give mirror images outside it too; painting skips them.
QVector<QPoint> MirroredCells(QPoint cell, QSize picture, Mirror mirror) {
    QVector<QPoint> cells{cell};
    const auto add = [&cells](QPoint p) {
        if (!cells.contains(p))
            cells.append(p);
    };
    const int mirroredX = picture.width() - 1 - cell.x();
    const int mirroredY = picture.height() - 1 - cell.y();
    if (mirror.vertical)
        add(QPoint(mirroredX, cell.y()));
    if (mirror.horizontal)
        add(QPoint(cell.x(), mirroredY));
    if (mirror.vertical && mirror.horizontal)
        add(QPoint(mirroredX, mirroredY));
    return cells;
}

// Duplicates are removed per cell only, so a stroke crossing a middle may list a cell twice.
// Painting it again writes the same index.
QVector<QPoint> MirroredCells(const QVector<QPoint> &cells, QSize picture, Mirror mirror) {
    QVector<QPoint> all;
    for (const QPoint &cell : cells)
        all += MirroredCells(cell, picture, mirror);
    return all;
}

QVector<QPoint> LineCells(QPoint from, QPoint to) {
    QVector<QPoint> cells;
    const int dx = std::abs(to.x() - from.x());
    // Kept negative so that one running error can serve both axes.
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint p = from;
    cells.reserve(std::max(dx, -dy) + 1);
    for (;;) {
        cells.append(p);
        if (p == to)
            break;
        // Both tests use this one value, so a single pass may step along both axes. From (0, 0) to
        // (3, 1) the error starts at 2 and the cells are (0, 0), (1, 0), (2, 1), (3, 1).
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.rx() += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.ry() += sy;
        }
    }
    return cells;
}

QPoint ConstrainLine(QPoint from, QPoint to) {
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    // tan(22.5 degrees) is about 0.4142: below it the line lies flat, above its inverse it stands.
    if (ay * 1000 <= ax * 414)
        return QPoint(to.x(), from.y());
    if (ax * 1000 <= ay * 414)
        return QPoint(from.x(), to.y());
    // The diagonal takes the rounded mean of both distances: an offset of (10, 6) becomes (8, 8).
    const int length = (ax + ay + 1) / 2;
    return from + QPoint(Sign(dx) * length, Sign(dy) * length);
}

QVector<QPoint> RectangleCells(QPoint corner, QPoint opposite, bool filled) {
    // Sorting the corners lets a drag run in any direction.
    const QRect box(QPoint(std::min(corner.x(), opposite.x()), std::min(corner.y(), opposite.y())),
                    QPoint(std::max(corner.x(), opposite.x()), std::max(corner.y(), opposite.y())));
    QVector<QPoint> cells;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const bool edgeRow = y == box.top() || y == box.bottom();
        for (int x = box.left(); x <= box.right(); ++x)
            if (filled || edgeRow || x == box.left() || x == box.right())
                cells.append(QPoint(x, y));
    }
    return cells;
}

// From (5, 5) to (5, 9) the side is 4 and the result (9, 9), as Sign treats the zero as rightward.
QPoint ConstrainSquare(QPoint corner, QPoint opposite) {
    const int dx = opposite.x() - corner.x();
    const int dy = opposite.y() - corner.y();
    const int side = std::max(std::abs(dx), std::abs(dy));
    return corner + QPoint(Sign(dx) * side, Sign(dy) * side);
}

void AddFill(CellSet &cells, const Bitmap &picture, const Bitmap &mask, QPoint start, bool everywhere) {
    const int width = cells.area().width();
    const int height = cells.area().height();
    if (start.x() < 0 || start.y() < 0 || start.x() >= width || start.y() >= height)
        return;
    const CellColours colours(picture, mask);
    const qint64 target = colours.at(start.x(), start.y());
    if (everywhere) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (colours.at(x, y) == target)
                    cells.insert(QPoint(x, y));
        return;
    }
    // Span by span: each popped cell grows into the run of its row, and the rows above and below get
    // one cell pushed for each run of the colour that touches it.
    const auto joins = [&](int x, int y) {
        // The set doubles as the visited marks, so cells chosen by an earlier fill act as walls,
        // and a region fill started on one adds nothing.
        return !cells.contains(QPoint(x, y)) && colours.at(x, y) == target;
    };
    std::vector<QPoint> pending{start};
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        // Another span may have taken this cell since it was pushed.
        if (!joins(p.x(), p.y()))
            continue;
        int left = p.x();
        while (left > 0 && joins(left - 1, p.y()))
            --left;
        int right = p.x();
        while (right + 1 < width && joins(right + 1, p.y()))
            ++right;
        for (int x = left; x <= right; ++x)
            cells.insert(QPoint(x, p.y()));
        for (const int y : {p.y() - 1, p.y() + 1}) {
            if (y < 0 || y >= height)
                continue;
            // Over a run from 1 to 6, matches at 2, 3 and 5 push only 2 and 5; the span grown from
            // 2 picks up 3.
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool join = joins(x, y);
                if (join && !inRun)
                    pending.push_back(QPoint(x, y));
                inRun = join;
            }
        }
    }
}

CellSet CellsOfInk(const Bitmap &picture, const Bitmap &mask, Ink ink) {
    CellSet cells(PicturesArea(picture, mask));
    const CellColours colours(picture, mask);
    const qint64 wanted = InkColour(ink);
    for (int y = 0; y < cells.area().height(); ++y)
        for (int x = 0; x < cells.area().width(); ++x)
            if (colours.at(x, y) == wanted)
                cells.insert(QPoint(x, y));
    return cells;
}

void Paint(Bitmap &picture, Bitmap &mask, const QVector<QPoint> &cells, Ink ink) {
    Painter painter(picture, mask, ink);
    for (const QPoint &cell : cells)
        painter.paint(cell.x(), cell.y());
}

void Paint(Bitmap &picture, Bitmap &mask, const CellSet &cells, Ink ink) {
    // Leaves before a painter takes the images out for nothing.
    if (cells.isEmpty())
        return;
    Painter painter(picture, mask, ink);
    const QRect box = cells.bounds();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (cells.contains(QPoint(x, y)))
                painter.paint(x, y);
}

// The set is complete before painting starts, so freshly painted cells cannot be matched again.
void ReplaceColour(Bitmap &picture, Bitmap &mask, Ink from, Ink to) {
    Paint(picture, mask, CellsOfInk(picture, mask, from), to);
}

void FlipHorizontal(Bitmap &picture, Bitmap &mask) {
    RemapBoth(picture, mask, false, [](int x, int y, QSize s) { return QPoint(s.width() - 1 - x, y); });
}

void FlipVertical(Bitmap &picture, Bitmap &mask) {
    RemapBoth(picture, mask, false, [](int x, int y, QSize s) { return QPoint(x, s.height() - 1 - y); });
}

// A 3 by 2 picture becomes 2 by 3, and its new cell (0, 0) reads the old (0, 1).
void RotateClockwise(Bitmap &picture, Bitmap &mask) {
    // The new top row is the old left column, read from the bottom up.
    RemapBoth(picture, mask, true, [](int x, int y, QSize s) { return QPoint(y, s.height() - 1 - x); });
}

void RotateCounterclockwise(Bitmap &picture, Bitmap &mask) {
    // The new top row is the old right column, read from the top down.
    RemapBoth(picture, mask, true, [](int x, int y, QSize s) { return QPoint(s.width() - 1 - y, x); });
}

// The shift is subtracted because the mapping looks up sources: with dx = 1 and width 4, column 0
// reads column 3.
void ShiftWrapped(Bitmap &picture, Bitmap &mask, int dx, int dy) {
    RemapBoth(picture, mask, false, [dx, dy](int x, int y, QSize s) {
        return QPoint(Wrapped(x - dx, s.width()), Wrapped(y - dy, s.height()));
    });
}

} // namespace pictureedit
