#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Whole-file reads and writes over POSIX calls, reporting the system's errno of the failing call.
namespace platform {

struct IoResult {
    bool ok = true;
    int err = 0;
};

// The system's bytes for a folder's carrying text (PathBytes); "" is the process's current folder.
QByteArray NativeFolder(const QString &folder);

// A folder held open while many of its files are opened or stamped by their bare names: the folder's
// path is looked up once, not once a file. Holds no read access to the folder and is closed by the
// destructor.
class OpenFolder {
public:
    // "" is the process's current folder; ok() is false when the folder cannot be had.
    explicit OpenFolder(const QString &folder);
    // The same by the system's bytes for the folder's path ("" is the process's current folder).
    explicit OpenFolder(const QByteArray &nativeFolder);
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    bool ok() const { return m_fd >= 0; }
    // The stamp of the file of a bare name (a link itself, not its target); false when it cannot be had.
    bool stamp(const QByteArray &name, FileStamp &stamp) const;

private:
    friend class PosixFile;
    friend class FolderReadAhead;
    int m_fd = -1;
};

// Reads ahead of a reader that goes through many files of a folder in order, when their pages are not in
// memory: once the reader's own reads have had to wait for the disk, a thread of its own asks the kernel
// to fetch the files after it (posix_fadvise WILLNEED, which only starts the reads), so that the disk has
// many of them to fetch at once instead of one at a time, and the reader finds them fetched. Where the
// files are in memory, it costs one look at the reader's block reads every 64 files. The folder must
// outlive it; the destructor stops the thread and waits for it.
class FolderReadAhead {
public:
    explicit FolderReadAhead(const OpenFolder &folder);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;
    // Called by the reader before each file it reads: true once, when its reads have waited for the disk;
    // the reader then hands over, with start(), the names it is to read after this file, in order.
    bool due();
    void start(std::vector<QByteArray> names);
    // Whether the thread was started.
    bool started() const;

private:
    struct Shared;
    const OpenFolder &m_folder;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    size_t m_reads = 0;
    long m_blocksAtStart = -1;
};

// One open file; closed by the destructor.
class PosixFile {
public:
    PosixFile() = default;
    ~PosixFile();
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    // Read-only; a missing file fails and is not created, a FIFO, device or socket fails with EINVAL
    // without waiting. Paths are the system's bytes; a QString path is encoded for the system.
    IoResult openRead(const QByteArray &path);
    IoResult openRead(const QString &path);
    // Read-only, by a bare name in folder.
    IoResult openRead(const OpenFolder &folder, const QByteArray &name);
    // Read-only, by a bare name that a listing of folder has just given as a regular file, where the
    // kernel notifies every change of the folder: nothing is asked of the open file (no stamp, no look
    // at its kind), so that reading it costs an open, a read and a close. Opened without waiting: a FIFO
    // put under the name since the listing reads what is there, or nothing.
    IoResult openListedRead(const OpenFolder &folder, const QByteArray &name);
    // Write-only, created or emptied first.
    IoResult openWrite(const QByteArray &path);
    IoResult openWrite(const QString &path);
    // Length of the open file, -1 with err on failure.
    int64_t length(int *err = nullptr) const;
    // Stamp of the open file (of the file a link led to); for a file opened to read, as it was at the
    // open. False with err on failure.
    bool stamp(FileStamp &stamp, int *err = nullptr) const;
    // Reads or writes exactly size bytes; a short transfer is a failure (EIO for a read that ends early).
    IoResult readAll(void *data, int64_t size);
    // Reads until the end of the file or until size bytes are in; got is the number of bytes read.
    // seenLength, when known, is the length the file had when it was last looked at: a read that ends
    // exactly there is taken as the end without one more read to confirm it.
    IoResult readUpTo(void *data, int64_t size, int64_t &got, int64_t seenLength = -1);
    // One read of up to size bytes, for a regular file on a local file system: there, a read that
    // stops short of size has reached the end of the file.
    IoResult readOnce(void *data, int64_t size, int64_t &got);
    IoResult writeAll(const void *data, int64_t size);
    IoResult close();
    bool isOpen() const { return m_fd >= 0; }

private:
    IoResult checkOpenedForRead();
    int m_fd = -1;
    FileStamp m_openStamp; // size -1 unless opened to read
};

// The whole of a regular file of at most maxBytes bytes into bytes. Anything else (a folder, a device, a
// FIFO) is refused without waiting, EINVAL; a longer file is refused after reading maxBytes + 1, EFBIG.
IoResult ReadRegularFile(const QByteArray &path, int64_t maxBytes, QByteArray &bytes);
// The first count bytes of a regular file (all of a shorter one), refused like ReadRegularFile for
// anything else.
IoResult ReadRegularFileStart(const QByteArray &path, int64_t count, QByteArray &bytes);

IoResult RemoveFile(const QByteArray &path);
// True when something (a file, a folder, ...) is at path, given as the system's bytes; *isFolder tells
// whether it is a folder.
bool PathExists(const QByteArray &path, bool *isFolder = nullptr);
// True when path, given as the system's bytes, is a regular file or a link to one.
bool IsRegularFile(const QByteArray &path);
IoResult RemoveFile(const QString &path);

// A file-size limit (ulimit -f) fails a write with EFBIG instead of killing the process: called before
// every save through this layer, and by a program at its start.
void IgnoreFileSizeSignal();

} // namespace platform
