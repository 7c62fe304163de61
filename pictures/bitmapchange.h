#pragma once

#include "platform/bitmap.h"

#include <QImage>
#include <QRect>

// One step of a bitmap's editing history, holding no more than what changed: when the size, colour table
// and resolution stayed, the smallest rectangle around the changed pixels, with its pixels before and
// after; otherwise the bitmap before and after, whole.
class BitmapChange {
public:
    BitmapChange() = default;
    BitmapChange(const Bitmap &before, const Bitmap &after);

    bool isEmpty() const { return m_kind == Kind::None; }
    // Whether the step holds the whole bitmaps rather than a rectangle of them.
    bool isWhole() const { return m_kind == Kind::Whole; }
    // The rectangle of changed pixels (empty for a whole or empty step).
    QRect rect() const { return m_kind == Kind::Rectangle ? m_rect : QRect(); }
    // The bitmap before the change, from the bitmap as it is after it; and the other way round.
    Bitmap undone(const Bitmap &after) const;
    Bitmap redone(const Bitmap &before) const;
    // Bytes of pixels the step keeps for itself (whole bitmaps count whole, even while an editor shares
    // them).
    qsizetype cost() const;

private:
    enum class Kind { None, Rectangle, Whole };
    static Bitmap Put(const Bitmap &onto, const QRect &rect, const QImage &pixels);
    Kind m_kind = Kind::None;
    QRect m_rect;
    QImage m_before;
    QImage m_after;
};
