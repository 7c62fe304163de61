/*
 * Splits a snack file's bytes into a header and two bitmaps, and joins them again. Decoding stops
 * at the first problem but keeps what it had taken by then. Joining encodes both pictures and
 * gives an empty array unless both exist and fit; the same limit, applied to computed lengths,
 * tells beforehand whether pictures would fit.
 */
#include "snackfile/snackpictures.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

SnackPictures DecodeSnackPictures(QByteArrayView bytes) {
    SnackPictures result;
    if (bytes.size() < kHeaderSize) {
        result.problem = SnackPictures::TooShort;
        return result;
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    std::memcpy(&result.header, data, kHeaderSize);
    // A snack file is never larger than the document buffer; larger byte runs are looked at only as far.
    const int size = static_cast<int>(std::min<qsizetype>(bytes.size(), kDocumentBufferSize));
    // On success 904 plus both sizes equals size: picture 2's share runs to the end, trailing
    // bytes included.
    if (!LocatePictures(data, size, size, result.picture1Size, result.picture2Size)) {
        result.problem = SnackPictures::NotLocated;
        return result;
    }
    if (!result.picture1.loadBmp(bytes.sliced(result.picture1Offset(), result.picture1Size))) {
        result.problem = SnackPictures::Picture1Broken;
        return result;
    }
    if (!result.picture2.loadBmp(bytes.sliced(result.picture2Offset(), result.picture2Size)))
        result.problem = SnackPictures::Picture2Broken;
    return result;
}

QByteArray StoredPictureBytes(const Bitmap &picture) {
    QByteArray bytes = picture.toBmp();
    // The count of colours used of a stored picture is always 0, whatever the picture says.
    if (bytes.size() >= kStoredColorsUsedOffset + 4)
        qToLittleEndian<quint32>(0, bytes.data() + kStoredColorsUsedOffset);
    return bytes;
}

// Counts one byte a pixel, with rows padded to a multiple of 4: 16x16 with 256 colours gives 54 +
// 1024 + 256 = 1334, while a width of 17 takes 20 bytes a row.
qint64 StoredPictureLength(qint64 width, qint64 height, qint64 colours) {
    constexpr qint64 kFileAndInfoHeaders = 14 + 40;
    const qint64 rowBytes = (width + 3) & ~qint64(3);
    return kFileAndInfoHeaders + 4 * std::min<qint64>(colours, 256) + rowBytes * height;
}

// The total must stay below 65536 because a file that fills the buffer is refused on reading; this
// leaves at most 64631 bytes for both pictures.
bool StoredPicturesFit(qint64 length1, qint64 length2) {
    return length1 >= 0 && length2 >= 0 && kHeaderSize + length1 + length2 < kDocumentBufferSize;
}

bool PicturesFitSnackFile(const Bitmap &picture1, const Bitmap &picture2) {
    return StoredPicturesFit(
        StoredPictureLength(picture1.width(), picture1.height(), picture1.colorTable().size()),
        StoredPictureLength(picture2.width(), picture2.height(), picture2.colorTable().size()));
}

int LargestFittingSquare(int colours1, int colours2) {
    // The stored length grows with the side: walk up until the next side no longer fits.
    int side = 0;
    // With 256 colours each, side 176 makes a file of 65012 bytes and fits; side 177 pads its rows
    // to 180 and makes 66780, so the result is 176.
    while (StoredPicturesFit(StoredPictureLength(side + 1, side + 1, colours1),
                             StoredPictureLength(side + 1, side + 1, colours2)))
        ++side;
    return side;
}

QByteArray SnackBytesWithPictures(QByteArrayView header, const Bitmap &picture1, const Bitmap &picture2) {
    const QByteArray bytes1 = StoredPictureBytes(picture1);
    const QByteArray bytes2 = StoredPictureBytes(picture2);
    if (header.size() != kHeaderSize || bytes1.isEmpty() || bytes2.isEmpty() ||
        !StoredPicturesFit(bytes1.size(), bytes2.size()))
        return QByteArray();
    return header.toByteArray() + bytes1 + bytes2;
}
