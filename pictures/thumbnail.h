#pragma once

#include <QByteArrayView>
#include <QImage>

// The thumbnail of a snack file's bytes: picture 1 with picture 2's mask as transparency, enlarged by
// the largest whole factor that fits size x size (shrunk to fit when the picture is larger), without
// smoothing, so that every picture pixel stays a sharp square. A null image when the bytes are not a
// snack file (no "PGAC" signature), the pictures do not decode, or size is below 1.
QImage SnackThumbnail(QByteArrayView bytes, int size);
