#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Directory search for ordinary files: regular files whose name does not start with ".".
namespace platform {

struct DirSearch {
    bool ok = true;          // false: the folder could not be searched
    int err = 0;             // errno of the failed search
    QList<QByteArray> names; // bare names as the system gave them, sorted by their bytes
    std::vector<bool> links; // for each name, whether it is a symbolic link (to a regular file)
    bool anyFile = false;    // whether the folder holds any ordinary file, of whatever name
};

// The ordinary files of folder ("" is the process's current folder). With snackFilesOnly, only names
// ending in ".pac" in any letter case.
DirSearch SearchFolder(const QString &folder, bool snackFilesOnly);

// What a folder entry is; a link is looked through.
enum class EntryKind {
    Regular,       // a regular file
    LinkToRegular, // a symbolic link to one
    Folder,        // a folder (never a link to one)
    LinkToFolder,  // a symbolic link to a folder
    Other,         // a FIFO, a socket, a device, or a link to one
    BrokenLink,    // a symbolic link that leads nowhere (err says why: ENOENT, ELOOP, EACCES...)
};
struct FolderEntry {
    QByteArray name; // the bare name as the system gave it
    EntryKind kind;
    int err = 0; // for a broken link, the errno of following it
};
struct FolderListing {
    bool ok = true; // false: the folder could not be listed
    int err = 0;
    std::vector<FolderEntry> entries; // sorted by their names' bytes
};
// Every entry of a folder whose name does not start with ".", with its kind. folder: the system's bytes,
// "" the process's current folder. Asks the system about an entry only where the listing does not say
// what it is (links, and file systems that do not tell).
FolderListing ListFolder(const QByteArray &folder);

// Whether a bare name ends in ".pac", in any letter case.
bool IsSnackFileName(const QByteArray &name);

// folder, "/" when folder is not empty, name.
QString JoinPath(const QString &folder, const QString &name);
// The same path as the system's bytes: the folder's carrying text (PathBytes), the name as listed.
QByteArray NativePath(const QString &folder, const QByteArray &name);

} // namespace platform
