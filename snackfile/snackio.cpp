#include "snackfile/snackio.h"

#include "platform/fileio.h"
#include "snackfile/snackheader.h"

#include <QFile>
#include <QFileInfo>

#include <cstddef>

SnackReadResult ReadSnackBytes(const QByteArray &path, uint8_t *buffer, int bufferSize, SnackBuffer use) {
    SnackReadResult result;
    platform::PosixFile file;
    if (const platform::IoResult opened = file.openRead(path); !opened.ok)
        return {SnackReadResult::OpenFailed, opened.err, 0};
    if (use == SnackBuffer::Scratch) {
        if (const platform::IoResult read = file.readOnce(buffer, bufferSize, result.fileSize); !read.ok)
            return {SnackReadResult::ReadFailed, read.err, 0};
        if (result.fileSize < kHeaderSize || result.fileSize >= bufferSize)
            result.status = SnackReadResult::Refused;
        return result;
    }
    int err = 0;
    result.fileSize = file.length(&err);
    if (result.fileSize < 0)
        return {SnackReadResult::ReadFailed, err, 0};
    // A file shorter than the header would leave the previous document's header bytes in place.
    if (result.fileSize < kHeaderSize || result.fileSize >= bufferSize) {
        result.status = SnackReadResult::Refused;
        return result;
    }
    if (const platform::IoResult read = file.readAll(buffer, result.fileSize); !read.ok) {
        result.status = SnackReadResult::ReadFailed;
        result.err = read.err;
    }
    return result;
}

SnackReadResult ReadSnackBytes(const QString &path, uint8_t *buffer, int bufferSize, SnackBuffer use) {
    return ReadSnackBytes(QFile::encodeName(path), buffer, bufferSize, use);
}

bool HasSnackSignature(const QByteArray &head) {
    constexpr int kSignatureEnd = offsetof(SnackHeader, magic) + sizeof(SnackHeader::magic);
    return head.size() >= kSignatureEnd && head.mid(offsetof(SnackHeader, magic), 4) == "PGAC";
}

bool IsSnackFile(const QString &path) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && HasSnackSignature(file.read(8));
}
