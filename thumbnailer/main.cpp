// tastrell-thumbnailer: the picture of a snack file as a PNG file, for file managers that follow the
// freedesktop thumbnailer convention (tastrell.thumbnailer runs it as "-s SIZE INPUT OUTPUT").
#include "pictures/alphaimage.h"
#include "pictures/thumbnail.h"
#include "snackfile/snackheader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
    std::fputs("usage: tastrell-thumbnailer -s SIZE INPUT OUTPUT\n", stderr);
    return kUsage;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5 || args.at(1) != QLatin1String("-s"))
        return Usage();
    bool isNumber = false;
    const int size = args.at(2).toInt(&isNumber);
    if (!isNumber || size < 1)
        return Usage();

    // A snack file is smaller than the document buffer; reading one byte more tells a longer file.
    QFile input(args.at(3));
    if (!input.open(QIODevice::ReadOnly))
        return kFailed;
    const QByteArray bytes = input.read(kDocumentBufferSize);
    if (bytes.size() >= kDocumentBufferSize)
        return kFailed;
    const QByteArray png = ImageToPng(SnackThumbnail(bytes, size));
    if (png.isEmpty())
        return kFailed;
    // Written whole or not at all: a thumbnail cut short would be cached as the file's picture.
    QSaveFile output(args.at(4));
    if (!output.open(QIODevice::WriteOnly) || output.write(png) != png.size() || !output.commit())
        return kFailed;
    return 0;
}
