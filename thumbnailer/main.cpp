// tastrell-thumbnailer: the picture of a snack file as a PNG file, for file managers that follow the
// freedesktop thumbnailer convention (tastrell.thumbnailer runs it as "-s SIZE INPUT OUTPUT").
#include "pictures/alphaimage.h"
#include "pictures/thumbnail.h"
#include "platform/fileio.h"
#include "snackfile/snackheader.h"

#include <QCoreApplication>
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
    if (argc != 5 || args.size() != 5 || args.at(1) != QLatin1String("-s"))
        return Usage();
    bool isNumber = false;
    const int size = args.at(2).toInt(&isNumber);
    if (!isNumber || size < 1)
        return Usage();

    // The input path as the system's bytes (a Shift-JIS name is not UTF-8). Only a regular file
    // smaller than the document buffer is a snack file: a FIFO or device is refused without waiting.
    QByteArray bytes;
    if (!platform::ReadRegularFile(QByteArray(argv[3]), kDocumentBufferSize - 1, bytes).ok)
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
