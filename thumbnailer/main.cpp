// tastrell-thumbnailer: the picture of a snack file as a PNG file, for file managers that follow the
// freedesktop thumbnailer convention (tastrell.thumbnailer runs it as "-s SIZE INPUT OUTPUT").
#include "pictures/alphaimage.h"
#include "pictures/thumbnail.h"
#include "platform/fileio.h"
#include "snackfile/snackheader.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
    std::fputs("usage: tastrell-thumbnailer -s SIZE INPUT OUTPUT\n", stderr);
    return kUsage;
}

// The PNG goes into the output file itself, never into a new file renamed over it: the caller owns
// that path and may hold it open to read the thumbnail back through its own descriptor (tumbler
// creates the file, keeps it open and reads it after the thumbnailer exits). A write that fails leaves
// no partial thumbnail, which would be cached as the file's picture: a file made here is removed, the
// caller's own is left empty. Anything but a regular file at the path is refused without opening it (a
// FIFO would wait for a reader).
bool WriteThumbnail(const QByteArray &path, const QByteArray &png) {
    const bool existed = platform::PathExists(path);
    if (existed && !platform::IsRegularFile(path))
        return false;
    platform::PosixFile file;
    if (!file.openWrite(path).ok)
        return false;
    if (file.writeAll(png.constData(), png.size()).ok && file.close().ok)
        return true;
    file.close();
    if (existed)
        file.openWrite(path); // emptied again, as the caller gave it
    else
        platform::RemoveFile(path);
    return false;
}
} // namespace

int main(int argc, char **argv) {
    // A file-size limit fails the write, which then cleans up, instead of killing the program midway.
    platform::IgnoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (argc != 5 || args.size() != 5 || args.at(1) != QLatin1String("-s"))
        return Usage();
    bool isNumber = false;
    const int size = args.at(2).toInt(&isNumber);
    if (!isNumber || size < 1)
        return Usage();

    // Both paths as the system's bytes (a Shift-JIS name is not UTF-8). Only a regular file smaller than
    // the document buffer is a snack file: a FIFO or device is refused without waiting. Nothing touches
    // the output until the thumbnail is made.
    QByteArray bytes;
    if (!platform::ReadRegularFile(QByteArray(argv[3]), kDocumentBufferSize - 1, bytes).ok)
        return kFailed;
    const QByteArray png = ImageToPng(SnackThumbnail(bytes, size));
    if (png.isEmpty())
        return kFailed;
    return WriteThumbnail(QByteArray(argv[4]), png) ? 0 : kFailed;
}
