#pragma once

#include "platform/fileio.h"
#include "platform/filestamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The one writer of every file the program saves, and the lock its writers share on a file.
namespace platform {

// What a writer knew of a file when it read it: whether it was there, its identity and times, and a
// digest of its bytes (empty when they could not be read).
struct FileState {
    bool exists = false;
    FileStamp stamp;
    QByteArray digest;
};
// The state of a file of the given stamp whose bytes were read as data.
FileState StateOfBytes(const FileStamp &stamp, const void *data, int64_t size);

// How long a writer waits for another writer of the file, and how it says that it waits.
struct LockWait {
    int timeoutMs = 10000;
    std::function<void()> waiting; // called once, when the lock is not had at the first try
};

// The advisory lock that this program's writers take on a file for their read, check and write (an
// open-file-description lock, fcntl F_OFD_SETLK, on the whole file), so that no two of them interleave.
// A save that replaces the file puts a new file under the name: a writer that waited on the old one
// finds the name moved on and locks the new file instead. A save in place cut short by a crash is put
// back as the lock is taken. Released by the destructor.
class WriteLock {
public:
    WriteLock() = default;
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    // Locks the file that path names (through symbolic links), waiting at most wait.timeoutMs for
    // another writer; fails with EWOULDBLOCK when the wait runs out. A missing file is held as missing
    // (exists() false), with nothing locked; a failed look at the file is an error, never "no file".
    IoResult acquire(const QByteArray &path, const LockWait &wait = {});
    void release();
    bool held() const { return m_held; }
    bool exists() const { return m_exists; }
    // The file as it was once locked.
    const FileStamp &stamp() const { return m_stamp; }
    // The path with its symbolic links resolved: the name a save replaces.
    const QByteArray &target() const { return m_target; }

private:
    friend class Saver;
    int m_fd = -1;
    bool m_held = false;
    bool m_exists = false;
    bool m_readable = false;
    FileStamp m_stamp;
    QByteArray m_target;
};

// Where a save stopped. Open: the file may not be written (read-only, a folder, no permission) or
// cannot be looked at; Write: a write, flush or rename failed and the file is as it was; Changed: the
// file is not what the writer expected (see change), nothing written; Busy: another writer held the
// file past the wait.
enum class SaveStage { Done, Open, Write, Changed, Busy };
enum class FileChange {
    None,
    Contents, // the same file, other bytes
    Replaced, // another file under the name, with other bytes
    Removed,  // no file under the name
    Created,  // a file under a name that was free
};
struct SaveResult {
    SaveStage failedAt = SaveStage::Done;
    int err = 0;
    FileChange change = FileChange::None;
    // With Changed: the file as it is now, to expect when the user chooses to write over it.
    FileState found;
    // With Write: a save in place stopped because the old bytes could not be kept in
    // UnfinishedSavesFolder(); err is that folder's error, and the file is as it was.
    bool recordNotKept = false;
    bool ok() const { return failedAt == SaveStage::Done; }
};

struct SaveOptions {
    // The file as the writer read it: anything else there is Changed. Null: whatever is there is
    // replaced (a save the user confirmed, a file made by --force).
    const FileState *expected = nullptr;
    // Only a new file: a file already under the name is Changed (Created), nothing written.
    bool createOnly = false;
    // A lock the caller already holds on the path (for its read); otherwise the save takes one.
    WriteLock *lock = nullptr;
    LockWait wait;
};

// Replaces the file at path with size bytes of data so that it is either wholly the new contents or
// left as it was, whatever fails and wherever the process stops. Under the writers' lock, and after
// the check against options.expected: the data goes to a new hidden file beside the target, locked,
// written, given the target's owner, group, permission bits, extended attributes and ACL, flushed,
// then renamed over it, and the folder flushed. A file that can be written but not replaced that way
// (other hard links, a folder that takes no new file, a sticky folder, an owner or group the saver may
// not give) is written in place: its old bytes are read whole and kept durably first (see
// docs/file-safety.md), and put back if the write fails or, after a crash, when the file is next
// locked. A file with no write permission at all is refused, for root too. Temporary files that this
// user's killed saves left in that folder are removed: only those that a record of the save names (see
// docs/file-safety.md), never another file, whatever its name; the folder itself is not listed. SIGINT,
// SIGTERM and SIGHUP at their default action stop the save at its next step, leave the old file and no
// temporary file, and then end the process as they would have.
SaveResult SaveWholeFile(const QByteArray &path, const void *data, int64_t size,
                         const SaveOptions &options = {});
SaveResult SaveWholeFile(const QString &path, const void *data, int64_t size,
                         const SaveOptions &options = {});

// Deletes the file that path names (the name itself, also where it is a symbolic link) under the
// writers' lock, after the same check against options.expected as a save (createOnly and lock are not
// used here). Changed: the file is not what the caller expected (Removed: it is gone already), nothing
// deleted; Open: it cannot be looked at or deleted (err; ENOENT when there is no file and none was
// expected); Busy: another writer held it past the wait.
SaveResult RemoveWholeFile(const QByteArray &path, const SaveOptions &options = {});

// Puts back a file whose save in place was cut short, if this user's saves left a record of it and no
// writer holds it now; nothing otherwise. For readers, before they read a file they may show.
IoResult RecoverUnfinishedSave(const QByteArray &path);

// Whether this user's saves hold a record of an unfinished save in place of the file of this stamp: a
// save in place under way now, or one a crash cut short (the next open puts it back). For readers that
// must not call such a file sound. One look at the record folder a call; its listing is read again
// only when the folder changed.
bool SaveInPlaceUnfinished(const FileStamp &stamp);
// Whether this user's saves hold any such record at all: one look at the record folder.
bool AnyUnfinishedSave();

// Tells a reader of many files, without a look at the record folder for each file, whether a save in
// place may have been under way while they were read: this user's record folder is watched through the
// kernel's change notifications (inotify) and looked at once a call. While it does not exist, the look
// alone tells: the writers never remove it, so missing at two looks it was missing in between. For a
// reader on one thread.
class UnfinishedSaveWatch {
public:
    UnfinishedSaveWatch();
    ~UnfinishedSaveWatch();
    UnfinishedSaveWatch(const UnfinishedSaveWatch &) = delete;
    UnfinishedSaveWatch &operator=(const UnfinishedSaveWatch &) = delete;

