#pragma once

#include "platform/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

// Pictures exchanged as one image with an alpha channel (PNG files, the clipboard): picture 1 gives the
// colours, picture 2 (the mask) the transparency.

// An ARGB32 image of the picture: each pixel the picture's colour, alpha 0 where the mask pixel is
// exactly white and 255 elsewhere. Mask positions outside the mask's own size never count as white.
// A null image for a null picture.
QImage PicturesToImage(const Bitmap &picture, const Bitmap &mask);

// Both pictures from one image with transparency. The picture takes the image's size and the colour
// table `table` (cut to 256 entries), each pixel the table colour nearest to the image's (Bitmap's own
// nearest rule, no dithering); under every pixel whose alpha is below 128 it holds the table colour
// nearest to black instead. The mask takes the same size and is white where alpha is below 128, black
// elsewhere, over the mask's own colour table when it holds pure white and another colour (the halftone
// table otherwise: only an exactly white mask pixel is transparent). Each keeps its old
// resolution when it had one. Returns false and changes neither when the image is null, larger than a
// Bitmap accepts, the table is empty, or memory runs out.
bool ImageToPictures(const QImage &image, const QVector<QRgb> &table, Bitmap &picture, Bitmap &mask);

// An image file in any format Qt reads (PNG, GIF, BMP, JPEG, WebP where the plugin is installed), its
// alpha channel kept. A null image when the file does not read or is larger than a Bitmap accepts; the
// size is checked before the pixels are decoded.
QImage ReadImageFile(const QString &path);
// The same from the file's bytes.
QImage DecodeImage(const QByteArray &bytes);
// The size an image's bytes declare in their header, without decoding the pixels (a picture stored from
// the bottom up or the top down alike); an invalid size when they declare none.
QSize DeclaredImageSize(const QByteArray &bytes);

// The PNG file image of an image, alpha channel included; empty when it cannot be encoded.
QByteArray ImageToPng(const QImage &image);
