/*
 * Judges whether a snack file is sound and names what is wrong with it, without changing it.
 * CheckSnackFile reads the file into the caller's buffer, turns read failures and refused sizes
 * into a result, and hands good reads to CheckSnackBytes. That one follows the layout from front
 * to back, header, first picture, second picture, and stops where a missing piece leaves the rest
 * without a place. The text and code functions turn each problem into words for people and for
 * programs.
 */
#include "snackfile/snackcheck.h"

#include "platform/bitmap.h"
#include "platform/savefile.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

#include <QFile>
#include <QtEndian>

namespace {
// The size a BMP file image declares for itself, bytes 2 to 5.
int64_t DeclaredBmpSize(QByteArrayView picture) {
    // Read as a signed number, so a declared size of 2 GiB or more comes out negative and, like
    // the -1 for a short picture, is ignored by the caller.
    return picture.size() < 6 ? -1 : qFromLittleEndian<qint32>(picture.data() + 2);
}
} // namespace

// Returns an empty list for a sound file. A wrong length or signature does not end the check, so
// several problems can be reported together.
QVector<SnackProblem> CheckSnackBytes(QByteArrayView bytes) {
    QVector<SnackProblem> problems;
    if (bytes.isEmpty())
        return {SnackProblem::Empty};
    // Everything below slices at kHeaderSize, which needs at least that many bytes. A file of
    // exactly the header passes here and ends as NoPicture1.
    if (bytes.size() < kHeaderSize)
        return {SnackProblem::TooShort};
    if (bytes.size() >= kDocumentBufferSize)
        problems.append(SnackProblem::TooLong);
    if (!HasSnackSignature(bytes.first(8).toByteArray()))
        problems.append(SnackProblem::NoSignature);
    if (!bytes.sliced(kHeaderSize).startsWith("BM")) {
        problems.append(SnackProblem::NoPicture1);
        return problems;
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    // Only the part that fits a document buffer is searched for pictures; the limit also keeps the
    // conversion to int in range.
    const int size = static_cast<int>(std::min<qsizetype>(bytes.size(), kDocumentBufferSize));
    int picture1Size = 0;
    int picture2Size = 0;
    if (!LocatePictures(data, size, size, picture1Size, picture2Size)) {
        problems.append(SnackProblem::NoPicture2);
        return problems;
    }
    // The pictures lie back to back: with the header of 904 bytes and a first picture of 1000, the
    // second starts at byte 1904.
    const QByteArrayView bytes1 = bytes.sliced(kHeaderSize, picture1Size);
    const QByteArrayView bytes2 = bytes.sliced(kHeaderSize + picture1Size, picture2Size);
    // Whether a picture decodes and its size, as opening the file would find them.
    const std::optional<QSize> picture1 = Bitmap::probeBmp(bytes1);
    const std::optional<QSize> picture2 = Bitmap::probeBmp(bytes2);
    if (!picture1)
        problems.append(SnackProblem::Picture1Broken);
    if (!picture2)
        problems.append(SnackProblem::Picture2Broken);
    // Compared only when both were decoded, so a broken picture is not reported a second time as a
    // size mismatch.
    if (picture1 && picture2 && *picture1 != *picture2)
        problems.append(SnackProblem::MaskSizeMismatch);
    const int64_t declared2 = DeclaredBmpSize(bytes2);
    // A second picture that takes 1000 bytes but declares 900 leaves 100 bytes over. A declared
    // size of 0, or one larger than the bytes present, says nothing about leftovers and is passed
    // over.
    if (picture2 && declared2 > 0 && declared2 < picture2Size)
        problems.append(SnackProblem::TrailingBytes);
    return problems;
}

QString SnackProblemText(SnackProblem problem) {
    switch (problem) {
    case SnackProblem::Empty:
        return QStringLiteral("空のファイルです");
    case SnackProblem::TooShort:
        // The 904 here and the 65536 below are written out and must follow kHeaderSize and
        // kDocumentBufferSize if those change.
        return QStringLiteral("ヘッダ（904バイト）より短いファイルです");
    case SnackProblem::TooLong:
        return QStringLiteral("65536バイト以上のファイルです");
    case SnackProblem::NoSignature:
        return QStringLiteral("おやつﾌｧｲﾙの印（PGAC）がありません");
    case SnackProblem::NoPicture1:
        return QStringLiteral("ヘッダの後に絵１がありません");
    case SnackProblem::NoPicture2:
        return QStringLiteral("絵１の後に絵２がありません");
    case SnackProblem::Picture1Broken:
        return QStringLiteral("絵１のデータが壊れています");
    case SnackProblem::Picture2Broken:
        return QStringLiteral("絵２のデータが壊れています");
    case SnackProblem::MaskSizeMismatch:
        return QStringLiteral("絵２（マスク）の大きさが絵１と違います");
    case SnackProblem::TrailingBytes:
        return QStringLiteral("絵の後に余分なバイトがあります");
    case SnackProblem::SaveUnfinished:
        return QStringLiteral("保存の途中です（書き込み中か、中断されました）");
    }
    return QString();
}

const char *SnackProblemCode(SnackProblem problem) {
    switch (problem) {
    case SnackProblem::Empty:
        return "empty";
    case SnackProblem::TooShort:
        return "too-short";
    case SnackProblem::TooLong:
        return "too-long";
    case SnackProblem::NoSignature:
        return "no-signature";
    case SnackProblem::NoPicture1:
        return "no-picture1";
    case SnackProblem::NoPicture2:
        return "no-picture2";
    case SnackProblem::Picture1Broken:
        return "picture1-broken";
    case SnackProblem::Picture2Broken:
        return "picture2-broken";
    case SnackProblem::MaskSizeMismatch:
        return "mask-size-mismatch";
    case SnackProblem::TrailingBytes:
        return "trailing-bytes";
    case SnackProblem::SaveUnfinished:
        return "save-unfinished";
    }
    // A value outside the enumeration gives an empty code; no named problem does.
    return "";
}

// The buffer must hold kDocumentBufferSize bytes. Its contents are overwritten and serve only as
// scratch space, so one buffer can be used for many files in turn.
SnackFileCheck CheckSnackFile(const QByteArray &path, uint8_t *buffer) {
    SnackFileCheck check;
    platform::FileStamp stamp;
    const SnackReadResult read =
        ReadSnackBytes(path, buffer, kDocumentBufferSize, SnackBuffer::Scratch, &stamp);
    check.fileSize = read.fileSize;
    switch (read.status) {
    case SnackReadResult::OpenFailed:
    case SnackReadResult::ReadFailed:
        // The file could not be judged at all: the problem list is left alone and err tells why.
        check.opened = false;
        check.err = read.err;
        break;
    case SnackReadResult::Refused:
        // Refused means the size alone ruled the file out, so the problem is read off it: 0 is
        // Empty, 1 to 903 TooShort, and what remains TooLong.
        check.problems = {read.fileSize == 0            ? SnackProblem::Empty
                          : read.fileSize < kHeaderSize ? SnackProblem::TooShort
                                                        : SnackProblem::TooLong};
        break;
    case SnackReadResult::Ok:
        // A view of the buffer, not a copy; the result holds only problem values and does not
        // refer to the buffer afterwards.
        check.problems = CheckSnackBytes(
            QByteArrayView(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(read.fileSize)));
        break;
    }
    // Bytes read in the middle of a save in place are no sound file, whatever they look like.
    if (check.opened && stamp.size >= 0 && platform::SaveInPlaceUnfinished(stamp))
        check.problems.append(SnackProblem::SaveUnfinished);
    return check;
}

// Encodes the name as the file system's bytes, which the other overload takes; names that are
// already bytes should go there directly.
SnackFileCheck CheckSnackFile(const QString &path, uint8_t *buffer) {
    return CheckSnackFile(QFile::encodeName(path), buffer);
}
