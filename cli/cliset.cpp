#include "cli/clishared.h"

#include "cli/clivalues.h"
#include "pictures/alphaimage.h"
#include "platform/fileio.h"
#include "snackfile/snackpictures.h"

#include <QImage>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

// Standard error closed to everything but this program's own messages while a library that writes
// there itself runs (libpng's "libpng error: ..." for a broken PNG): this program says what failed.
class QuietStandardError {
public:
    explicit QuietStandardError(Sink &err) {
        err.finish();
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError() {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved = -1;
};

// The picture of --picture: an image file, or the in stream.
std::optional<QImage> ReadPicture(Io &io, const QByteArray &path) {
    QByteArray bytes;
    if (path == kStdio) {
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, io.in)) > 0 && bytes.size() <= kMaxPictureFileBytes)
            bytes.append(chunk, qsizetype(n));
        if (std::ferror(io.in)) {
            io.err.write(QStringLiteral("--picture: %1\n")
                             .arg(SystemFailure(QStringLiteral("標準入力が読めません"), EIO)));
            return std::nullopt;
        }
    } else {
        const platform::IoResult read = platform::ReadRegularFile(path, kMaxPictureFileBytes, bytes);
        if (!read.ok) {
            const std::optional<Failure> kind = read.err == EINVAL ? NotRegularAt(path) : std::nullopt;
            const QString message =
                kind ? kind->message : SystemFailure(QStringLiteral("ファイルが開けません"), read.err);
            io.err.write(QStringLiteral("--picture: %1: %2\n").arg(TerminalPath(path), message));
            return std::nullopt;
        }
    }
    QImage image;
    QSize declared;
    if (bytes.size() <= kMaxPictureFileBytes) {
        QuietStandardError quiet(io.err);
        declared = DeclaredImageSize(bytes);
        // A size no picture takes is refused by its header, as any other picture too large for a
        // snack file, before its pixels are decoded.
        if (!declared.isValid() || Bitmap::sizeAcceptable(declared.width(), declared.height()))
            image = DecodeImage(bytes);
    }
    if (declared.isValid() && !Bitmap::sizeAcceptable(declared.width(), declared.height())) {
        io.err.write(QStringLiteral("--picture: %1: サイズオーバー（%2x%3、おやつﾌｧｲﾙに入りません）\n")
                         .arg(TerminalPath(path))
                         .arg(declared.width())
                         .arg(declared.height()));
        return std::nullopt;
    }
    if (image.isNull()) {
        io.err.write(QStringLiteral("--picture: %1 は絵として読めません\n").arg(TerminalPath(path)));
        return std::nullopt;
    }
    return image;
}

// One snack file changed: its bytes read, the stores and the picture applied; why not is reported.
// original: the bytes as read.
std::optional<QByteArray> ChangedSnack(Io &io, const QByteArray &path, const std::vector<Store> &stores,
                                       const std::optional<QImage> &image, uint8_t *buffer,
                                       QByteArray *original) {
    std::optional<QByteArray> read = ReadWholeSnack(io, path, buffer);
    if (!read)
        return std::nullopt;
    *original = *read;
    QByteArray bytes = *read;
    SnackHeader &header = HeaderOf(reinterpret_cast<uint8_t *>(bytes.data()));
    for (const Store &store : stores)
        store(header);
    if (!image)
        return bytes;
    // The picture editor's import: the image's colours to picture 1's own table, its alpha to the mask.
    const SnackPictures pictures = DecodeSnackPictures(*read);
    Bitmap picture = pictures.picture1;
    Bitmap mask = pictures.picture2;
    const QVector<QRgb> table = picture.isNull() ? Bitmap::halftoneTable() : picture.colorTable();
    if (!ImageToPictures(*image, table, picture, mask)) {
        io.error(path, QStringLiteral("--picture の絵を絵１にできません"));
        return std::nullopt;
    }
    bytes = SnackBytesWithPictures(QByteArrayView(bytes).first(kHeaderSize), picture, mask);
    if (bytes.isEmpty()) {
        io.error(path, QStringLiteral("サイズオーバー（おやつﾌｧｲﾙは65535バイトまで）"));
        return std::nullopt;
    }
    return bytes;
}

} // namespace

int RunSet(Io &io, const QList<QByteArray> &files, const Arguments &arguments) {
    // Every value is checked before any file is read or written: one refused value leaves them all.
    std::vector<Store> stores;
    bool refused = false;
    for (const SetOption &option : SetOptions()) {
        if (!arguments.has(option.name))
            continue;
        const Change change = SetValueChange(QByteArray(option.name), arguments.value(option.name));
        if (!change.error.isEmpty()) {
            io.err.write(QStringLiteral("--%1: %2\n").arg(QLatin1String(option.name), change.error));
            refused = true;
        } else {
            stores.push_back(change.store);
        }
    }
    if (refused)
        return Finish(io, kExitUsage);
    if (stores.empty() && !arguments.has("picture"))
        return UsageError(io, QStringLiteral("set: 書き換える値がありません"));
    if (arguments.value("picture") == kStdio && files.contains(kStdio))
        return UsageError(io, QStringLiteral("set: 標準入力（-）は一度だけ使えます"));
    if (files.contains(kStdio) && RefuseTerminal(io))
        return UsageError(io, QStringLiteral("set: 端末にはおやつﾌｧｲﾙを書き出しません"));
    std::optional<QImage> image;
    if (arguments.has("picture")) {
        image = ReadPicture(io, arguments.value("picture"));
        if (!image)
            return Finish(io, kExitProblem);
    }

    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const bool force = arguments.has("force");
    int status = kExitOk;
    for (const QByteArray &path : files) {
        // A file is read, checked and written under the writers' lock, so that no other writer of this
        // program comes between; a change by another program is refused unless --force.
        platform::WriteLock lock;
        if (path != kStdio) {
            if (const platform::IoResult locked = lock.acquire(path, WaitForWriters(io, path)); !locked.ok) {
                if (const std::optional<Failure> kind = NotRegularAt(path);
                    kind && locked.err != EWOULDBLOCK) {
                    io.error(path, kind->message);
                    status = kExitProblem;
                    continue;
                }
                platform::SaveResult failed;
                failed.failedAt =
                    locked.err == EWOULDBLOCK ? platform::SaveStage::Busy : platform::SaveStage::Open;
                failed.err = locked.err;
                io.error(path, SaveErrorText(failed));
                status = kExitProblem;
                continue;
            }
        }
        QByteArray original;
        const std::optional<QByteArray> bytes =
            ChangedSnack(io, path, stores, image, buffer.data(), &original);
        if (!bytes) {
            status = kExitProblem;
            continue;
        }
        if (path == kStdio) {
            io.out.write(*bytes);
            continue;
        }
        const platform::FileState expected =
            platform::StateOfBytes(lock.stamp(), original.constData(), original.size());
        platform::SaveOptions options;
        options.lock = &lock;
        options.expected = force ? nullptr : &expected;
        const platform::SaveResult saved =
            platform::SaveWholeFile(path, bytes->constData(), bytes->size(), options);
        if (!saved.ok()) {
            io.error(path, SaveErrorText(saved));
            status = kExitProblem;
            continue;
        }
        io.out.write(TerminalPath(path) + QStringLiteral(": 更新しました\n"));
    }
    return Finish(io, status);
}

} // namespace cli
