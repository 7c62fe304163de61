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

// folder, "/" when folder is not empty, name.
QString JoinPath(const QString &folder, const QString &name);
// The same path as the system's bytes: the folder text encoded for the system, the name as listed.
QByteArray NativePath(const QString &folder, const QByteArray &name);

} // namespace platform
