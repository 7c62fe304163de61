#pragma once

#include "platform/savefile.h"
#include "snackfile/snackarchive.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

// Unpacking an archive's snack files (or every file) into a folder, all of it or nothing, never outside
// the folder, without any user interface: the command line and the window word what it reports.

struct UnpackOptions {
    bool all = false;   // every file, not only snack files
    bool force = false; // a regular file already at a target is replaced
};

// One thing unpacking reports about a path: an entry of the archive ("ARCHIVE:inner path" for this
// system), a target under the folder, or the archive itself.
struct UnpackIssue {
    enum Kind {
        ArchiveUnread,   // the archive did not read whole: failure
        EntryRefused,    // an entry that may not be written: refusal
        EntryUnread,     // an entry that does not read: problem
        SameName,        // two entries of one name
        LeftOut,         // a link or device, not written and no reason to write nothing (a note)
        TargetExists,    // a file already at the target, unasked
        LinkOnTheWay,    // a link where a folder is needed
        FileOnTheWay,    // a file (or anything but a folder) where a folder is needed
        TargetNotFile,   // something that is not a regular file at the target
        TargetUnchecked, // the target could not be looked at (err)
        WrittenBefore,   // this run already wrote a file there
        FolderFailed,    // a folder on the way could not be made (err)
        SaveFailed,      // a file could not be written (saved)
    };
    Kind kind = ArchiveUnread;
    QByteArray path;
    ArchiveFailure failure = ArchiveFailure::None;
    UnpackRefusal refusal = UnpackRefusal::None;
    EntryProblem problem = EntryProblem::None;
    int err = 0;
    QString detail; // libarchive's words on ArchiveUnread
    platform::SaveResult saved;
    // Whether it keeps the archive from being unpacked (every kind but LeftOut).
    bool blocks() const { return kind != LeftOut; }
};

struct UnpackResult {
    std::vector<UnpackIssue> issues;
    std::vector<QByteArray> written; // the files on disk, in the archive's order
    bool done() const;               // nothing kept the archive from being unpacked
};

// Unpacks the archive at archivePath into outFolder ("" is the process's current folder), keeping the
// archive's sub-folders, names converted part by part (UnpackNameOf). Everything is decided before
// anything is written: any issue that blocks leaves the folder as it was. The files are then staged in
// one DurableBatch per folder and put in place together; folders made for files that were then not
// written are removed again. writtenBefore: targets an earlier archive of the same run wrote, refused.
UnpackResult UnpackArchive(const QByteArray &archivePath, const QByteArray &outFolder,
                           const UnpackOptions &options, const QSet<QByteArray> &writtenBefore = {});

// The path of a folder's entry: folder, "/" where needed, name.
QByteArray JoinedPath(const QByteArray &folder, const QByteArray &name);
