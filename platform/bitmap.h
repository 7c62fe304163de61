#ifndef TASTRELL_PLATFORM_BITMAP_H
#define TASTRELL_PLATFORM_BITMAP_H

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <QtGui/qrgb.h>

#include <optional>

// Value read from a position outside the bitmap: no pixel ever holds it (alpha 0).
constexpr QRgb kNoColor = 0x00000000u;
// Largest picture file read: far above any picture of the largest size accepted at 32 bits.
constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;

// An 8-bit indexed bitmap (QImage::Format_Indexed8) with its own colour table.
//
// Copies are independent: QImage shares its data until one side writes.
class Bitmap {
public:
    // A null bitmap: no size, no colour table.
    Bitmap();
    // Wraps a Format_Indexed8 image as it is (a colour table longer than 256 entries is cut to 256).
    // An image of any other format is converted pixel by pixel to the nearest colours of halftoneTable().
    explicit Bitmap(const QImage &indexed8);

    bool isNull() const;
    int width() const;
    int height() const;

    // Decodes a BMP file image (whatever Qt's "bmp" reader accepts: 1, 4, 8, 16, 24, 32 bits, RLE4/RLE8),
    // then makes it 8 bits per pixel: a picture whose BMP header says 8 bits per pixel keeps its own colour
    // table and pixel indices exactly; every other depth is converted pixel by pixel to the nearest colour
    // of halftoneTable(). Pictures wider or taller than 4096 pixels or with more than 4,000,000 pixels are
    // refused, and so are files that end before their pixel data does (Qt's reader would accept those).
    // Pixels that a run-length picture skips or never reaches are index 0. A paletted picture whose count
    // of colours is 0 but whose pixel offset says its table is shorter than 2^bits entries gets that shorter
    // table. Returns false and leaves *this unchanged when the bytes do not decode or are refused.
    bool loadBmp(QByteArrayView bytes);
    // The width and height loadBmp() gives the bytes, or none when it refuses them. The common layout
    // (an uncompressed 8-bit picture with a 40-byte header, its table right before whole pixel rows) is
    // answered from the headers alone, without decoding; every other layout is decoded.
    static std::optional<QSize> probeBmp(QByteArrayView bytes);
    // Reads the file, then loadBmp(); false (and *this unchanged) when the file cannot be read, is larger
    // than any acceptable BMP (64 MiB), or does not load. The path is the system's bytes, or a QString
    // encoded for the system.
    bool loadFile(const QByteArray &path);
    bool loadFile(const QString &path);

    // The 8-bit BMP file image: 14-byte file header ("BM", total length, two zero 16-bit words, offset of the
    // pixel data = 14 + 40 + 4 * colours), 40-byte BITMAPINFOHEADER (size 40, width, height positive =
    // bottom-up rows, planes 1, 8 bits, compression 0, image size = padded row bytes * height,
    // pixels-per-metre X and Y = the image's dotsPerMeterX/Y, or 3780 where that is not positive, colours
    // used = number of table entries, colours important 0), one 4-byte entry (blue, green, red, 0) per
    // colour-table entry, then rows bottom-up, one byte per pixel, each row padded with zeros to a multiple
    // of 4 bytes. Empty for a null bitmap.
    QByteArray toBmp() const;
    // Saves toBmp() as the file through the crash-safe writer (a failure leaves any old file whole, a
    // read-only file is refused); false on any failure and for a null bitmap.
    bool saveFile(const QString &path) const;

    // qRgb(r, g, b) (alpha 255) of the pixel's table colour; kNoColor outside the bitmap. A pixel whose
    // index lies past the end of the colour table reads as black.
    QRgb pixel(int x, int y) const;
    // Stores the index of the table colour nearest to c (alpha ignored); outside the bitmap, or with an
    // empty colour table, nothing happens.
    void setPixel(int x, int y, QRgb c);
    // Index of the table colour nearest to c: least squared RGB distance, lowest index on a tie; alpha is
    // ignored. -1 when the colour table is empty.
    int nearestIndex(QRgb c) const;

    // New size; pixels inside both the old and the new size keep their index, new pixels get the index of
    // the table colour nearest to black (0 with an empty table). Colour table and resolution unchanged.
    // A null bitmap becomes an all-black bitmap over halftoneTable(); a width or height below 1 makes the
    // bitmap null; a size that cannot be allocated leaves the bitmap unchanged.
    void resize(int width, int height);

    QVector<QRgb> colorTable() const;
    // The Format_Indexed8 image (a null QImage for a null bitmap).
    const QImage &image() const;

    // The 256-colour table used to convert other depths, and the colour table of a new snack's pictures.
    // Each entry given as (red, green, blue); levels L = 255, 204, 153, 102, 51, 0:
    //  entries 0..214: every combination of the six levels, red changing slowest and blue fastest, from
    //  (255,255,255) on, the last combination (0,0,0) left out;
    //  215..224: reds (v,0,0) for v = 238,221,187,170,136,119,85,68,34,17; 225..234 greens (0,v,0) same v;
    //  235..244 blues (0,0,v); 245..254 greys (v,v,v); entry 255: black (0,0,0).
    static const QVector<QRgb> &halftoneTable();

    // Whether a bitmap of this size is one loadBmp() would accept: both sides 1..4096 and at most
    // 4,000,000 pixels.
    static bool sizeAcceptable(qint64 width, qint64 height);

private:
    // loadBmp() of the common 8-bit layout, without Qt's reader; false for any other layout.
    bool loadPlainBmp(QByteArrayView bytes);
    QImage m_image;
};

#endif // TASTRELL_PLATFORM_BITMAP_H
