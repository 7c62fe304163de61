#pragma once

#include "platform/filestamp.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackio.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// An archive of snack files shown as a folder that cannot be written: its snack entries, each under its
// inner path converted for this system (SystemPath), in the archive's order. The archive is read once;
// it is read again only when the file at its path changes.
class ArchiveFolder {
public:
    struct Snack {
        QByteArray name;  // the inner path for this system, unique within the archive
        QByteArray bytes; // the whole snack file
    };
    // A file entry that may be a snack file and is not listed: its bytes did not read whole (a bad
    // checksum, damaged data, encryption) or its name holds control characters; or a snack file whose
    // name comes out the same as an earlier one's (problem None). A file too large to be a snack file
    // is no snack file and is not counted.
    struct LeftOut {
        QByteArray path;      // the inner path as the archive stores it
        EntryProblem problem; // why, or None for a repeated name
    };

    // Whether folder names a regular file that opens as an archive ("" is no archive).
    static bool IsArchive(const QString &folder);

    // Reads the archive at path. The snack entries that read whole and without a problem are kept; an
    // entry whose name comes out the same as an earlier one's is left out.
    explicit ArchiveFolder(const QString &path);

    // Whether the file at the path is still the one read.
    bool unchanged() const;

    QString path() const { return m_path; }
    bool ok() const { return m_failure == ArchiveFailure::None; }
    ArchiveFailure failure() const { return m_failure; }
    int err() const { return m_err; }
    const std::vector<Snack> &snacks() const { return m_snacks; }
    const std::vector<LeftOut> &leftOut() const { return m_leftOut; }
    // The bytes of the snack of that name, or none.
    const QByteArray *bytesOf(const QByteArray &name) const;

private:
    QString m_path;
    platform::FileStamp m_stamp;
    ArchiveFailure m_failure = ArchiveFailure::None;
    int m_err = 0;
    std::vector<Snack> m_snacks;
    std::vector<LeftOut> m_leftOut;
    QHash<QByteArray, int> m_index;
};

// Copies a snack file kept in memory into buffer (bufferSize bytes) under the rules a read from disk
// follows: an empty file, one of bufferSize bytes or more, or one shorter than the snack header is
// refused and leaves the buffer untouched.
SnackReadResult ReadArchivedSnack(const QByteArray &bytes, uint8_t *buffer, int bufferSize);
