#include "pictures/thumbnail.h"

#include "pictures/alphaimage.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"

#include <algorithm>

QImage SnackThumbnail(QByteArrayView bytes, int size) {
    if (size < 1 || !HasSnackSignature(bytes.first(std::min<qsizetype>(bytes.size(), 8)).toByteArray()))
        return QImage();
    const SnackPictures pictures = DecodeSnackPictures(bytes);
    if (!pictures.ok())
        return QImage();
    const QImage image = PicturesToImage(pictures.picture1, pictures.picture2);
    if (image.isNull())
        return QImage();
    const int longest = std::max(image.width(), image.height());
    if (longest > size)
        return image.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
    const int factor = size / longest;
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}
