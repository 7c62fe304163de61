#include "pictures/alphaimage.h"

#include "platform/fileio.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>

#include <algorithm>

namespace {

constexpr int kOpaqueAlpha = 128;
// Image memory the reader may allocate, in MiB: the largest acceptable picture at 32 bits is about 16 MiB.
constexpr int kReaderAllocationLimitMiB = 32;

// A Format_Indexed8 image of the size over the table, with the resolution of `like` when it has one.
QImage IndexedImage(int width, int height, const QVector<QRgb> &table, const Bitmap &like,
                    const QImage &fallbackResolution) {
    QImage result(width, height, QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(table);
    const QImage &resolution = like.isNull() ? fallbackResolution : like.image();
    result.setDotsPerMeterX(resolution.dotsPerMeterX());
    result.setDotsPerMeterY(resolution.dotsPerMeterY());
    return result;
}

// The table the mask is made over: its own, when that holds pure white and another colour, since only an
// exactly white mask pixel is transparent; otherwise (no table, a table without white or with white
// alone) the halftone table, which has both.
QVector<QRgb> MaskTable(const Bitmap &mask) {
    const QVector<QRgb> own = mask.colorTable();
    const QRgb white = qRgb(255, 255, 255) & 0x00ffffffu;
    const bool hasWhite =
        std::any_of(own.begin(), own.end(), [&](QRgb c) { return (c & 0x00ffffffu) == white; });
    const bool hasOther =
        std::any_of(own.begin(), own.end(), [&](QRgb c) { return (c & 0x00ffffffu) != white; });
    return hasWhite && hasOther ? own : Bitmap::halftoneTable();
}

} // namespace

QImage PicturesToImage(const Bitmap &picture, const Bitmap &mask) {
    if (picture.isNull())
        return QImage();
    QImage result(picture.width(), picture.height(), QImage::Format_ARGB32);
    if (result.isNull())
        return result;
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            line[x] = mask.pixel(x, y) == white ? (colour & 0x00ffffffu) : colour;
        }
    }
    return result;
}

bool ImageToPictures(const QImage &image, const QVector<QRgb> &table, Bitmap &picture, Bitmap &mask) {
    if (image.isNull() || table.isEmpty() || !Bitmap::sizeAcceptable(image.width(), image.height()))
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return false;
    const int width = argb.width();
    const int height = argb.height();

    QImage pictureImage = IndexedImage(width, height, table.mid(0, 256), picture, argb);
    QImage maskImage = IndexedImage(width, height, MaskTable(mask), mask, argb);
    if (pictureImage.isNull() || maskImage.isNull())
        return false;

    // The nearest rule is Bitmap's: ask empty bitmaps over the same tables.
    const Bitmap pictureTable(pictureImage);
    const Bitmap maskTableOnly(maskImage);
    const uchar black = uchar(pictureTable.nearestIndex(qRgb(0, 0, 0)));
    const uchar transparent = uchar(maskTableOnly.nearestIndex(qRgb(255, 255, 255)));
    const uchar opaque = uchar(maskTableOnly.nearestIndex(qRgb(0, 0, 0)));

    // One search per distinct colour.
    QHash<QRgb, uchar> cache;
    for (int y = 0; y < height; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *pictureLine = pictureImage.scanLine(y);
        uchar *maskLine = maskImage.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = in[x];
            if (qAlpha(c) < kOpaqueAlpha) {
                pictureLine[x] = black;
                maskLine[x] = transparent;
                continue;
            }
            const QRgb rgb = c | 0xff000000u;
            auto it = cache.constFind(rgb);
            if (it == cache.constEnd())
                it = cache.insert(rgb, uchar(pictureTable.nearestIndex(rgb)));
            pictureLine[x] = it.value();
            maskLine[x] = opaque;
        }
    }
    picture = Bitmap(pictureImage);
    mask = Bitmap(maskImage);
    return true;
}

QImage ReadImageFile(const QString &path) {
    // Only a regular file, and no more of it than the largest picture file: a device or a FIFO would
    // read forever or block.
    QByteArray bytes;
    if (!platform::ReadRegularFile(QFile::encodeName(path), kMaxPictureFileBytes, bytes).ok)
        return QImage();
    return DecodeImage(bytes);
}

QImage DecodeImage(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kReaderAllocationLimitMiB);
    const QSize declared = reader.size();
    if (declared.isValid() && !Bitmap::sizeAcceptable(declared.width(), qAbs(declared.height())))
        return QImage();
    QImage image = reader.read();
    if (image.isNull() || !Bitmap::sizeAcceptable(image.width(), image.height()))
        return QImage();
    return image;
}

QSize DeclaredImageSize(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's BMP reader gives a picture stored from the top down a negative height.
    const QSize declared = reader.size();
    const QSize size(qAbs(declared.width()), qAbs(declared.height()));
    return size.isEmpty() ? QSize() : size;
}

QByteArray ImageToPng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}
