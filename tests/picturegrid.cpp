/*
 * Turns rows of letters into a picture with its mask, and such a pair back into rows, so that
 * tests can compare pictures as text. Both directions go through the same letter-to-colour mapping
 * and so agree on what a letter means.
 */
#include "tests/picturegrid.h"

namespace picturegrid {

namespace {
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QVector<QRgb> kMaskTable = {kBlack, kWhite};

bool Transparent(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('x');
}
} // namespace

// A letter without a case gives black, "K" and "." among them. "x" shares its red with "R"; only
// the mask tells those two apart.
QRgb Colour(QChar letter) {
    switch (letter.toLatin1()) {
    case 'W':
        return kWhite;
    case 'R':
    case 'x':
        return qRgb(255, 0, 0);
    case 'G':
        return qRgb(0, 255, 0);
    case 'B':
        return qRgb(0, 0, 255);
    case 'Y':
        return qRgb(255, 255, 0);
    default:
        return kBlack;
    }
}

// The first row sets the width, so there must be at least one row and none shorter than the first.
Pictures Grid(const QStringList &rows) {
    const QVector<QRgb> &table = Bitmap::halftoneTable();
    const int width = int(rows.first().size());
    const int height = int(rows.size());
    QImage picture(width, height, QImage::Format_Indexed8);
    picture.setColorTable(table);
    QImage mask(width, height, QImage::Format_Indexed8);
    mask.setColorTable(kMaskTable);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QChar c = rows.at(y).at(x);
            // An indexed image stores positions in its table, not colours, so the table must hold
            // the letter's colour.
            picture.setPixel(x, y, uint(table.indexOf(Colour(c))));
            mask.setPixel(x, y, Transparent(c) ? 1 : 0);
        }
    return {Bitmap(picture), Bitmap(mask)};
}

QStringList Rows(const Bitmap &picture, const Bitmap &mask) {
    QStringList rows;
    for (int y = 0; y < picture.height(); ++y) {
        QString row;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            // The mask is asked first, since "." and "K" have the same black pixel.
            if (mask.pixel(x, y) == kWhite) {
                row += colour == kBlack                     ? QLatin1Char('.')
                       : colour == Colour(QLatin1Char('x')) ? QLatin1Char('x')
                                                            : QLatin1Char('?');
                continue;
            }
            QChar c = QLatin1Char('?');
            for (const char letter : {'K', 'W', 'R', 'G', 'B', 'Y'})
                if (Colour(QLatin1Char(letter)) == colour)
                    c = QLatin1Char(letter);
            row += c;
        }
        rows << row;
    }
    return rows;
}

QStringList Filled(int width, int height, QChar letter) {
    QStringList rows;
    for (int y = 0; y < height; ++y)
        rows << QString(width, letter);
    return rows;
}

} // namespace picturegrid
