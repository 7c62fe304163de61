#pragma once

#include "platform/bitmap.h"

#include <QStringList>

// Pictures drawn as text for the tests, one character a cell: K black, W white, R red, G green, B blue,
// Y yellow, over the halftone table of a new snack; "." a transparent cell (picture black, mask white)
// and "x" a transparent cell over a red picture pixel (the mask alone makes it transparent). Masks use
// the two-entry table black, white.
namespace picturegrid {

struct Pictures {
    Bitmap picture;
    Bitmap mask;
};

QRgb Colour(QChar letter);
Pictures Grid(const QStringList &rows);
// The pictures as text again; "?" for a colour the letters do not name.
QStringList Rows(const Bitmap &picture, const Bitmap &mask);
// A grid of one letter.
QStringList Filled(int width, int height, QChar letter);

} // namespace picturegrid
