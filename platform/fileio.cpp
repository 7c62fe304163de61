#include "platform/fileio.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
int g_injectedWriteFault = 0;

QByteArray Native(const QString &path) {
    return QFile::encodeName(path);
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
    if (g_injectedWriteFault != 0) {
        const int err = g_injectedWriteFault;
        g_injectedWriteFault = 0;
        return Failure(err);
    }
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

void InjectWriteFault(int err) {
    g_injectedWriteFault = err;
}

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

SaveResult SaveWholeFile(const QString &path, const void *data, int64_t size) {
    return SaveWholeFile(Native(path), data, size);
}

namespace {
// The folder part of a path, "." for a bare name.
QByteArray FolderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Flushes a folder's entries, so that a rename in it survives a power cut. File systems that cannot
// flush a folder say EINVAL.
int FlushFolder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    return err;
}

// Writes the file at target itself, for a file that cannot be replaced by a new one: a folder that
// takes no new file, or a file with other names that must see the new contents too. On a failed write
// the old contents are written back as far as they go.
SaveResult SaveInPlace(const QByteArray &target, const void *data, int64_t size, mode_t mode, bool exists) {
    // Read and write, so that the old contents can go back; a file that may only be written is written.
    int fd = ::open(target.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0 && errno == EACCES && exists)
        fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return {SaveStage::Open, errno};
    QByteArray old;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        old.resize(st.st_size);
        int64_t done = 0;
        while (done < old.size()) {
            const ssize_t n = ::read(fd, old.data() + done, static_cast<size_t>(old.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        old.truncate(done);
    }
    auto fail = [&](int err) {
        if (!exists)
            ::unlink(target.constData()); // a file made by this save leaves nothing behind
        else if (::lseek(fd, 0, SEEK_SET) == 0 && WriteFd(fd, old.constData(), old.size()).ok &&
                 ::ftruncate(fd, old.size()) != 0) {
            // The old contents are back; a longer new tail that cannot be cut off stays after them.
        }
        ::close(fd);
        return SaveResult{SaveStage::Write, err};
    };
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return fail(errno);
    if (const IoResult written = WriteFd(fd, data, size); !written.ok)
        return fail(written.err);
    if (::ftruncate(fd, size) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return {SaveStage::Write, errno};
    return {};
}
} // namespace

SaveResult SaveWholeFile(const QByteArray &path, const void *data, int64_t size) {
    IgnoreFileSizeSignal();
    QByteArray target = path;
    // Saving through a symbolic link replaces the file it points to, not the link.
    if (char *resolved = ::realpath(target.constData(), nullptr)) {
        target = resolved;
        ::free(resolved);
    }
    mode_t mode = 0666;
    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return {SaveStage::Open, S_ISDIR(st.st_mode) ? EISDIR : EACCES};
        // No write bit at all is the read-only attribute: refused even where the user could override it.
        if ((st.st_mode & 0222) == 0)
            return {SaveStage::Open, EACCES};
        if (::access(target.constData(), W_OK) != 0)
            return {SaveStage::Open, errno};
        mode = st.st_mode & 07777;
        // Every name of a file with other hard links must see the new contents.
        if (st.st_nlink > 1)
            return SaveInPlace(target, data, size, mode, exists);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    // A short name beside the target, whatever the target's length; hidden, so no listing shows it.
    const QByteArray folder = FolderOf(target);
    QByteArray temp = folder + "/.tastrell-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) // a folder that takes no new file: the file itself is written
        return SaveInPlace(target, data, size, mode, exists);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.constData());
        return SaveResult{SaveStage::Write, err};
    };
    if (const IoResult written = WriteFd(fd, data, size); !written.ok)
        return fail(written.err);
    // The owner and group stay where the saver may give them; the group alone where only it may.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither: the file is the saver's, as any new file of the saver's is.
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return {SaveStage::Write, err};
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return {SaveStage::Write, err};
    }
    if (const int err = FlushFolder(folder); err != 0)
        return {SaveStage::Write, err};
    return {};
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

DurableBatch::DurableBatch(const QByteArray &folder)
    : m_folder(folder.isEmpty() ? QByteArray(".") : folder),
      m_folderFd(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_folderErr(m_folderFd < 0 ? errno : 0) {
    IgnoreFileSizeSignal();
}

DurableBatch::~DurableBatch() {
    removeStage();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

void DurableBatch::removeStage() {
    for (const Held &held : m_held)
        ::unlinkat(m_stageFd, held.staged.constData(), 0);
    m_held.clear();
    if (m_stageFd >= 0) {
        ::close(m_stageFd);
        m_stageFd = -1;
        ::rmdir(m_stage.constData());
    }
}

SaveResult DurableBatch::add(const QByteArray &name, const void *data, int64_t size, bool replace,
                             bool *held) {
    if (held)
        *held = false;
    const QByteArray path = m_folder + '/' + name;
    if (m_folderFd < 0)
        return {SaveStage::Open, m_folderErr};
    struct stat st;
    if (::fstatat(m_folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace)
            return {SaveStage::Open, EEXIST};
        return SaveWholeFile(path, data, size);
    }
    if (m_stageFd < 0 && !m_stageRefused) {
        QByteArray stage = m_folder + "/.tastrell-XXXXXX";
        if (::mkdtemp(stage.data()) != nullptr) {
            m_stage = stage;
            m_stageFd = ::open(m_stage.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_stageFd < 0)
                ::rmdir(m_stage.constData());
        }
        m_stageRefused = m_stageFd < 0;
    }
    if (m_stageFd < 0)
        return SaveWholeFile(path, data, size);
    const QByteArray staged = QByteArray::number(static_cast<qulonglong>(m_held.size()));
    const int fd = ::openat(m_stageFd, staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return {SaveStage::Open, errno};
    const IoResult written = WriteFd(fd, data, size);
    const int closed = ::close(fd) != 0 ? errno : 0;
    if (!written.ok || closed != 0) {
        ::unlinkat(m_stageFd, staged.constData(), 0);
        return {SaveStage::Write, written.ok ? closed : written.err};
    }
    m_held.push_back({name, staged, replace});
    if (held)
        *held = true;
    return {};
}

std::vector<DurableBatch::Outcome> DurableBatch::commit() {
    std::vector<Outcome> outcomes;
    if (m_held.empty())
        return outcomes;
    outcomes.reserve(m_held.size());
    // Every file's bytes on disk before any of them takes its name.
    if (::syncfs(m_stageFd) != 0) {
        const int err = errno;
        for (const Held &held : m_held)
            outcomes.push_back({held.name, {SaveStage::Write, err}});
        removeStage();
        return outcomes;
    }
    std::vector<Held> left;
    for (const Held &held : m_held) {
        int rc = ::renameat2(m_stageFd, held.staged.constData(), m_folderFd, held.name.constData(),
                             held.replace ? 0 : RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL && !held.replace) {
            // A file system without the flag: a link never replaces a name either.
            rc = ::linkat(m_stageFd, held.staged.constData(), m_folderFd, held.name.constData(), 0);
            if (rc == 0)
                ::unlinkat(m_stageFd, held.staged.constData(), 0);
        }
        if (rc != 0) {
            outcomes.push_back({held.name, {SaveStage::Write, errno}});
            left.push_back(held);
        } else {
            outcomes.push_back({held.name, {}});
        }
    }
    m_held = left;
    // The new names on disk: one flush of the folder for all of them.
    if (::fsync(m_folderFd) != 0 && errno != EINVAL) {
        const int err = errno;
        for (Outcome &outcome : outcomes)
            if (outcome.result.ok())
                outcome.result = {SaveStage::Write, err};
    }
    removeStage();
    return outcomes;
}

} // namespace platform
