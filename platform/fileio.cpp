#include "platform/fileio.h"

#include "platform/pathtext.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
// The path's bytes as the system named them: a carried byte is itself (PathBytes).
QByteArray Native(const QString &path) {
    return PathBytes(path);
}

// A folder opened only to open files in it needs no read access to its listing, where the system allows.
#ifdef O_PATH
constexpr int kFolderOnly = O_PATH;
#else
constexpr int kFolderOnly = O_RDONLY;
#endif

IoResult Failure(int err) {
    return {false, err};
}

IoResult WriteFd(int fd, const void *data, int64_t size) {
    const auto *p = static_cast<const char *>(data);
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (n == 0)
            return Failure(ENOSPC);
        done += n;
    }
    return {};
}
} // namespace

void IgnoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

QByteArray NativeFolder(const QString &folder) {
    return folder.isEmpty() ? QByteArray(".") : Native(folder);
}

OpenFolder::OpenFolder(const QString &folder)
    : m_fd(::open(NativeFolder(folder).constData(), kFolderOnly | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::OpenFolder(const QByteArray &nativeFolder)
    : m_fd(::open(nativeFolder.isEmpty() ? "." : nativeFolder.constData(),
                  kFolderOnly | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenFolder::stamp(const QByteArray &name, FileStamp &stamp) const {
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    stamp = StampOf(st);
    return true;
}

namespace {
// The file system blocks this thread has read, as the kernel counts them; -1 where it does not tell.
long BlocksReadByThisThread() {
#ifdef RUSAGE_THREAD
    struct rusage usage {};
    if (::getrusage(RUSAGE_THREAD, &usage) == 0)
        return usage.ru_inblock;
#endif
    return -1;
}

// How far the hints run ahead of the reader, in files: far enough to keep the disk busy, not so far that
// a huge folder pushes what the reader has not read yet out of memory.
constexpr size_t kFilesAhead = 4096;
} // namespace

struct FolderReadAhead::Shared {
    std::mutex mutex;
    std::condition_variable moved;
    size_t readerAt = 0; // files the reader has read since start()
    bool stop = false;
};

FolderReadAhead::FolderReadAhead(const OpenFolder &folder) : m_folder(folder) {}

FolderReadAhead::~FolderReadAhead() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->moved.notify_one();
    m_thread.join();
}

bool FolderReadAhead::due() {
    ++m_reads;
    if (m_thread.joinable()) {
        if (m_reads % 256 == 0) {
            {
                const std::lock_guard<std::mutex> lock(m_shared->mutex);
                m_shared->readerAt = m_reads;
            }
            m_shared->moved.notify_one();
        }
        return false;
    }
    // Counted from the first file on (the folder's own listing may have come from the disk), then looked
    // at after 2, 4, 8, 16 and 32 files and every 64: a cold folder is found early, and a warm one pays
    // one system call in 64 files.
    if (m_reads == 1)
        m_blocksAtStart = BlocksReadByThisThread();
    const bool look = m_reads % 64 == 0 || (m_reads < 64 && (m_reads & (m_reads - 1)) == 0 && m_reads > 1);
    if (m_blocksAtStart < 0 || !m_folder.ok() || !look)
        return false;
    return BlocksReadByThisThread() > m_blocksAtStart;
}

void FolderReadAhead::start(std::vector<QByteArray> names) {
    if (m_thread.joinable() || names.empty())
        return;
    m_shared = std::make_shared<Shared>();
    m_reads = 0;
    // Where no thread can be had (std::system_error), the reader reads on without one.
    try {
        m_thread = std::thread([shared = m_shared, folderFd = m_folder.m_fd, names = std::move(names)] {
            for (size_t i = 0; i < names.size(); ++i) {
                {
                    std::unique_lock<std::mutex> lock(shared->mutex);
                    shared->moved.wait(lock,
                                       [&] { return shared->stop || i < shared->readerAt + kFilesAhead; });
                    if (shared->stop)
                        return;
                }
                // Opened as the reader opens it: a FIFO put under the name meanwhile does not wait.
                const int fd =
                    ::openat(folderFd, names[i].constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
                ::close(fd);
            }
        });
    } catch (const std::system_error &) {
        m_shared.reset();
    }
}

bool FolderReadAhead::started() const {
    return m_thread.joinable();
}

PosixFile::~PosixFile() {
    close();
}

IoResult PosixFile::openRead(const QByteArray &path) {
    close();
    // Non-blocking, so that a FIFO does not wait for a writer.
    m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return checkOpenedForRead();
}

IoResult PosixFile::checkOpenedForRead() {
    if (m_fd < 0)
        return Failure(errno);
    // A FIFO, device or socket is no file to read and is refused. A folder opens, and its read fails.
    // The look at the open file is its stamp, as it was before anything was read.
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        close();
        return Failure(EINVAL);
    }
    m_openStamp = StampOf(st);
    return {};
}

IoResult PosixFile::openRead(const QString &path) {
    return openRead(Native(path));
}

IoResult PosixFile::openRead(const OpenFolder &folder, const QByteArray &name) {
    close();
    m_fd = ::openat(folder.m_fd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return checkOpenedForRead();
}

IoResult PosixFile::openListedRead(const OpenFolder &folder, const QByteArray &name) {
    close();
    m_fd = ::openat(folder.m_fd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return m_fd < 0 ? Failure(errno) : IoResult{};
}

IoResult PosixFile::openWrite(const QByteArray &path) {
    close();
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd < 0 ? Failure(errno) : IoResult{};
}

IoResult PosixFile::openWrite(const QString &path) {
    return openWrite(Native(path));
}

int64_t PosixFile::length(int *err) const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        if (err)
            *err = errno;
        return -1;
    }
    return st.st_size;
}

bool PosixFile::stamp(FileStamp &stamp, int *err) const {
    if (m_openStamp.size >= 0) {
        stamp = m_openStamp;
        return true;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        if (err)
            *err = errno;
        return false;
    }
    stamp = StampOf(st);
    return true;
}

IoResult PosixFile::readUpTo(void *data, int64_t size, int64_t &got, int64_t seenLength) {
    auto *p = static_cast<char *>(data);
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(m_fd, p + got, static_cast<size_t>(size - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (n == 0)
            break;
        got += n;
        if (got == seenLength)
            break;
    }
    return {};
}

IoResult PosixFile::readOnce(void *data, int64_t size, int64_t &got) {
    ssize_t n = 0;
    do
        n = ::read(m_fd, data, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    got = std::max<ssize_t>(n, 0);
    return n < 0 ? Failure(errno) : IoResult{};
}

IoResult PosixFile::readAll(void *data, int64_t size) {
    auto *p = static_cast<char *>(data);
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, p + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (n == 0)
            return Failure(EIO);
        done += n;
    }
    return {};
}

IoResult PosixFile::writeAll(const void *data, int64_t size) {
    return WriteFd(m_fd, data, size);
}

IoResult PosixFile::close() {
    m_openStamp = FileStamp();
    if (m_fd < 0)
        return {};
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc != 0 ? Failure(errno) : IoResult{};
}

namespace {

// At most limit bytes from the start of a regular file; anything else refused without waiting.
IoResult ReadRegularUpTo(const QByteArray &path, int64_t limit, QByteArray &bytes) {
    bytes.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure(EINVAL);
    }
    // The length may change while it is read: never more than the limit.
    bytes.resize(static_cast<qsizetype>(std::min<int64_t>(st.st_size + 1, limit)));
    int64_t done = 0;
    while (done < limit) {
        if (done == bytes.size())
            bytes.resize(static_cast<qsizetype>(std::min<int64_t>(done * 2 + 4096, limit)));
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return Failure(err);
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(static_cast<qsizetype>(done));
    return {};
}

} // namespace

IoResult ReadRegularFile(const QByteArray &path, int64_t maxBytes, QByteArray &bytes) {
    // One byte past the largest allowed tells a longer file.
    const IoResult read = ReadRegularUpTo(path, maxBytes + 1, bytes);
    if (read.ok && bytes.size() > maxBytes) {
        bytes.clear();
        return Failure(EFBIG);
    }
    return read;
}

IoResult ReadRegularFileStart(const QByteArray &path, int64_t count, QByteArray &bytes) {
    return ReadRegularUpTo(path, count, bytes);
}

IoResult RemoveFile(const QByteArray &path) {
    return ::unlink(path.constData()) != 0 ? Failure(errno) : IoResult{};
}

IoResult RemoveFile(const QString &path) {
    return RemoveFile(Native(path));
}

bool PathExists(const QByteArray &path, bool *isFolder) {
    struct stat status;
    const bool exists = !path.isEmpty() && ::stat(path.constData(), &status) == 0;
    if (isFolder)
        *isFolder = exists && S_ISDIR(status.st_mode);
    return exists;
}

bool IsRegularFile(const QByteArray &path) {
    struct stat status;
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace platform
