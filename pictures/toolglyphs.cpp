/*
 * Draws icons in code, each on its own transparent pixmap that is then wrapped in a QIcon. The
 * larger tool glyphs share a canvas helper that leaves the painter open, so their functions must
 * end it themselves. The small button glyphs hand a drawing function to a helper that opens and
 * ends the painter around it. Mirrored and turned variants draw the same shapes after a change of
 * the painter's transform, which therefore has to come first.
 */
#include "pictures/toolglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {
// Shape coordinates below are plain numbers fitted to these sides: changing a side resizes the
// pixmap but does not scale the drawing.
constexpr int kGlyphSide = 22;
constexpr int kArrowSide = 12;
constexpr int kSmallGlyphSide = 16;

// The tools' glyphs, drawn along the diagonal from the bottom-left (the working end) to the top-right.
void GlyphCanvas(QPainter &painter, QPixmap &pixmap) {
    // The fill comes before begin(), since a pixmap must not be filled while a painter is active
    // on it.
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The origin moves to the centre, then the x axis turns to point up and right. A pencil tip at
    // (-11, 0) thus lands near (3.2, 18.8), at the bottom left.
    painter.translate(kGlyphSide / 2.0, kGlyphSide / 2.0);
    painter.rotate(-45);
}
} // namespace

QIcon PencilGlyph() {
    QPixmap pixmap(kGlyphSide, kGlyphSide);
    QPainter painter;
    GlyphCanvas(painter, pixmap);
    const QPen outline(QColor(64, 48, 16), 1);
    painter.setPen(outline);
    // Eraser, ferrule, body.
    painter.setBrush(QColor(240, 150, 160));
    painter.drawRect(QRectF(7.5, -2.5, 4, 5));
    painter.setBrush(QColor(170, 170, 170));
    painter.drawRect(QRectF(5.5, -2.5, 2, 5));
    painter.setBrush(QColor(250, 200, 40));
    painter.drawRect(QRectF(-5.5, -2.5, 11, 5));
    // The sharpened wood and its lead.
    QPainterPath wood;
    wood.moveTo(-5.5, -2.5);
    wood.lineTo(-11, 0);
    wood.lineTo(-5.5, 2.5);
    wood.closeSubpath();
    painter.setBrush(QColor(235, 200, 150));
    painter.drawPath(wood);
    QPainterPath lead;
    // At x = -8.8 the wood is 1 unit wide on either side of the axis, so the lead's edges lie
    // exactly on the wood's.
    lead.moveTo(-8.8, -1);
    lead.lineTo(-11, 0);
    lead.lineTo(-8.8, 1);
    lead.closeSubpath();
    painter.setBrush(QColor(40, 40, 40));
    painter.drawPath(lead);
    // Ended by hand because the icon takes the pixmap before the painter's destructor would run.
    painter.end();
    return QIcon(pixmap);
}

QIcon DropperGlyph() {
    QPixmap pixmap(kGlyphSide, kGlyphSide);
    QPainter painter;
    GlyphCanvas(painter, pixmap);
    painter.setPen(QPen(QColor(40, 40, 60), 1));
    // Rubber bulb, collar, glass tube, nozzle.
    painter.setBrush(QColor(200, 40, 50));
    painter.drawRoundedRect(QRectF(4.5, -3.5, 7, 7), 3, 3);
    painter.setBrush(QColor(90, 90, 100));
    painter.drawRect(QRectF(2.5, -2.5, 2, 5));
    painter.setBrush(QColor(190, 225, 250));
    painter.drawRect(QRectF(-6.5, -1.5, 9, 3));
    painter.setBrush(QColor(60, 110, 220));
    // Painted over the tube's lower 4 of 9 units as its liquid. The blue brush stays set for the
    // nozzle and the drop.
    painter.drawRect(QRectF(-6.5, -1.5, 4, 3));
    painter.drawRect(QRectF(-9.5, -0.5, 3, 1));
    // Back to plain pixmap coordinates, so that the drop hangs upright instead of leaning with the
    // dropper.
    painter.resetTransform();
    // A drop falling from the nozzle.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1.5, 17, 3, 4));
    painter.end();
    return QIcon(pixmap);
}

// A curved arrow for undo (pointing left) or, mirrored, redo.
QIcon ArrowGlyph(bool redo) {
    QPixmap pixmap(kArrowSide, kArrowSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (redo) {
        // Together these map x to 12 - x: the arrow's tip at 0.5 lands at 11.5.
        painter.translate(kArrowSide, 0);
        painter.scale(-1, 1);
    }
    painter.setPen(QPen(QColor(40, 40, 60), 1.6));
    QPainterPath arc;
    arc.moveTo(3, 4.5);
    arc.lineTo(7, 4.5);
    arc.cubicTo(12, 4.5, 12, 11, 7, 11);
    arc.lineTo(4, 11);
    // No brush is set yet, so the open path is only stroked; with one it would be filled as well.
    painter.drawPath(arc);
    QPainterPath head;
    head.moveTo(0.5, 4.5);
    head.lineTo(4.5, 1);
    head.lineTo(4.5, 8);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 60));
    painter.drawPath(head);
    painter.end();
    return QIcon(pixmap);
}

