#include "platform/dirsearch.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
bool IsSnackName(const char *name) {
    const size_t length = std::strlen(name);
    return length >= 4 && strncasecmp(name + length - 4, ".pac", 4) == 0;
}

// A regular file, or a link to one. The directory entry's own type answers without a stat call for
// everything but links and file systems that leave the type unknown.
bool IsRegularFile(int dirFd, const char *name, unsigned char type) {
    if (type == DT_REG)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// An ordinary file: not hidden, and regular.
bool IsOrdinaryFile(int dirFd, const char *name, unsigned char type) {
    return name[0] != '.' && IsRegularFile(dirFd, name, type);
}
} // namespace

DirSearch SearchFolder(const QString &folder, bool snackFilesOnly) {
    DirSearch result;
    const QByteArray native = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        result.ok = false;
        result.err = errno;
        return result;
    }
    const int dirFd = ::dirfd(dir);
    // All names in one block of bytes, each ended by its zero: no allocation per name.
    std::string block;
    std::vector<size_t> starts;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (snackFilesOnly && !IsSnackName(entry->d_name))
            continue;
        if (IsRegularFile(dirFd, entry->d_name, entry->d_type)) {
            starts.push_back(block.size());
            block.append(entry->d_name, std::strlen(entry->d_name) + 1);
        }
    }
    ::closedir(dir);
    // Bytes order, like the stable order of the file systems the files come from, not readdir's.
    std::vector<const char *> names;
    names.reserve(starts.size());
    for (const size_t start : starts)
        names.push_back(block.data() + start);
    std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    result.names.reserve(static_cast<qsizetype>(names.size()));
    for (const char *name : names)
        result.names.append(QFile::decodeName(name));
    return result;
}

FileProbe ProbeFolder(const QString &folder) {
    FileProbe result;
    const QByteArray native = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
#ifdef __linux__
    // The library's directory reader fetches some 32 KiB of entries at once, hundreds of names; the
    // probe wants only the first ordinary file, so it reads a few entries at a time.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result.ok = false;
        result.err = errno;
        return result;
    }
    alignas(dirent64) char chunk[1024];
    ssize_t filled = 0;
    while (!result.found && (filled = ::getdents64(fd, chunk, sizeof chunk)) > 0) {
        for (ssize_t at = 0; at < filled && !result.found;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(chunk + at);
            at += entry->d_reclen;
            result.found = IsOrdinaryFile(fd, entry->d_name, entry->d_type);
        }
    }
    ::close(fd);
#else
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        result.ok = false;
        result.err = errno;
        return result;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (IsOrdinaryFile(::dirfd(dir), entry->d_name, entry->d_type)) {
            result.found = true;
            break;
        }
    }
    ::closedir(dir);
#endif
    return result;
}

QString JoinPath(const QString &folder, const QString &name) {
    if (folder.isEmpty())
        return name;
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

} // namespace platform
