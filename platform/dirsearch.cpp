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

// Calls visit with the name of every ordinary file of folder until it returns false. False with err
// when the folder cannot be searched.
template <typename Visit> bool VisitOrdinaryFiles(const QString &folder, int &err, Visit visit) {
    const QByteArray native = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        err = errno;
        return false;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!visit(entry->d_name))
            break;
    }
    ::closedir(dir);
    return true;
}
} // namespace

DirSearch SearchFolder(const QString &folder, bool snackFilesOnly) {
    DirSearch result;
    // Bytes order, like the stable order of the file systems the files come from, not readdir's.
    std::vector<QByteArray> names;
    result.ok = VisitOrdinaryFiles(folder, result.err, [&](const char *name) {
        if (!snackFilesOnly || IsSnackName(name))
            names.emplace_back(name);
        return true;
    });
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names)
        result.names << QFile::decodeName(name);
    return result;
}

FileProbe ProbeFolder(const QString &folder) {
    FileProbe result;
    result.ok = VisitOrdinaryFiles(folder, result.err, [&](const char *) {
        result.found = true;
        return false;
    });
    return result;
}

QString JoinPath(const QString &folder, const QString &name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace platform
