#pragma once

#include "platform/folderwatch.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SnackHeader;
class ArchiveFolder;

// What a read of a snack file tells of it besides its readability: the header's texts and numbers that a
// view of the whole folder shows, sorts and searches by, without reading the file again.
struct SnackSummary {
    QByteArray texts;  // the name's Shift-JIS bytes as shown, then the comment's
    int nameBytes = 0; // how many of texts are the name
    uint8_t kind = 0;  // kind or action code
    uint32_t calories = 0;
    // Year, month, day, hour, minute, second as stored; the year is 0 for an unopened snack.
    std::array<uint16_t, 6> opened{};
    // Which read this is: a new number at every read of any file, 0 for no read. What was worked out
    // from a summary stays good while its serial does.
    uint32_t serial = 0;

    bool read() const { return serial != 0; }
    QByteArray name() const { return texts.left(nameBytes); }
    QByteArray comment() const { return texts.mid(nameBytes); }
    // The summary of a header just read, with a serial of its own.
    static SnackSummary Of(const SnackHeader &header);
};

// What the snack list learned of its folder at the last scan, kept for the next one and checked
// against the disk before every use: the folder's snack files in byte order, and for each whether it
// read as a snack file. Owned by the main window; knows nothing of rows or windows.
class SnackFolderCache {
public:
    SnackFolderCache();
    SnackFolderCache(const SnackFolderCache &) = delete;
    SnackFolderCache &operator=(const SnackFolderCache &) = delete;

    // How the entries are checked against the disk.
    enum class Check {
        Notifications, // the kernel's change notifications, with a stamp check of linked files
        FileByFile,    // a stamp of every file at every refresh
    };

    struct Entry {
        QByteArray name; // as the system gave it
        // Taken as the file was last read, or at the listing for a file known from before; size -1
        // when there is none. Under notifications a file is read without one and stamped afterwards
        // (see stampPending): known with size -1 means its stamp is still to be taken.
        platform::FileStamp stamp;
        bool link = false; // the name is a symbolic link
        // readable holds only while known: a file not known is read again at the next scan. A file whose
        // changes neither check can vouch for (a link, a file with more than one name, a file with times
        // too recent or too coarse to tell two writes apart) is never known, and read at every scan.
        bool known = false;
        bool readable = false;
        // What the last read of this file found, kept with it while it is known; none after a read that
        // failed or was refused, and none for a file not read since it changed.
        SnackSummary summary;
        // An archive's entry: the whole snack file, read from the archive once (the archive is not
        // read again for it); empty for a file on disk.
        QByteArray archived;
    };
    using Entries = std::vector<Entry>;

    // Brings the entries of folder ("" is the process's current folder) up to date with the disk. The
    // returned list stays valid while it is used, also when a nested scan refreshes again. A folder text
    // that names an archive file lists the archive's snack files, read-only (archive()).
    std::shared_ptr<Entries> refresh(const QString &folder);

    // The archive the last refresh listed, or none when it listed a folder.
    const ArchiveFolder *archive() const { return m_archive.get(); }
    // The bytes of an archive's snack file of that name when the last refresh listed folder as an
    // archive; none otherwise.
    const QByteArray *archivedBytes(const QString &folder, const QByteArray &name) const;
    // True once after a refresh that read an archive anew and found it damaged or unreadable, or found
    // entries it could not list (ArchiveFolder::leftOut).
    bool takeArchiveNotice();

    // The folder's listing at the last refresh.
    bool ok() const { return m_ok; }
    // What the list and the gallery say of a folder that could not be listed at the last refresh, in the
    // program's words; empty when it could.
    QString problem() const;
    int err() const { return m_err; }
    bool anyFile() const { return m_anyFile; }
    Check check() const { return m_check; }

    // Whether an entry may be read without a stamp (ReadListedSnackBytes): under notifications, a name
    // the listing gave as a regular file. Its stamp is taken afterwards, by its name.
    bool readsUnstamped(const Entry &entry) const { return m_check == Check::Notifications && !entry.link; }

    // What a scan learned of an entry by reading it, with the stamp taken as it was read, or none for a
    // file read without one: only a readable file that a check can vouch for is remembered, so that a
    // file that cannot be read or is refused is tried again at every scan. header: the header
    // just read, summed up for the entry when it is readable.
    void Learn(Entry &entry, bool readable, const platform::FileStamp *stamp,
               const SnackHeader *header = nullptr);

    // Whether the entries the last refresh left are those of before, as a scan would show them: the same
    // names, and each file known then still known to be what was read. A file no check vouches for is
    // read at every scan, and not looked at here.
    bool SameAs(const Entries &before) const;
    // Called from the event loop when the kernel tells of a change in the folder, once until the next
    // refresh; never where the folder's changes are checked file by file.
    void setOnChangesPending(std::function<void()> onPending) { m_watch.setOnPending(std::move(onPending)); }

    // The entries as the last refresh left them, and the folder they are of.
    std::shared_ptr<Entries> entries() const { return m_entries; }
    QString folder() const { return m_folder; }
    // Reads, as a scan outside the list's rows does, every entry that has no summary: a file not read
    // since it changed, and every file that did not read (tried again each time, as a scan does). No
    // message is shown. For views of the whole folder between two scans of the list; returns how many
    // were read.
    int ReadUnsummarised();

    // The names a scan is still to read from entries from index on: every file not known.
    static std::vector<QByteArray> NamesToRead(const Entries &entries, size_t index);

    // Stamps up to limit of the files read without a stamp, by their names: a file with more than one
    // name, or no longer a regular file, is then no longer known and is read again at the next scan. A
    // change between the read and the stamp is notified, and the next refresh reads the file again.
    // False once none is left. Every refresh first stamps all that are left; the rest of the time they
    // are stamped a few thousand at a time when the event loop is idle.
    bool stampPending(int limit);
    bool stampsPending() const { return !m_unstamped.empty(); }

    // Tests: check file by file even where notifications are trusted.
    void setForceFileByFile(bool force) { m_forceFileByFile = force; }
    // Tests: how long a file must have been left alone before its stamp alone vouches for it.
    void setSettledSeconds(int seconds) { m_settledSeconds = seconds; }
    // Forgets everything: the next refresh lists and reads the folder from scratch.
    void clear();

private:
    // Whether a check can vouch that a file with this stamp has not changed while its stamp stays.
    bool trusted(const Entry &entry, int64_t now) const;
    void relist(const QString &folder, const std::vector<std::string> &changedNames, bool keep);
    void listArchive(const QString &folder);

    QString m_folder;
    bool m_valid = false;
    bool m_ok = true;
    int m_err = 0;
    bool m_anyFile = false;
    Check m_check = Check::FileByFile;
    bool m_forceFileByFile = false;
    // A file changed less than this many seconds before it was stamped may change again within the same
    // tick of its times without its stamp showing it.
    int m_settledSeconds = 2;
    platform::FileStamp m_folderStamp;
    platform::FolderWatch m_watch;
    // Where in m_entries the files read without a stamp are, in the order they were read: a step looks
    // at these alone, not at every entry of a large folder.
    std::vector<size_t> m_unstamped;
    QTimer m_stampTimer; // stamps files read without a stamp while the event loop is idle
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    // The archive listed in place of a folder; its failure not yet reported.
    std::shared_ptr<const ArchiveFolder> m_archive;
    bool m_archiveNoticeNew = false;
};
