#include "platform/dirsearch.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {
bool IsSnackName(const char *name) {
    const size_t length = std::strlen(name);
    return length >= 4 && strncasecmp(name + length - 4, ".pac", 4) == 0;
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
    // Bytes order, like the stable order of the file systems the files come from, not readdir's.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (snackFilesOnly && !IsSnackName(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names)
        result.names << QFile::decodeName(name);
    return result;
}

FileProbe ProbeFolder(const QString &folder) {
    FileProbe result;
    const QByteArray native = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        result.ok = false;
        result.err = errno;
        return result;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            result.found = true;
            break;
        }
    }
    ::closedir(dir);
    return result;
}

QString JoinPath(const QString &folder, const QString &name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace platform
