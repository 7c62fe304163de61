#include "snackfile/snackio.h"

#include "platform/fileio.h"
#include "snackfile/snackheader.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// The read of a file that open() opens into file. oneRead: a single read of the whole buffer, for a
// regular file on a local file system, where a read that stops short has reached the end.
template <typename Open>
SnackReadResult ReadOpened(Open open, uint8_t *buffer, int bufferSize, SnackBuffer use,
                           platform::FileStamp *stamp, bool oneRead = false) {
    SnackReadResult result;
    platform::PosixFile file;
    if (stamp)
        *stamp = platform::FileStamp();
    if (const platform::IoResult opened = open(file); !opened.ok)
        return {SnackReadResult::OpenFailed, opened.err, 0};
    // The stamp comes before the read: a write after it shows in the next stamp, never only in the bytes.
    int64_t seenLength = -1;
    if (stamp && file.stamp(*stamp))
        seenLength = stamp->size;
    // The length comes from the read itself, not from a query before it: the file is read as far as its
    // end or the buffer's size. To keep the buffer whole on refusal, it goes to a scratch block first and
    // only a file that fits is copied.
    thread_local std::vector<uint8_t> scratch;
    uint8_t *target = buffer;
    if (use == SnackBuffer::KeepOnRefusal) {
        if (scratch.size() < static_cast<size_t>(bufferSize))
            scratch.resize(static_cast<size_t>(bufferSize));
        target = scratch.data();
    }
    int64_t got = 0;
    const platform::IoResult read =
        oneRead ? file.readOnce(target, bufferSize, got) : file.readUpTo(target, bufferSize, got, seenLength);
    if (!read.ok)
        return {SnackReadResult::ReadFailed, read.err, got};
    result.fileSize = got;
    if (got >= bufferSize && use == SnackBuffer::KeepOnRefusal) {
        // Too long: the length shown is the file's own, asked for only now.
        int err = 0;
        result.fileSize = std::max<int64_t>(file.length(&err), got);
    }
    // A file shorter than the header would leave the previous document's header bytes in place.
    if (result.fileSize < kHeaderSize || result.fileSize >= bufferSize) {
        result.status = SnackReadResult::Refused;
        return result;
    }
    if (target != buffer)
        std::memcpy(buffer, target, static_cast<size_t>(got));
    return result;
}
} // namespace

SnackReadResult ReadSnackBytes(const QByteArray &path, uint8_t *buffer, int bufferSize, SnackBuffer use,
                               platform::FileStamp *stamp) {
    return ReadOpened([&path](platform::PosixFile &file) { return file.openRead(path); }, buffer, bufferSize,
                      use, stamp);
}

SnackReadResult ReadSnackBytes(const platform::OpenFolder &folder, const QByteArray &name, uint8_t *buffer,
                               int bufferSize, SnackBuffer use, platform::FileStamp *stamp) {
    return ReadOpened([&folder, &name](platform::PosixFile &file) { return file.openRead(folder, name); },
                      buffer, bufferSize, use, stamp);
}

SnackReadResult ReadListedSnackBytes(const platform::OpenFolder &folder, const QByteArray &name,
                                     uint8_t *buffer, int bufferSize, SnackBuffer use) {
    return ReadOpened(
        [&folder, &name](platform::PosixFile &file) { return file.openListedRead(folder, name); }, buffer,
        bufferSize, use, nullptr, true);
}

SnackReadResult ReadSnackBytes(const QString &path, uint8_t *buffer, int bufferSize, SnackBuffer use) {
    return ReadSnackBytes(QFile::encodeName(path), buffer, bufferSize, use);
}

bool HasSnackSignature(const QByteArray &head) {
    constexpr int kSignatureEnd = offsetof(SnackHeader, magic) + sizeof(SnackHeader::magic);
    return head.size() >= kSignatureEnd && head.mid(offsetof(SnackHeader, magic), 4) == "PGAC";
}

bool IsSnackFile(const QByteArray &path) {
    QByteArray head;
    return platform::ReadRegularFileStart(path, 8, head).ok && HasSnackSignature(head);
}

bool IsSnackFile(const QString &path) {
    return IsSnackFile(QFile::encodeName(path));
}
