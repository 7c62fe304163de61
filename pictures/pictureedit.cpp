#include "pictures/pictureedit.h"

#include <QPainter>

#include <algorithm>

namespace pictureedit {

namespace {

// A rectangle from the top-left corner to the bottom-right one, right and bottom edges excluded: a
// one-pixel gray outline on its border, the fill inside.
void DrawBox(QPainter &painter, const QRect &box, QRgb fill) {
    painter.fillRect(box, QColor::fromRgb(kGray));
    painter.fillRect(box.adjusted(1, 1, -1, -1), QColor::fromRgb(fill));
}

// A gray line, both end points drawn.
void DrawLine(QPainter &painter, QPoint from, QPoint to) {
    painter.setPen(QPen(QColor::fromRgb(kGray), 0));
    painter.drawLine(from, to);
}

} // namespace

std::optional<QPoint> CanvasCellAt(QPoint pos) {
    // Integer division truncates toward zero: -11 / 12 is 0.
    const int cx = pos.x() / kCanvasPitch;
    const int cy = pos.y() / kCanvasPitch;
    if (cx < 0 || cx >= kCanvasCells || cy < 0 || cy >= kCanvasCells)
        return std::nullopt;
    return QPoint(cx, cy);
}

std::optional<int> PaletteCellAt(QPoint pos) {
    const int column = pos.x() / kPalettePitch;
    const int row = pos.y() / kPalettePitch;
    if (column < 0 || column >= kPaletteColumns || row < 0 || row >= kPaletteRows)
        return std::nullopt;
    return row * kPaletteColumns + column;
}

QVector<QRgb> ScanPalette(const Bitmap &picture, const Bitmap &mask) {
    QVector<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (mask.pixel(x, y) == kWhite)
                continue;
            const QRgb colour = picture.pixel(x, y);
            if (!colours.contains(colour)) {
                colours.append(colour);
                // The next free cell would be the transparent one.
                if (colours.size() == kTransparentCell)
                    return colours;
            }
        }
    }
    return colours;
}

// Both rules look up their table indices once and write them straight into the rows: a picture of
// millions of pixels then costs one comparison a pixel instead of a search of the colour table.
void MaskFromBlack(const Bitmap &picture, Bitmap &mask) {
    const int white = mask.nearestIndex(kWhite);
    const int black = mask.nearestIndex(kBlack);
    if (white < 0 || black < 0)
        return;
    QImage image = mask.image();
    const int width = std::min(picture.width(), mask.width());
    const int height = std::min(picture.height(), mask.height());
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar(picture.pixel(x, y) == kBlack ? white : black);
    }
    mask = Bitmap(image);
}

void BlackUnderTransparent(Bitmap &picture, const Bitmap &mask) {
    const int black = picture.nearestIndex(kBlack);
    if (black < 0)
        return;
    QImage image = picture.image();
    const int width = std::min(picture.width(), mask.width());
    const int height = std::min(picture.height(), mask.height());
    for (int y = 0; y < height; ++y) {
        uchar *row = nullptr;
        for (int x = 0; x < width; ++x) {
            if (mask.pixel(x, y) != kWhite)
                continue;
            if (!row)
                row = image.scanLine(y); // the copy detaches at the first pixel it changes
            row[x] = uchar(black);
        }
    }
    picture = Bitmap(image);
}

void FitMask(Bitmap &mask, int width, int height) {
    if (mask.width() != width || mask.height() != height)
        mask.resize(width, height);
}

QString FolderOfPath(const QString &name) {
    const qsizetype separator = name.lastIndexOf(QLatin1Char('/'));
    if (separator < 0)
        return QString();
    if (separator == 0)
        return QStringLiteral("/");
    return name.left(separator);
}

QString DefaultPictureName(const QString &snackFileName, int number) {
    if (snackFileName.size() <= 4)
        return QString();
    return snackFileName.left(snackFileName.size() - 4) + QString::number(number) + QStringLiteral(".bmp");
}

QString DefaultImageName(const QString &snackFileName) {
    if (snackFileName.size() <= 4)
        return QString();
    return snackFileName.left(snackFileName.size() - 4) + QStringLiteral(".png");
}

QImage NewCanvas() {
    QImage canvas(kCanvasSide, kCanvasSide, QImage::Format_RGB32);
    canvas.fill(kWhite);
    return canvas;
}

void DrawCanvasCell(QImage &canvas, int cx, int cy, const Bitmap &picture, const Bitmap &mask, QRgb beyond) {
    const QPoint corner(cx * kCanvasPitch, cy * kCanvasPitch);
    // Neighbouring cells share their outlines: each cell is one pixel wider than the pitch.
    const QRect box(corner, QSize(kCanvasPitch + 1, kCanvasPitch + 1));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRgb colour = picture.pixel(cx, cy);
    if (mask.pixel(cx, cy) == kWhite) {
        DrawBox(painter, box, kLightGrey);
        DrawLine(painter, corner, corner + QPoint(kCanvasPitch, kCanvasPitch));
    } else if (colour == kNoColor) {
        DrawBox(painter, box, beyond);
    } else {
        DrawBox(painter, box, colour);
    }
}

QImage DrawSwatch(bool transparent, QRgb colour) {
    QImage swatch(kSwatchWidth, kSwatchHeight, QImage::Format_RGB32);
    QPainter painter(&swatch);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawBox(painter, swatch.rect(), transparent ? kLightGrey : colour);
    // From corner to corner; the far corner itself lies just outside the swatch.
    if (transparent)
        DrawLine(painter, QPoint(0, 0), QPoint(kSwatchWidth, kSwatchHeight));
    return swatch;
}

QImage NewPalette() {
    QImage palette(kPaletteWidth, kPaletteHeight, QImage::Format_RGB32);
    palette.fill(kWhite);
    return palette;
}

void DrawPaletteCell(QImage &palette, int index, QRgb colour) {
    const QPoint corner(index % kPaletteColumns * kPalettePitch, index / kPaletteColumns * kPalettePitch);
    QPainter painter(&palette);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawBox(painter, QRect(corner, QSize(kPalettePitch + 1, kPalettePitch + 1)), colour);
}

void DrawTransparentPaletteCell(QImage &palette) {
    DrawPaletteCell(palette, kTransparentCell, kLightGrey);
    const QPoint corner(7 * kPalettePitch, 4 * kPalettePitch);
    QPainter painter(&palette);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawLine(painter, corner, corner + QPoint(kPalettePitch, kPalettePitch));
}

} // namespace pictureedit