namespace {
// The glyphs of the small buttons under the canvas, 16 x 16.
const QColor kGlyphInk(40, 40, 60);
const QColor kGlyphBlue(60, 110, 220);
const QColor kGlyphRed(200, 40, 50);

// Calls draw once, before returning, with antialiasing on and the origin at the top left. Any pen,
// brush or transform set by draw ends with this painter.
QIcon SmallGlyph(const std::function<void(QPainter &)> &draw) {
    QPixmap pixmap(kSmallGlyphSide, kSmallGlyphSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}
} // namespace

QIcon BucketGlyph() {
    return SmallGlyph([](QPainter &p) {
        p.setPen(QPen(kGlyphInk, 1));
        p.setBrush(QColor(210, 210, 220));
        p.drawPolygon(QPolygonF({{4.5, 6.5}, {9.5, 1.5}, {15, 7}, {10, 12}}));
        p.setBrush(kGlyphBlue);
        // Shares the edge from (4.5, 6.5) to (10, 12) with the bucket above, so the two join
        // without a gap.
        p.drawPolygon(QPolygonF({{4.5, 6.5}, {10, 12}, {7, 12}, {2.5, 8.5}}));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1.5, 10, 3, 4.5));
    });
}

QIcon LineGlyph() {
    return SmallGlyph([](QPainter &p) {
        p.setPen(QPen(kGlyphInk, 2, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
    });
}

QIcon RectangleGlyph(bool filled) {
    return SmallGlyph([filled](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kGlyphInk, 2));
        p.setBrush(filled ? QBrush(kGlyphBlue) : QBrush(Qt::NoBrush));
        // The pen is centred on the edge, 1 pixel to each side, so the frame spans 2 to 14 across
        // and 3 to 13 down.
        p.drawRect(QRect(3, 4, 10, 8));
    });
}

// Two marks on either side of a dashed axis: strokes repeated in its mirror. Vertical axis, or
// (turned) horizontal.
QIcon MirrorGlyph(bool horizontalAxis) {
    return SmallGlyph([horizontalAxis](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        if (horizontalAxis) {
            // Maps (x, y) to (16 - y, x): the axis x = 8 becomes y = 8, and the left marks end up
            // on top.
            p.translate(kSmallGlyphSide, 0);
            p.rotate(90);
        }
        p.setPen(QPen(kGlyphBlue, 1, Qt::DashLine));
        p.drawLine(8, 0, 8, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyphInk);
        // The marks mirror about 8.5, the middle of the axis's pixel column: 2 to 6 on the left
        // answers 11 to 15 on the right.
        p.drawRect(2, 3, 4, 3);
        p.drawRect(11, 3, 4, 3);
        p.drawRect(4, 10, 2, 4);
        p.drawRect(11, 10, 2, 4);
    });
}

// A filled triangle and its outlined mirror image across a solid axis: the picture turned over.
QIcon FlipGlyph(bool vertically) {
    return SmallGlyph([vertically](QPainter &p) {
        if (vertically) {
            p.translate(kSmallGlyphSide, 0);
            p.rotate(90);
        }
        p.setPen(QPen(kGlyphInk, 1));
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        p.setBrush(kGlyphInk);
        // With antialiasing on, the mirror line is x = 8 itself: 6.5 pairs with 9.5 and 1.5 with
        // 14.5.
        p.drawPolygon(QPolygonF({{6.5, 3}, {6.5, 13}, {1.5, 13}}));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({{9.5, 3}, {9.5, 13}, {14.5, 13}}));
    });
}

// Three quarters of a circle with its arrow head: counterclockwise, or mirrored, clockwise.
QIcon RotateGlyph(bool clockwise) {
    return SmallGlyph([clockwise](QPainter &p) {
        if (clockwise) {
            p.translate(kSmallGlyphSide, 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(kGlyphInk, 1.6));
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at the top and runs 250 degrees, to 340, where the upward arrow head covers its
        // end.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyphInk);
        p.drawPolygon(QPolygonF({{10, 9}, {16, 9}, {13, 5}}));
    });
}

// A straight arrow pointing left, turned a quarter at a time for the other directions.
QIcon ShiftGlyph(int quarterTurns) {
    return SmallGlyph([quarterTurns](QPainter &p) {
        // Turns about the centre (8, 8) rather than the corner. One quarter takes the tip from
        // (1.5, 8) to (8, 1.5), pointing up; two point right, three down.
        p.translate(kSmallGlyphSide / 2.0, kSmallGlyphSide / 2.0);
        p.rotate(90.0 * quarterTurns);
        p.translate(-kSmallGlyphSide / 2.0, -kSmallGlyphSide / 2.0);
        p.setPen(QPen(kGlyphInk, 2));
        p.drawLine(QPointF(6, 8), QPointF(14, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyphInk);
        p.drawPolygon(QPolygonF({{1.5, 8}, {7, 3}, {7, 13}}));
    });
}

// A red cell becoming a blue one.
QIcon ReplaceGlyph() {
    return SmallGlyph([](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kGlyphInk, 1));
        p.setBrush(kGlyphRed);
        // The outline adds a pixel to the width: this cell covers pixels 1 to 7 and the blue one 9
        // to 15, the last in the pixmap.
        p.drawRect(1, 1, 6, 6);
        p.setBrush(kGlyphBlue);
        p.drawRect(9, 9, 6, 6);
        // Switched back on for the slanted arrow only; the cells above need crisp edges.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawLine(QPointF(5, 10), QPointF(8, 13));
        p.drawLine(QPointF(8, 13), QPointF(8, 10.5));
        p.drawLine(QPointF(8, 13), QPointF(5.5, 13));
    });
}
