#include "pictures/compose.h"

Bitmap ComposePreview(const Bitmap &picture, const Bitmap &mask, QRgb background) {
    Bitmap target = picture;
    const QRgb white = qRgb(255, 255, 255);
    for (int x = 0; x < target.width(); ++x)
        for (int y = 0; y < target.height(); ++y)
            if (mask.pixel(x, y) == white)
                target.setPixel(x, y, background);
    return target;
}
