#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>

class QWidget;
class SnackFolderCache;

// What the gallery asks of the window whose snack list it shows: the list's folder and cache, its open
// snack, and a move in the list to another file. The main window implements it; the gallery knows
// nothing else of it.
class GalleryHost {
public:
    virtual ~GalleryHost() = default;

    // The window the gallery belongs to: its parent; hidden by the program, it closes the gallery too.
    virtual QWidget &hostWindow() = 0;
    // The colour that marks the list's open entry.
    virtual QRgb highlightColor() const = 0;
    // The folder the list shows, as its folder field holds it.
    virtual QString folderText() const = 0;
    // What the list's last scan learned of its folder; the gallery reads and refreshes it.
    virtual SnackFolderCache &snackFolder() = 0;
    // The open snack's file name as the system gave it, empty for a new document.
    virtual QByteArray currentFileName() const = 0;
    // Whether the open snack has edits not yet saved.
    virtual bool modified() const = 0;
    // Makes the list's entry of a file of its folder current and open, as a move in the list does
    // (asking to save first); false when the list stays or holds no entry of that file.
    virtual bool SelectFile(const QByteArray &name) = 0;
    // The list looks at its folder again a moment later: the gallery found it changed.
    virtual void FollowDiskSoon() = 0;

protected:
    GalleryHost() = default;
    GalleryHost(const GalleryHost &) = default;
    GalleryHost &operator=(const GalleryHost &) = default;
};
