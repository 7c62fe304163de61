#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The desktop's list of recently used files: recently-used.xbel in the user's data folder, in the
// freedesktop desktop bookmark format that GTK's and KDE's file choosers, launchers and "recent" views
// read and write.
namespace platform {

// A file to put on the list, and the program that used it.
struct RecentFile {
    QByteArray path;  // absolute, as the system's bytes
    QString mimeType; // the file's type
    QString appName;  // the name the program is listed under
    QString appExec;  // the program's command line, %u standing for the file's URI
};

// $XDG_DATA_HOME/recently-used.xbel, or ~/.local/share/recently-used.xbel when XDG_DATA_HOME is unset
// or not absolute.
QString RecentlyUsedPath();

// The file URI of an absolute path given as the system's bytes, escaped as GLib escapes it, so that the
// list holds one entry for a file whichever program used it last; doubled slashes count as one.
QByteArray FileUri(const QByteArray &path);

// The list's text with the file added, or, when it is there already, marked used again at now by this
// program (its count up by one). Every other entry, and what other programs keep in this one, stays.
// xbel empty: a new list. Empty when xbel is no bookmark list that can be added to: it is left alone.
QByteArray AddRecentFile(const QByteArray &xbel, const RecentFile &file, const QDateTime &now);

// Puts the file on the list file: under the lock file the desktop's other writers take
// (recently-used.xbel.lock), the list is read, the file added and the list replaced whole. False when
// the list was left as it was (no lock within half a second, a list that does not read, a failed write).
bool AddToRecentlyUsed(const RecentFile &file);

} // namespace platform