    // Whether no record of an unfinished save existed at any moment between the previous call (or the
    // making of the watch) and this one. False where the folder cannot be watched, while any record is
    // there, after any change of its names, and when another folder (or a folder where there was none)
    // is found under its path; a file read in that time is to be looked at one by one
    // (SaveInPlaceUnfinished). Costs one look at the folder, and one non-blocking read of the queue while
    // the folder exists.
    bool quiet();

private:
    void rewatch();
    int m_fd = -1;
    bool m_absent = false; // the folder did not exist at the last look; nothing is watched then
    QByteArray m_folder;
    FileStamp m_folderStamp;
    bool m_records = true; // names were in the folder at the last listing
};

// The folder where saves in place keep the old bytes until the new ones are on disk:
// $XDG_STATE_HOME/tastrell/in-place-saves (~/.local/state when unset); empty when there is no home.
QByteArray UnfinishedSavesFolder();

// Test seam: the next write of the data of a save fails with err (0 clears it).
void InjectWriteFault(int err);

// New files written many at a time into one folder and made durable together, for a tool that writes
// thousands of them: two flushes for all the files instead of two for each. Each file is written,
// unflushed, into a hidden folder of the batch's own inside the target folder; commit() flushes the file
// system once, moves every file to its name (never over a file that appeared since, unless it may be
// replaced) and flushes the folder once, so that a crash leaves each file absent or whole. A file of a
// name that exists, to be replaced, and every file where the hidden folder cannot be made, is saved at
// once by SaveWholeFile instead. The destructor removes whatever was not committed. SIGINT, SIGTERM and
// SIGHUP during the batch fail the files not yet in place and leave no hidden folder.
class DurableBatch {
public:
    // folder: the system's bytes; "" is the process's current folder.
    explicit DurableBatch(const QByteArray &folder);
    ~DurableBatch();
    DurableBatch(const DurableBatch &) = delete;
    DurableBatch &operator=(const DurableBatch &) = delete;
    // Writes the file of a bare name. A name that exists fails at the open with EEXIST unless replace.
    // Done at once, or held for commit() (held is set then).
    SaveResult add(const QByteArray &name, const void *data, int64_t size, bool replace,
                   bool *held = nullptr);
    struct Outcome {
        QByteArray name;
        SaveResult result;
    };
    // Puts every held file in place: one outcome a file, in the order they were added.
    std::vector<Outcome> commit();

private:
    // Stop signals during the batch only note that they came; the batch is then cleaned up and the
    // signal raised again, as during a save.
    std::shared_ptr<void> m_signalGuard;
    struct Held {
        QByteArray name;
        QByteArray staged;
        bool replace;
    };
    void removeStage();
    QByteArray m_folder;
    int m_folderFd = -1;
    int m_folderErr = 0;
    QByteArray m_stage; // the hidden folder's path, empty until made
    int m_stageFd = -1;
    QByteArray m_folderKey;
    // The record that makes the hidden folder provably the batch's, locked while the batch lives.
    std::shared_ptr<void> m_record;
    bool m_stageRefused = false;
    std::vector<Held> m_held;
};

} // namespace platform
