#include "platform/fileio.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

PosixFile::~PosixFile() {
    close();
}

IoResult PosixFile::openRead(const QString &path) {
    close();
    m_fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    return m_fd < 0 ? Failure(errno) : IoResult{};
}

IoResult PosixFile::openWrite(const QString &path) {
    close();
    m_fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd < 0 ? Failure(errno) : IoResult{};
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

IoResult PosixFile::readOnce(void *data, int64_t size, int64_t &count) {
    count = 0;
    ssize_t n;
    do
        n = ::read(m_fd, data, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return Failure(errno);
    count = n;
    return {};
}

IoResult PosixFile::writeAll(const void *data, int64_t size) {
    return WriteFd(m_fd, data, size);
}

IoResult PosixFile::close() {
    if (m_fd < 0)
        return {};
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc != 0 ? Failure(errno) : IoResult{};
}

SaveResult SaveWholeFile(const QString &path, const void *data, int64_t size) {
    QByteArray target = Native(path);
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
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // A path too long for the name pattern, or a folder that cannot take a new file.
        const int err = errno;
        return {SaveStage::Open, err == EINVAL ? ENAMETOOLONG : err};
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.constData());
        return SaveResult{SaveStage::Write, err};
    };
    if (const IoResult written = WriteFd(fd, data, size); !written.ok)
        return fail(written.err);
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
    return {};
}

IoResult RemoveFile(const QString &path) {
    return ::unlink(Native(path).constData()) != 0 ? Failure(errno) : IoResult{};
}

} // namespace platform
