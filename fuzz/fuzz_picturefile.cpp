// libFuzzer target: every input is a picture file that the picture editor loads, both as an image file
// with transparency and as a BMP picture, which it then fits a mask to, blackens under the mask,
// composes, scans for its palette and stores again as an 8-bit picture.
#include "fuzz/fuzzinput.h"
#include "pictures/alphaimage.h"
#include "pictures/compose.h"
#include "pictures/pictureedit.h"
#include "platform/bitmap.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir *g_folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    StartFuzzApplication<QCoreApplication>("fuzz_picturefile");
    g_folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = g_folder->filePath(QStringLiteral("input.bmp"));
    WriteFuzzInput(path, data, size);

    // The other image files the editor takes (PNG and the rest), into its two pictures.
    const QImage image = ReadImageFile(path);
    if (!image.isNull()) {
        Bitmap fromImage;
        Bitmap maskFromImage;
        ImageToPictures(image, QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}, fromImage, maskFromImage);
    }

    Bitmap picture;
    if (!picture.loadFile(path))
        return 0;
    Bitmap mask = picture;
    pictureedit::MaskFromBlack(picture, mask);
    pictureedit::FitMask(mask, picture.width(), picture.height());
    pictureedit::BlackUnderTransparent(picture, mask);
    ComposePreview(picture, mask, qRgb(255, 255, 255));
    pictureedit::ScanPalette(picture, mask);
    Bitmap again;
    if (!again.loadBmp(picture.toBmp()))
        abort(); // what the editor stores, it must read back
    return 0;
}
