#include "pictures/compose.h"

#include <algorithm>
#include <array>

Bitmap ComposePreview(const Bitmap &picture, const Bitmap &mask, QRgb background) {
    // The background's table index is searched once, and which mask indices read as white is decided
    // once per table entry: a large picture then costs one table look-up a pixel.
    const int backgroundIndex = picture.nearestIndex(background);
    if (backgroundIndex < 0 || mask.isNull())
        return picture;
    const QVector<QRgb> maskTable = mask.colorTable();
    std::array<bool, 256> white{};
    for (int i = 0; i < std::min<int>(maskTable.size(), 256); ++i)
        white[size_t(i)] = (maskTable.at(i) | 0xff000000u) == qRgb(255, 255, 255);
    if (std::none_of(white.begin(), white.end(), [](bool w) { return w; }))
        return picture;

    QImage target = picture.image();
    const QImage &maskImage = mask.image();
    const int width = std::min(target.width(), maskImage.width());
    const int height = std::min(target.height(), maskImage.height());
    const uchar index = uchar(backgroundIndex);
    for (int y = 0; y < height; ++y) {
        const uchar *in = maskImage.constScanLine(y);
        uchar *out = nullptr;
        for (int x = 0; x < width; ++x) {
            if (!white[in[x]])
                continue;
            if (!out)
                out = target.scanLine(y); // the copy detaches at the first pixel it changes
            out[x] = index;
        }
    }
    return Bitmap(target);
}
