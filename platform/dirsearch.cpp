#include "platform/dirsearch.h"

#include "platform/fileio.h"
#include "platform/pathtext.h"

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
bool IsSnackName(const char *name, size_t length) {
    if (length < 4)
        return false;
    // ASCII letters alone change case here, whatever the locale, as strncasecmp does in the C locale.
    const char *end = name + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'p' && (end[2] | 0x20) == 'a' && (end[3] | 0x20) == 'c';
}

bool IsSnackName(const char *name) {
    return IsSnackName(name, std::strlen(name));
}

enum class FileKind { Other, Regular, LinkToRegular };

// A regular file, or a link to one. The directory entry's own type answers without a stat call for
// everything but links and file systems that leave the type unknown.
FileKind KindOf(int dirFd, const char *name, unsigned char type) {
    if (type == DT_REG)
        return FileKind::Regular;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return FileKind::Other;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return FileKind::Other;
        if (S_ISREG(st.st_mode))
            return FileKind::Regular;
        if (!S_ISLNK(st.st_mode))
            return FileKind::Other;
    }
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) ? FileKind::LinkToRegular
                                                                      : FileKind::Other;
}

// Calls visit with the folder's descriptor, the name and the listed type of every entry of folder whose
// name does not start with ".". False with err when the folder cannot be searched. The entries are read
// many at once.
template <typename Visit> bool VisitEntries(const QByteArray &native, int &err, Visit visit) {
    constexpr size_t chunkBytes = 32768;
#ifdef __linux__
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        err = errno;
        return false;
    }
    std::vector<char> chunk(chunkBytes);
    ssize_t filled = 0;
    while ((filled = ::getdents64(dirFd, chunk.data(), chunk.size())) > 0) {
        for (ssize_t at = 0; at < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(chunk.data() + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.')
                visit(dirFd, entry->d_name, entry->d_type);
        }
    }
    const bool listed = filled == 0;
    if (!listed)
        err = errno;
    ::close(dirFd);
    return listed;
#else
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        err = errno;
        return false;
    }
    while (const dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            visit(::dirfd(dir), entry->d_name, entry->d_type);
    ::closedir(dir);
    return true;
#endif
}

// Calls visit with the name and kind of every ordinary file of folder. False with err when the folder
// cannot be searched.
template <typename Visit> bool VisitOrdinaryFiles(const QString &folder, int &err, Visit visit) {
    return VisitEntries(NativeFolder(folder), err, [&visit](int dirFd, const char *name, unsigned char type) {
        if (const FileKind kind = KindOf(dirFd, name, type); kind != FileKind::Other)
            visit(name, kind);
    });
}

// The kind of a folder entry from its listed type, asking the system only when that does not say.
EntryKind EntryKindOf(int dirFd, const char *name, unsigned char type, int &err) {
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            err = errno;
            return EntryKind::BrokenLink;
        }
        type = S_ISREG(st.st_mode)   ? DT_REG
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_FIFO;
    }
    if (type == DT_REG)
        return EntryKind::Regular;
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type != DT_LNK)
        return EntryKind::Other;
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        err = errno;
        return EntryKind::BrokenLink;
    }
    return S_ISREG(st.st_mode)   ? EntryKind::LinkToRegular
           : S_ISDIR(st.st_mode) ? EntryKind::LinkToFolder
                                 : EntryKind::Other;
}
} // namespace

DirSearch SearchFolder(const QString &folder, bool snackFilesOnly) {
    DirSearch result;
    // All names in one block of bytes, each after a byte that says whether it is a link and ended by
    // its zero: no allocation per name.
    std::string block;
    std::vector<size_t> starts;
    result.ok = VisitOrdinaryFiles(folder, result.err, [&](const char *name, FileKind kind) {
        result.anyFile = true;
        if (!snackFilesOnly || IsSnackName(name)) {
            block.push_back(kind == FileKind::LinkToRegular ? 'L' : 'F');
            starts.push_back(block.size());
            block.append(name, std::strlen(name) + 1);
        }
    });
    // Bytes order, like the stable order of the file systems the files come from, not readdir's.
    std::vector<const char *> names;
    names.reserve(starts.size());
    for (const size_t start : starts)
        names.push_back(block.data() + start);
    std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    result.names.reserve(static_cast<qsizetype>(names.size()));
    result.links.reserve(names.size());
    for (const char *name : names) {
        result.names.append(QByteArray(name));
        result.links.push_back(name[-1] == 'L');
    }
    return result;
}

FolderListing ListFolder(const QByteArray &folder) {
    FolderListing listing;
    // The names in one block of bytes, each ended by its zero, sorted there; the entries are made in
    // their order, so that a walk through them reads memory in order.
    struct Listed {
        size_t start;
        EntryKind kind;
        int err;
    };
    std::string block;
    std::vector<Listed> listed;
    listing.ok = VisitEntries(folder.isEmpty() ? QByteArray(".") : folder, listing.err,
                              [&](int dirFd, const char *name, unsigned char type) {
                                  int err = 0;
                                  const EntryKind kind = EntryKindOf(dirFd, name, type, err);
                                  listed.push_back({block.size(), kind, err});
                                  block.append(name, std::strlen(name) + 1);
                              });
    const char *const names = block.data();
    std::sort(listed.begin(), listed.end(), [names](const Listed &a, const Listed &b) {
        return std::strcmp(names + a.start, names + b.start) < 0;
    });
    listing.entries.reserve(listed.size());
    for (const Listed &entry : listed)
        listing.entries.push_back({QByteArray(names + entry.start), entry.kind, entry.err});
    return listing;
}

bool IsSnackFileName(const QByteArray &name) {
    return IsSnackName(name.constData(), static_cast<size_t>(name.size()));
}

QString JoinPath(const QString &folder, const QString &name) {
    if (folder.isEmpty())
        return name;
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

QByteArray NativePath(const QString &folder, const QByteArray &name) {
    if (folder.isEmpty())
        return name;
    return PathBytes(folder) + '/' + name;
}

} // namespace platform
