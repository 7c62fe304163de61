#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

// A snack file's picture 1 with picture 2's mask as transparency, at the picture's own size. A null image
// when the bytes are not a snack file (no "PGAC" signature) or the pictures do not decode.
QImage SnackImage(QByteArrayView bytes);

// The size a picture is shown at in a square of size x size: enlarged by the largest whole factor that
// fits, so that every picture pixel stays a sharp square, or shrunk to fit, keeping its proportions,
// when the picture is larger. An empty size for an empty picture or a size below 1.
QSize ThumbnailSize(const QSize &picture, int size);

// The thumbnail of a snack file's bytes: SnackImage at ThumbnailSize, without smoothing. A null image
// when SnackImage is null or size is below 1.
QImage SnackThumbnail(QByteArrayView bytes, int size);
