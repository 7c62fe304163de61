/*
 * Decodes a snack file's bytes into a picture and scales it to fit a square, each step passing
 * failure on as a null image.
 */
#include "pictures/thumbnail.h"

#include "pictures/alphaimage.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"

#include <algorithm>

QImage SnackImage(QByteArrayView bytes) {
    // first() needs a count within the view, hence the minimum for input under 8 bytes.
    if (!HasSnackSignature(bytes.first(std::min<qsizetype>(bytes.size(), 8)).toByteArray()))
        return QImage();
    const SnackPictures pictures = DecodeSnackPictures(bytes);
    if (!pictures.ok())
        return QImage();
    return PicturesToImage(pictures.picture1, pictures.picture2);
}

QSize ThumbnailSize(const QSize &picture, int size) {
    if (size < 1 || picture.isEmpty())
        return QSize();
    const int longest = std::max(picture.width(), picture.height());
    if (longest > size)
        return picture.scaled(size, size, Qt::KeepAspectRatio);
    // Integer division: 32 x 24 in 100 gives factor 3, so 96 x 72.
    return picture * (size / longest);
}

QImage SnackThumbnail(QByteArrayView bytes, int size) {
    if (size < 1)
        return QImage();
    const QImage image = SnackImage(bytes);
    if (image.isNull())
        return QImage();
    return image.scaled(ThumbnailSize(image.size(), size), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
