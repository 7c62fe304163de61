/*
 * Records the difference between two bitmaps and replays it in either direction. The constructor
 * picks one of three kinds, and undone, redone and cost work from the images it stored. A
 * rectangle step holds only cut-out pixels, so it must be given the bitmap from the matching side
 * of the change; a whole step ignores its argument.
 */
#include "pictures/bitmapchange.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameFrame(const QImage &a, const QImage &b) {
    return a.size() == b.size() && a.format() == b.format() && a.colorTable() == b.colorTable() &&
           a.dotsPerMeterX() == b.dotsPerMeterX() && a.dotsPerMeterY() == b.dotsPerMeterY();
}

// The smallest rectangle holding every pixel that differs between two images of the same frame; empty
// when none does. Rows are compared whole first: most of a picture is untouched by one step.
QRect ChangedRectangle(const QImage &a, const QImage &b) {
    const int width = a.width();
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *rowA = a.constScanLine(y);
        const uchar *rowB = b.constScanLine(y);
        // One byte is one pixel here, since the constructor admits only Indexed8 images. Comparing
        // width bytes leaves out the padding at the end of a scan line.
        if (std::memcmp(rowA, rowB, size_t(width)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = 0;
        // Neither this loop nor the one below needs a bound: memcmp has just found a differing
        // byte in the row.
        while (rowA[first] == rowB[first])
            ++first;
        int last = width - 1;
        while (rowA[last] == rowB[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // Both corners are inclusive: changes at (3, 2) and (7, 5) give a rectangle 5 wide and 4 high.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

BitmapChange::BitmapChange(const Bitmap &before, const Bitmap &after) {
    const QImage &a = before.image();
    const QImage &b = after.image();
    // Bitmaps that still share their pixels have not changed.
    if (a.isNull() && b.isNull())
        return;
    if (!a.isNull() && !b.isNull() && a.constBits() == b.constBits() && SameFrame(a, b))
        return;
    if (a.isNull() || b.isNull() || a.format() != QImage::Format_Indexed8 ||
        b.format() != QImage::Format_Indexed8 || !SameFrame(a, b)) {
        m_kind = Kind::Whole;
        m_before = a;
        m_after = b;
        return;
    }
    m_rect = ChangedRectangle(a, b);
    // The kind is still None here, so equal pixels in separate buffers make an empty step.
    if (m_rect.isEmpty())
        return;
    m_kind = Kind::Rectangle;
    m_before = a.copy(m_rect);
    m_after = b.copy(m_rect);
}

Bitmap BitmapChange::Put(const Bitmap &onto, const QRect &rect, const QImage &pixels) {
    QImage image = onto.image();
    // A rectangle that does not fit returns the bitmap unchanged, which keeps the row copies below
    // inside both buffers.
    if (image.isNull() || !image.rect().contains(rect) || pixels.size() != rect.size())
        return onto;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(image.scanLine(rect.y() + y) + rect.x(), pixels.constScanLine(y), size_t(rect.width()));
    return Bitmap(image);
}

Bitmap BitmapChange::undone(const Bitmap &after) const {
    switch (m_kind) {
    case Kind::None:
        return after;
    case Kind::Whole:
        return Bitmap(m_before);
    case Kind::Rectangle:
        return Put(after, m_rect, m_before);
    }
    return after;
}

Bitmap BitmapChange::redone(const Bitmap &before) const {
    switch (m_kind) {
    case Kind::None:
        return before;
    case Kind::Whole:
        return Bitmap(m_after);
    case Kind::Rectangle:
        return Put(before, m_rect, m_after);
    }
    return before;
}

qsizetype BitmapChange::cost() const {
    return m_before.sizeInBytes() + m_after.sizeInBytes();
}
