#include "platform/savefile.h"

#include "platform/syscalls.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int g_injectedWriteFault = 0;

IoResult Failure(int err) {
    return {false, err};
}

QByteArray Digest(const void *data, int64_t size) {
    return QCryptographicHash::hash(
        QByteArrayView(static_cast<const char *>(data), static_cast<qsizetype>(size)),
        QCryptographicHash::Sha256);
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder part of a path, "." for a bare name.
QByteArray FolderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Refusals of the folder, as against a disk that fails: where these stop a new file, the file itself
// may still be written.
bool Refusal(int err) {
    return err == EACCES || err == EPERM;
}

// ---- Signals ----

volatile std::sig_atomic_t g_caughtSignal = 0;
int g_guardDepth = 0;
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteStopSignal(int signal) {
    g_caughtSignal = signal;
}

// While a save runs, the signals that would end the process only note that they came: the save stops
// at its next step, cleans up and leaves the old file, and the signal is raised again once it is over.
// Signals the program handles or ignores itself are left alone.
class SignalGuard {
public:
    SignalGuard() {
        if (g_guardDepth++ > 0)
            return;
        for (size_t i = 0; i < kStopSignals.size(); ++i) {
            struct sigaction old {};
            if (::sigaction(kStopSignals[i], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
                old.sa_handler != SIG_DFL)
                continue;
            struct sigaction note {};
            note.sa_handler = NoteStopSignal;
            sigemptyset(&note.sa_mask);
            note.sa_flags = SA_RESTART;
            m_installed[i] = ::sigaction(kStopSignals[i], &note, nullptr) == 0;
        }
    }
    ~SignalGuard() {
        if (--g_guardDepth > 0)
            return;
        bool any = false;
        for (size_t i = 0; i < kStopSignals.size(); ++i) {
            if (!m_installed[i])
                continue;
            any = true;
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigemptyset(&standard.sa_mask);
            ::sigaction(kStopSignals[i], &standard, nullptr);
        }
        const int signal = g_caughtSignal;
        g_caughtSignal = 0;
        if (any && signal != 0)
            ::raise(signal);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;
    static bool caught() { return g_caughtSignal != 0; }

private:
    std::array<bool, kStopSignals.size()> m_installed{};
};

// ---- Locks ----

// An open-file-description lock on the whole file: 0, or the errno.
int LockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (sys::fcntlLock(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool HeldByAnother(int err) {
    return err == EAGAIN || err == EACCES;
}

// File systems that keep no such locks (some network and FUSE ones): their files are saved unlocked.
bool LocksUnsupported(int err) {
    return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS;
}

int64_t MonotonicMs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Pause(int ms) {
    struct timespec pause {
        ms / 1000, (ms % 1000) * 1000000L
    };
    ::nanosleep(&pause, nullptr);
}

// ---- Reading and writing whole files by descriptor ----

// The whole of an open file from its start; 0, or the errno.
int ReadWhole(int fd, QByteArray &bytes) {
    struct stat st;
    if (sys::fstat(fd, &st) != 0)
        return errno;
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    int64_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = sys::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return errno;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return 0;
}

// positioned: written from the file's start with pwrite (a file written in place); data: the bytes of
// the save itself, which the test seam's injected fault hits.
int WriteWhole(int fd, const void *data, int64_t size, bool positioned, bool isData = false) {
    if (isData && g_injectedWriteFault != 0) {
        const int err = g_injectedWriteFault;
        g_injectedWriteFault = 0;
        return err;
    }
    const auto *p = static_cast<const char *>(data);
    int64_t done = 0;
    while (done < size) {
        const size_t chunk = static_cast<size_t>(size - done);
        const ssize_t n =
            positioned ? sys::pwrite(fd, p + done, chunk, done) : sys::write(fd, p + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

// Flushes a folder's entries, so that a rename or a new name in it survives a power cut. File systems
// that cannot flush a folder say EINVAL.
int FlushFolder(const QByteArray &folder) {
    const int fd = sys::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = sys::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    sys::close(fd);
    return err;
}

// ---- Temporary files ----

int MakeFolders(const QByteArray &path);

// A save's temporary file and a batch's hidden folder are made beside their target, under a name drawn
// at random. Before either is made, the save makes a record of it in this user's state folder, named by
// the target folder's device and inode, the kind and the random part, and keeps that record locked
// while it lives. A name in a folder is this program's own only when such a record names it: whatever
// else is there, whoever made it and whatever it is called, is left alone. A record whose lock is free
// belongs to a save that was killed; the next save in that folder removes what it names and then the
// record. So no save lists the target folder: it lists only the records, which hold the saves under way
// and the leftovers of killed ones.
constexpr char kTempPrefix[] = ".tastrell-tmp-";    // a save's temporary file
constexpr char kStagePrefix[] = ".tastrell-batch-"; // a batch's hidden folder
constexpr int kTokenLength = 12;                    // letters and digits: 71 bits
constexpr char kFileKind = 'f';
constexpr char kStageKind = 'd';

// Where the records of temporaries live: $XDG_STATE_HOME/tastrell/temporaries; empty without a home.
QByteArray RecordsOfTemporaries() {
    const QByteArray saves = UnfinishedSavesFolder();
    return saves.isEmpty() ? QByteArray() : FolderOf(saves) + "/temporaries";
}

QByteArray RandomToken() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray token(kTokenLength, '\0');
    for (char &c : token)
        c = kLetters[QRandomGenerator::system()->bounded(int(sizeof(kLetters) - 1))];
    return token;
}

bool IsToken(const QByteArray &token) {
    return token.size() == kTokenLength && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// The start of the names of the records of temporaries in a folder: its device and inode. Empty when
// the folder cannot be looked at.
QByteArray FolderKey(const struct stat &folder) {
    return QByteArray::number(qulonglong(folder.st_dev), 16) + '-' +
           QByteArray::number(qulonglong(folder.st_ino), 16) + '-';
}
QByteArray FolderKey(const QByteArray &folder) {
    struct stat st;
    if (sys::fstatat(AT_FDCWD, folder.constData(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return QByteArray();
    return FolderKey(st);
}

// The record of one temporary of a save under way, locked while it lives.
class TemporaryRecord {
public:
    TemporaryRecord() = default;
    ~TemporaryRecord() { keep(); }
    TemporaryRecord(const TemporaryRecord &) = delete;
    TemporaryRecord &operator=(const TemporaryRecord &) = delete;

    // Makes and locks the record of the temporary of kind and token in the folder of key; false when
    // none can be made (no home, a state folder that takes no file, no locks there): the temporary is
    // then made unrecorded, and a kill would leave it to the user.
    bool make(const QByteArray &key, char kind, const QByteArray &token) {
        keep();
        const QByteArray folder = RecordsOfTemporaries();
        if (key.isEmpty() || folder.isEmpty())
            return false;
        const QByteArray path = folder + '/' + key + kind + '-' + token;
        constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = sys::open(path.constData(), kFlags, 0600);
        if (fd < 0 && errno == ENOENT && MakeFolders(folder) == 0)
            fd = sys::open(path.constData(), kFlags, 0600);
        if (fd < 0)
            return false;
        // A clean-up that came between the making and the lock took the record for a killed save's
        // and removed it: then it has no name left, and is of no use.
        struct stat st;
        if (LockWhole(fd) != 0 || sys::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            sys::unlink(path.constData());
            sys::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        return true;
    }
    // The temporary is gone (renamed to its target, or removed): so is its record.
    void done() {
        if (m_fd >= 0)
            sys::unlink(m_path.constData());
        keep();
    }
    // The temporary may still be there: its record stays, for the next save in that folder.
    void keep() {
        if (m_fd >= 0)
            sys::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

// Names a batch gives the files in its hidden folder: decimal numbers.
bool IsStagedName(const char *name) {
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// Removes the temporary of kind and token in folder that a killed save left; true when nothing of it
// is left to remove: removed, never made, or something else under its name (which is left alone).
bool RemoveLeftover(const QByteArray &folder, char kind, const QByteArray &token) {
    const QByteArray path = folder + '/' + (kind == kFileKind ? kTempPrefix : kStagePrefix) + token;
    struct stat st;
    if (sys::fstatat(AT_FDCWD, path.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (kind == kFileKind) {
        if (!S_ISREG(st.st_mode))
            return true;
        return sys::unlink(path.constData()) == 0 || errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode))
        return true;
    // A batch's hidden folder: the files it put there, then the folder if nothing else is in it.
    const int stage = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stage < 0)
        return errno == ENOENT;
    bool removed = true;
    if (DIR *inside = ::fdopendir(::dup(stage))) {
        while (const struct dirent *entry = ::readdir(inside)) {
            struct stat staged;
            if (IsStagedName(entry->d_name) &&
                ::fstatat(stage, entry->d_name, &staged, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(staged.st_mode) && ::unlinkat(stage, entry->d_name, 0) != 0 && errno != ENOENT)
                removed = false;
        }
        ::closedir(inside);
    }
    ::close(stage);
    if (::rmdir(path.constData()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        removed = false;
    return removed;
}

// Removes what killed saves and batches left in the folder of key (see FolderKey): each temporary that
// a record of this user's names, and whose record no live save holds.
void RemoveStaleTemporaries(const QByteArray &folder, const QByteArray &key) {
    if (key.isEmpty())
        return;
    const QByteArray records = RecordsOfTemporaries();
    if (records.isEmpty())
        return;
    DIR *dir = sys::opendir(records.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(key) || name.size() < key.size() + 2 || name[key.size() + 1] != '-')
            continue;
        const char kind = name[key.size()];
        const QByteArray token = name.mid(key.size() + 2);
        if ((kind != kFileKind && kind != kStageKind) || !IsToken(token))
            continue;
        const int fd = sys::openat(dirFd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Free, and still under its name: its save is gone, and no other clean-up has it.
        struct stat st;
        if (LockWhole(fd) == 0 && sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
            RemoveLeftover(folder, kind, token))
            sys::unlinkat(dirFd, entry->d_name);
        sys::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file in the folder of key, recorded in record (see TemporaryRecord): its descriptor,
// or -1 with err.
int MakeTemporary(const QByteArray &folder, const QByteArray &key, QByteArray &name, TemporaryRecord &record,
                  int &err) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray token = RandomToken();
        record.make(key, kFileKind, token);
        const QByteArray path = folder + '/' + kTempPrefix + token;
        const int fd = sys::createNew(path.constData(), 0600);
        if (fd >= 0) {
            name = path;
            return fd;
        }
        err = errno;
        record.done();
        if (err != EEXIST)
            return -1;
    }
    return -1;
}

// Carries the extended attributes (tags, ratings, origins, ACLs) of one file over to another, where the
// saver may set them; 0, or the errno of a failure that is not a refusal.
int CopyAttributes(int from, int to) {
    const auto skippable = [](int err) {
        return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == ENODATA ||
               err == ENOSYS;
    };
    ssize_t length = sys::flistxattr(from, nullptr, 0);
    if (length < 0)
        return skippable(errno) ? 0 : errno;
    if (length == 0)
        return 0;
    QByteArray names(static_cast<qsizetype>(length), '\0');
    length = sys::flistxattr(from, names.data(), static_cast<size_t>(names.size()));
    if (length < 0)
        return skippable(errno) ? 0 : errno;
    names.truncate(static_cast<qsizetype>(length));
    QByteArray value;
    for (qsizetype at = 0; at < names.size();) {
        const char *name = names.constData() + at;
        at += qsizetype(std::strlen(name)) + 1;
        ssize_t size = sys::fgetxattr(from, name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<qsizetype>(size));
            size = sys::fgetxattr(from, name, value.data(), static_cast<size_t>(value.size()));
        }
        if (size < 0) {
            if (skippable(errno))
                continue;
            return errno;
        }
        if (sys::fsetxattr(to, name, value.constData(), static_cast<size_t>(size)) != 0 && !skippable(errno))
            return errno;
    }
    return 0;
}

// ---- The record of a save in place ----

// Kept in this user's state folder, named by the file's device and inode, before the first byte of the
// file changes: the old bytes and the new ones, and a digest of the record itself. A file found with
// neither the old nor the new bytes, but with each byte the old or the new one at its place (what a
// write cut short leaves), gets its old bytes back; a file that is not such a mix is some other file
// that has since taken the inode, and is left alone.
constexpr char kRecordMagic[] = "TASTRELL-INPLACE1";
constexpr int kRecordMagicLength = sizeof(kRecordMagic) - 1;
constexpr int kDigestLength = 32;
constexpr int kRecordFixed = kRecordMagicLength + 5 * 8;

QByteArray RecordPath(const FileStamp &stamp) {
    const QByteArray folder = UnfinishedSavesFolder();
    if (folder.isEmpty())
        return QByteArray();
    return folder + '/' + QByteArray::number(qulonglong(stamp.device), 16) + '-' +
           QByteArray::number(qulonglong(stamp.inode), 16);
}

// Makes a folder and any missing parents, private to the user; 0, or the errno.
int MakeFolders(const QByteArray &path) {
    if (sys::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const QByteArray parent = FolderOf(path);
    if (parent == path || parent == ".")
        return ENOENT;
    if (const int err = MakeFolders(parent); err != 0)
        return err;
    return sys::mkdir(path.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

struct Record {
    QByteArray old;
    QByteArray fresh;
};

QByteArray EncodeRecord(const QByteArray &target, const FileStamp &stamp, const QByteArray &old,
                        const void *data, int64_t size) {
    QByteArray record(kRecordMagic, kRecordMagicLength);
    const auto number = [&record](quint64 value) {
        char bytes[8];
        qToLittleEndian(value, bytes);
        record.append(bytes, 8);
    };
    number(stamp.device);
    number(stamp.inode);
    number(quint64(target.size()));
    number(quint64(old.size()));
    number(quint64(size));
    record.append(target);
    record.append(old);
    record.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    record.append(Digest(record.constData(), record.size()));
    return record;
}

bool DecodeRecord(const QByteArray &bytes, const FileStamp &stamp, Record &record) {
    if (bytes.size() < kRecordFixed + kDigestLength ||
        !bytes.startsWith(QByteArray(kRecordMagic, kRecordMagicLength)))
        return false;
    const qsizetype bodySize = bytes.size() - kDigestLength;
    if (Digest(bytes.constData(), bodySize) != bytes.right(kDigestLength))
        return false;
    quint64 numbers[5];
    std::memcpy(numbers, bytes.constData() + kRecordMagicLength, sizeof numbers);
    for (quint64 &number : numbers)
        number = qFromLittleEndian(number);
    const quint64 pathSize = numbers[2];
    const quint64 oldSize = numbers[3];
    const quint64 newSize = numbers[4];
    if (numbers[0] != stamp.device || numbers[1] != stamp.inode || pathSize > quint64(bodySize) ||
        oldSize > quint64(bodySize) || newSize > quint64(bodySize) ||
        kRecordFixed + pathSize + oldSize + newSize != quint64(bodySize))
        return false;
    record.old = bytes.mid(qsizetype(kRecordFixed + pathSize), qsizetype(oldSize));
    record.fresh = bytes.mid(qsizetype(kRecordFixed + pathSize + oldSize), qsizetype(newSize));
    return true;
}

// Whether every byte of now is the old or the new byte at its place, at a length from the shorter's to
// the longer's: what a write of the new bytes over the old ones leaves wherever it stops, flushed or not.
bool IsMixOf(const QByteArray &now, const QByteArray &old, const QByteArray &fresh) {
    if (now.size() < std::min(old.size(), fresh.size()) || now.size() > std::max(old.size(), fresh.size()))
        return false;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const bool asOld = i < old.size() && now[i] == old[i];
        const bool asNew = i < fresh.size() && now[i] == fresh[i];
        if (!asOld && !asNew)
            return false;
    }
    return true;
}

int WriteRecordedOld(int fd, const QByteArray &old) {
    if (const int err = WriteWhole(fd, old.constData(), old.size(), true); err != 0)
        return err;
    if (sys::ftruncate(fd, old.size()) != 0)
        return errno;
    return sys::fsync(fd) != 0 ? errno : 0;
}

// Under the file's lock: puts back the old bytes of a save in place that did not finish. 0, or the
// errno of what failed (the record is kept then).
int RecoverLocked(int fd, bool readable, const FileStamp &stamp) {
    const QByteArray path = RecordPath(stamp);
    if (path.isEmpty())
        return 0;
    const int recordFd = sys::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (recordFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    QByteArray bytes;
    const int readErr = ReadWhole(recordFd, bytes);
    sys::close(recordFd);
    if (readErr != 0)
        return readErr;
    Record record;
    if (!DecodeRecord(bytes, stamp, record)) {
        sys::unlink(path.constData());
        return 0;
    }
    if (!readable)
        return EACCES;
    QByteArray now;
    if (const int err = ReadWhole(fd, now); err != 0)
        return err;
    if (now != record.fresh && now != record.old && IsMixOf(now, record.old, record.fresh)) {
        if (const int err = WriteRecordedOld(fd, record.old); err != 0)
            return err;
    }
    sys::unlink(path.constData());
    return 0;
}

// Keeps the old bytes of target durably before it is written in place; 0, or the errno.
int KeepRecord(const QByteArray &target, const FileStamp &stamp, const QByteArray &old, const void *data,
               int64_t size, QByteArray &recordPath) {
    recordPath = RecordPath(stamp);
    if (recordPath.isEmpty())
        return ENOENT;
    const QByteArray folder = FolderOf(recordPath);
    if (const int err = MakeFolders(folder); err != 0)
        return err;
    const QByteArray key = FolderKey(folder);
    RemoveStaleTemporaries(folder, key);
    QByteArray temp;
    TemporaryRecord ownTemp;
    int err = 0;
    const int fd = MakeTemporary(folder, key, temp, ownTemp, err);
    if (fd < 0)
        return err;
    const QByteArray record = EncodeRecord(target, stamp, old, data, size);
    err = WriteWhole(fd, record.constData(), record.size(), false);
    if (err == 0 && sys::fsync(fd) != 0)
        err = errno;
    if (err == 0 && sys::rename(temp.constData(), recordPath.constData()) != 0)
        err = errno;
    sys::close(fd);
    if (err != 0) {
        if (sys::unlink(temp.constData()) == 0 || errno == ENOENT)
            ownTemp.done();
        return err;
    }
    ownTemp.done();
    // The record's name must be on disk before the file changes.
    if ((err = FlushFolder(folder)) != 0) {
        sys::unlink(recordPath.constData());
        return err;
    }
    return 0;
}

// Resolves the symbolic links of path: saving through a link replaces the file it points to. A path
// that does not lead to a file yet is taken as it is.
int ResolveTarget(const QByteArray &path, QByteArray &target) {
    char resolved[PATH_MAX];
    if (sys::realpath(path.constData(), resolved)) {
        target = resolved;
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    target = path;
    return 0;
}

} // namespace

void InjectWriteFault(int err) {
    g_injectedWriteFault = err;
}

QByteArray UnfinishedSavesFolder() {
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            const struct passwd *user = ::getpwuid(::geteuid());
            home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
        }
        if (!home.startsWith('/'))
            return QByteArray();
        base = home + "/.local/state";
    }
    return base + "/tastrell/in-place-saves";
}

FileState StateOfBytes(const FileStamp &stamp, const void *data, int64_t size) {
    return {true, stamp, Digest(data, size)};
}

// ---- WriteLock ----

WriteLock::~WriteLock() {
    release();
}

void WriteLock::release() {
    if (m_fd >= 0)
        sys::close(m_fd);
    m_fd = -1;
    m_held = m_exists = m_readable = false;
    m_stamp = FileStamp();
}

IoResult WriteLock::acquire(const QByteArray &path, const LockWait &wait) {
    release();
    if (const int err = ResolveTarget(path, m_target); err != 0)
        return Failure(err);
    const int64_t deadline = MonotonicMs() + wait.timeoutMs;
    bool told = false;
    int pause = 2;
    for (;;) {
        // The kind first, so that a device or FIFO is never opened.
        struct stat named;
        if (sys::fstatat(AT_FDCWD, m_target.constData(), &named, 0) != 0) {
            if (errno != ENOENT)
                return Failure(errno);
            m_held = true;
            return {};
        }
        if (!S_ISREG(named.st_mode))
            return Failure(S_ISDIR(named.st_mode) ? EISDIR : EACCES);
        bool readable = true;
        int fd = sys::open(m_target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            readable = false;
            fd = sys::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed since the look: look again
            return Failure(errno);
        }
        const int locked = LockWhole(fd);
        if (locked != 0 && !LocksUnsupported(locked)) {
            sys::close(fd);
            if (!HeldByAnother(locked))
                return Failure(locked);
            if (SignalGuard::caught())
                return Failure(EINTR);
            if (MonotonicMs() >= deadline)
                return Failure(EWOULDBLOCK);
            if (!told && wait.waiting)
                wait.waiting();
            told = true;
            Pause(pause);
            pause = std::min(pause * 2, 50);
            continue;
        }
        // While this writer waited, the name may have been given to another file or taken away.
        struct stat opened;
        if (sys::fstat(fd, &opened) != 0 || sys::fstatat(AT_FDCWD, m_target.constData(), &named, 0) != 0) {
            const int err = errno;
            sys::close(fd);
            if (err == ENOENT)
                continue;
            return Failure(err);
        }
        if (!SameFile(opened, named)) {
            sys::close(fd);
            continue;
        }
        if (const int err = RecoverLocked(fd, readable, StampOf(opened)); err != 0) {
            sys::close(fd);
            return Failure(err);
        }
        if (sys::fstat(fd, &opened) != 0) {
            const int err = errno;
            sys::close(fd);
            return Failure(err);
        }
        m_fd = fd;
        m_held = m_exists = true;
        m_readable = readable;
        m_stamp = StampOf(opened);
        return {};
    }
}

namespace {
// The names in this user's record folder, read again only when the folder changed; fn sees them under
// a lock of their own.
template <typename Fn> bool WithRecordNames(Fn fn) {
    static QMutex mutex;
    static QByteArray folder;
    static FileStamp folderStamp;
    static QSet<QByteArray> names;
    const QMutexLocker locker(&mutex);
    const QByteArray recordFolder = UnfinishedSavesFolder();
    struct stat st;
    if (recordFolder.isEmpty() || ::stat(recordFolder.constData(), &st) != 0)
        return false;
    if (recordFolder != folder || StampOf(st) != folderStamp) {
        folder = recordFolder;
        folderStamp = StampOf(st);
        names.clear();
        if (DIR *dir = ::opendir(recordFolder.constData())) {
            while (const struct dirent *entry = ::readdir(dir))
                if (entry->d_name[0] != '.')
                    names.insert(QByteArray(entry->d_name));
            ::closedir(dir);
        }
    }
    return fn(names);
}
} // namespace

bool SaveInPlaceUnfinished(const FileStamp &stamp) {
    const QByteArray record = RecordPath(stamp);
    return !record.isEmpty() && WithRecordNames([&record](const QSet<QByteArray> &names) {
        return names.contains(record.mid(record.lastIndexOf('/') + 1));
    });
}

bool AnyUnfinishedSave() {
    return WithRecordNames([](const QSet<QByteArray> &names) { return !names.isEmpty(); });
}

namespace {
// Every change of a folder's names, and of the folder itself.
constexpr uint32_t kRecordFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Whether the folder holds any name, or cannot be listed.
bool AnyNameIn(const QByteArray &folder) {
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return errno != ENOENT && errno != ENOTDIR;
    bool any = false;
    while (const struct dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    ::closedir(dir);
    return any;
}

// The stamp of the folder at path, size -1 when there is none; false when it cannot be looked at.
bool FolderLook(const QByteArray &path, FileStamp &stamp) {
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        stamp = StampOf(st);
        return true;
    }
    stamp = FileStamp();
    return errno == ENOENT || errno == ENOTDIR;
}
} // namespace

UnfinishedSaveWatch::UnfinishedSaveWatch() : m_folder(UnfinishedSavesFolder()) {
    if (m_folder.isEmpty() || !FolderLook(m_folder, m_folderStamp))
        return;
    m_absent = m_folderStamp.size < 0;
    if (!m_absent)
        rewatch();
}

UnfinishedSaveWatch::~UnfinishedSaveWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void UnfinishedSaveWatch::rewatch() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch comes before the look and the listing, so that a record made after them is notified.
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, m_folder.constData(), kRecordFolderEvents) >= 0 &&
        FolderLook(m_folder, m_folderStamp) && m_folderStamp.size >= 0) {
        m_records = AnyNameIn(m_folder);
        return;
    }
    // Gone again, or not to be watched: looked at, or told as never quiet.
    const bool gone = errno == ENOENT || errno == ENOTDIR ||
                      (FolderLook(m_folder, m_folderStamp) && m_folderStamp.size < 0);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_absent = gone;
}

bool UnfinishedSaveWatch::quiet() {
    FileStamp now;
    if (m_absent) {
        // The writers never remove the folder: missing now, it was missing all along, and held nothing.
        if (!FolderLook(m_folder, now))
            return false;
        if (now.size < 0)
            return true;
        m_absent = false;
        rewatch();
        return false;
    }
    if (m_fd < 0)
        return false;
    bool changed = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing left (EAGAIN), or the queue failed: a failure is taken as a change.
        if (n == 0 || errno != EAGAIN)
            changed = true;
        break;
    }
    // Another folder under the path (the one watched moved away, or was removed) is a change too.
    if (!changed && (!FolderLook(m_folder, now) || now.size < 0 || now.device != m_folderStamp.device ||
                     now.inode != m_folderStamp.inode))
        changed = true;
    const bool wasQuiet = !changed && !m_records;
    if (changed)
        rewatch();
    return wasQuiet;
}

IoResult RecoverUnfinishedSave(const QByteArray &path) {
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    const QByteArray record = RecordPath(StampOf(st));
    if (record.isEmpty() || ::access(record.constData(), F_OK) != 0)
        return {};
    WriteLock lock;
    LockWait noWait;
    noWait.timeoutMs = 0;
    return lock.acquire(path, noWait);
}

// ---- The save ----

namespace {
// How a file that is there now differs from the one a writer read.
FileChange ChangeOf(const FileState &expected, const FileState &found) {
    const FileStamp &was = expected.stamp;
    const FileStamp &is = found.stamp;
    const bool sameFile = was.device == is.device && was.inode == is.inode;
    // Without the bytes (a file that may only be written, or not even that), the stamp must tell.
    const bool sameBytes = !found.digest.isEmpty() && !expected.digest.isEmpty()
                               ? found.digest == expected.digest
                               : sameFile && was == is;
    if (sameBytes)
        return FileChange::None;
    return sameFile ? FileChange::Contents : FileChange::Replaced;
}
} // namespace

// One save under a held lock.
class Saver {
public:
    Saver(WriteLock &lock, const void *data, int64_t size, const SaveOptions &options)
        : m_lock(lock), m_data(data), m_size(size), m_options(options),
          m_wantMissing(options.createOnly || (options.expected && !options.expected->exists)) {}
    SaveResult run();
    // Deletes path, the name that led to the locked file, after the same check as a save.
    SaveResult remove(const QByteArray &path);
    // Whether the name was found to lead to another file than the locked one (or to none, or to one
    // where there was none): the save is to start again with a new lock.
    bool moved() const { return m_moved; }

private:
    SaveResult check();
    SaveResult lookAgain();
    SaveResult replace();
    SaveResult inPlace();
    int current(const QByteArray *&bytes);
    static SaveResult Fail(SaveStage stage, int err) { return {stage, err, FileChange::None, {}}; }

    WriteLock &m_lock;
    const void *m_data;
    int64_t m_size;
    const SaveOptions &m_options;
    // Only a new file may be made: one that appears meanwhile is not replaced.
    const bool m_wantMissing;
    mode_t m_mode = 0666;
    bool m_haveCurrent = false;
    QByteArray m_current;
    bool m_moved = false;
    QByteArray m_folderKey;
};

// The bytes the file holds now, read once.
int Saver::current(const QByteArray *&bytes) {
    if (!m_haveCurrent) {
        if (!m_lock.m_readable)
            return EACCES;
        if (const int err = ReadWhole(m_lock.m_fd, m_current); err != 0)
            return err;
        m_haveCurrent = true;
    }
    bytes = &m_current;
    return 0;
}

SaveResult Saver::check() {
    const FileState *expected = m_options.expected;
    if (!expected && !m_wantMissing)
        return {};
    SaveResult changed{SaveStage::Changed, 0, FileChange::None, {}};
    changed.found.exists = m_lock.exists();
    changed.found.stamp = m_lock.stamp();
    if (!m_lock.exists()) {
        if (m_wantMissing)
            return {};
        changed.change = FileChange::Removed;
        return changed;
    }
    const QByteArray *bytes = nullptr;
    if (const int err = current(bytes); err == 0)
        changed.found.digest = Digest(bytes->constData(), bytes->size());
    else if (err != EACCES)
        return Fail(SaveStage::Write, err);
    if (m_wantMissing) {
        changed.change = FileChange::Created;
        return changed;
    }
    changed.change = ChangeOf(*expected, changed.found);
    if (changed.change == FileChange::None)
        return {};
    return changed;
}

SaveResult Saver::lookAgain() {
    // The bytes the check compares are read first, and then the name is looked at again: a program that
    // does not lock may have put another file under it, or taken it away, since the lock was taken.
    if (m_lock.exists() && (m_options.expected || m_wantMissing)) {
        const QByteArray *bytes = nullptr;
        if (const int err = current(bytes); err != 0 && err != EACCES)
            return Fail(SaveStage::Write, err);
    }
    struct stat named;
    if (sys::fstatat(AT_FDCWD, m_lock.target().constData(), &named, 0) == 0)
        m_moved =
            !m_lock.exists() || named.st_dev != m_lock.stamp().device || named.st_ino != m_lock.stamp().inode;
    else if (errno == ENOENT)
        m_moved = m_lock.exists();
    else
        return Fail(SaveStage::Open, errno);
    return m_moved ? Fail(SaveStage::Open, EBUSY) : SaveResult{};
}

SaveResult Saver::remove(const QByteArray &path) {
    if (const SaveResult checked = lookAgain(); !checked.ok())
        return checked;
    if (const SaveResult checked = check(); !checked.ok())
        return checked;
    if (!m_lock.exists())
        return Fail(SaveStage::Open, ENOENT);
    if (sys::unlink(path.constData()) != 0)
        return Fail(SaveStage::Open, errno);
    FlushFolder(FolderOf(path));
    return {};
}

SaveResult Saver::run() {
    // What killed saves left in the folder goes first, whether this save is made or refused.
    m_folderKey = FolderKey(FolderOf(m_lock.target()));
    RemoveStaleTemporaries(FolderOf(m_lock.target()), m_folderKey);
    if (m_lock.exists()) {
        // No write bit at all is the read-only attribute: refused even where the user could override it.
        if ((m_lock.stamp().mode & 0222) == 0)
            return Fail(SaveStage::Open, EACCES);
        m_mode = m_lock.stamp().mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = 0666 & ~mask;
    }
    if (const SaveResult checked = lookAgain(); !checked.ok())
        return checked;
    if (const SaveResult checked = check(); !checked.ok())
        return checked;
    if (SignalGuard::caught())
        return Fail(SaveStage::Write, EINTR);
    // Every name of a file with other hard links must see the new contents.
    if (m_lock.exists() && m_lock.stamp().links > 1)
        return inPlace();
    return replace();
}

SaveResult Saver::replace() {
    const QByteArray &target = m_lock.target();
    const QByteArray folder = FolderOf(target);
    QByteArray temp;
    TemporaryRecord record;
    int err = 0;
    const int fd = MakeTemporary(folder, m_folderKey, temp, record, err);
    if (fd < 0) {
        // A folder that takes no new file: the file itself is written. Never for a failing disk.
        if (Refusal(err) && m_lock.exists())
            return inPlace();
        return Fail(Refusal(err) || err == ENOENT || err == ENAMETOOLONG ? SaveStage::Open : SaveStage::Write,
                    err);
    }
    enum { Failed, InPlace, Taken } outcome = Failed;
    // The record goes with the temporary file; a file that could not be removed keeps it, so that the
    // next save in the folder removes the file.
    const auto discard = [&]() {
        if (sys::unlink(temp.constData()) == 0 || errno == ENOENT)
            record.done();
        sys::close(fd);
    };
    err = WriteWhole(fd, m_data, m_size, false, true);
    if (err == 0 && m_lock.exists()) {
        // The owner and group stay; a saver that may not give them writes the file in place instead.
        struct stat made;
        const FileStamp &old = m_lock.stamp();
        if (sys::fstat(fd, &made) != 0)
            err = errno;
        else if ((made.st_uid != old.uid || made.st_gid != old.gid) && sys::fchown(fd, old.uid, old.gid) != 0)
            outcome = Refusal(err = errno) ? InPlace : Failed;
    }
    if (err == 0 && sys::fchmod(fd, m_mode) != 0)
        err = errno;
    if (err == 0 && m_lock.exists())
        err = CopyAttributes(m_lock.m_fd, fd);
    if (err == 0 && sys::fsync(fd) != 0)
        err = errno;
    if (err == 0 && SignalGuard::caught())
        err = EINTR;
    if (err == 0) {
        const bool mustBeNew = !m_lock.exists() && m_wantMissing;
        if ((mustBeNew ? sys::renameNoReplace(temp.constData(), target.constData())
                       : sys::rename(temp.constData(), target.constData())) == 0) {
            outcome = Taken;
        } else {
            err = errno;
            if (err == EEXIST && mustBeNew) {
                discard();
                SaveResult changed{SaveStage::Changed, 0, FileChange::Created, {}};
                changed.found.exists = true;
                return changed;
            }
            // A sticky folder lets only the file's owner replace it.
            if (Refusal(err) && m_lock.exists())
                outcome = InPlace;
        }
    }
    if (outcome != Taken) {
        discard();
        return outcome == InPlace ? inPlace() : Fail(SaveStage::Write, err);
    }
    record.done();
    sys::close(fd);
    // The new file is in place: a folder that will not flush does not undo that.
    FlushFolder(folder);
    return {};
}

SaveResult Saver::inPlace() {
    // The old bytes, read whole, or no save.
    const QByteArray *old = nullptr;
    if (const int err = current(old); err != 0)
        return Fail(err == EACCES ? SaveStage::Open : SaveStage::Write, err);
    QByteArray record;
    if (const int err = KeepRecord(m_lock.target(), m_lock.stamp(), *old, m_data, m_size, record); err != 0) {
        SaveResult failed = Fail(SaveStage::Write, err);
        failed.recordNotKept = true;
        return failed;
    }
    if (SignalGuard::caught()) {
        sys::unlink(record.constData());
        return Fail(SaveStage::Write, EINTR);
    }
    const int fd = m_lock.m_fd;
    int err = WriteWhole(fd, m_data, m_size, true, true);
    if (err == 0 && sys::ftruncate(fd, m_size) != 0)
        err = errno;
    if (err == 0 && sys::fsync(fd) != 0)
        err = errno;
    // On failure the old bytes go back; where even that fails, the record puts them back at the next
    // lock of the file.
    if (err == 0 || WriteRecordedOld(fd, *old) == 0)
        sys::unlink(record.constData());
    return err == 0 ? SaveResult{} : Fail(SaveStage::Write, err);
}

SaveResult SaveWholeFile(const QByteArray &path, const void *data, int64_t size, const SaveOptions &options) {
    IgnoreFileSizeSignal();
    SignalGuard guard;
    WriteLock own;
    WriteLock *lock = options.lock && options.lock->held() ? options.lock : &own;
    for (int attempt = 0;; ++attempt) {
        if (!lock->held()) {
            if (const IoResult locked = lock->acquire(path, options.wait); !locked.ok)
                return {locked.err == EWOULDBLOCK ? SaveStage::Busy : SaveStage::Open,
                        locked.err,
                        FileChange::None,
                        {}};
        }
        Saver saver(*lock, data, size, options);
        const SaveResult result = saver.run();
        // Another file under the name: locked and checked in its turn.
        if (!saver.moved() || attempt == 20)
            return result;
        lock->release();
    }
}

namespace {
// The deletion of a file that this user may not write, so that no writer of the program's own can hold
// its lock either (a read-only file): checked by its stamp, and its bytes where they can be read.
SaveResult RemoveUnwritable(const QByteArray &path, const QByteArray &target, const SaveOptions &options) {
    struct stat named;
    if (sys::fstatat(AT_FDCWD, target.constData(), &named, 0) != 0)
        return {SaveStage::Open, errno, FileChange::None, {}};
    if (!S_ISREG(named.st_mode))
        return {SaveStage::Open, EACCES, FileChange::None, {}};
    if (const FileState *expected = options.expected) {
        SaveResult changed{SaveStage::Changed, 0, FileChange::None, {}};
        changed.found.exists = true;
        changed.found.stamp = StampOf(named);
        const int fd = sys::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat opened;
            QByteArray bytes;
            if (sys::fstat(fd, &opened) == 0 && SameFile(opened, named) && ReadWhole(fd, bytes) == 0)
                changed.found.digest = Digest(bytes.constData(), bytes.size());
            sys::close(fd);
        }
        changed.change = expected->exists ? ChangeOf(*expected, changed.found) : FileChange::Created;
        if (changed.change != FileChange::None)
            return changed;
    }
    if (sys::unlink(path.constData()) != 0)
        return {SaveStage::Open, errno, FileChange::None, {}};
    FlushFolder(FolderOf(path));
    return {};
}
} // namespace

SaveResult RemoveWholeFile(const QByteArray &path, const SaveOptions &options) {
    WriteLock lock;
    for (int attempt = 0;; ++attempt) {
        if (const IoResult locked = lock.acquire(path, options.wait); !locked.ok) {
            if (locked.err == EACCES && !lock.target().isEmpty())
                return RemoveUnwritable(path, lock.target(), options);
            return {locked.err == EWOULDBLOCK ? SaveStage::Busy : SaveStage::Open,
                    locked.err,
                    FileChange::None,
                    {}};
        }
        Saver saver(lock, nullptr, 0, options);
        const SaveResult result = saver.remove(path);
        if (!saver.moved() || attempt == 20)
            return result;
        lock.release();
    }
}

SaveResult SaveWholeFile(const QString &path, const void *data, int64_t size, const SaveOptions &options) {
    return SaveWholeFile(QFile::encodeName(path), data, size, options);
}

namespace {
// A save that stopped at stage with err.
SaveResult StageFailure(SaveStage stage, int err) {
    SaveResult result;
    result.failedAt = stage;
    result.err = err;
    return result;
}
} // namespace

DurableBatch::DurableBatch(const QByteArray &folder)
    : m_folder(folder.isEmpty() ? QByteArray(".") : folder),
      m_folderFd(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_folderErr(m_folderFd < 0 ? errno : 0) {
    IgnoreFileSizeSignal();
    m_signalGuard = std::make_shared<SignalGuard>();
    // What killed batches and saves left here goes first.
    struct stat st;
    if (m_folderFd >= 0 && ::fstat(m_folderFd, &st) == 0) {
        m_folderKey = FolderKey(st);
        RemoveStaleTemporaries(m_folder, m_folderKey);
    }
}

DurableBatch::~DurableBatch() {
    removeStage();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

void DurableBatch::removeStage() {
    for (const Held &held : m_held)
        ::unlinkat(m_stageFd, held.staged.constData(), 0);
    m_held.clear();
    if (m_stageFd >= 0) {
        ::close(m_stageFd);
        m_stageFd = -1;
        // The record stays while anything of the hidden folder does, for the next writer here.
        auto *record = static_cast<TemporaryRecord *>(m_record.get());
        if ((::rmdir(m_stage.constData()) == 0 || errno == ENOENT) && record)
            record->done();
    }
    m_record.reset();
}

SaveResult DurableBatch::add(const QByteArray &name, const void *data, int64_t size, bool replace,
                             bool *held) {
    if (held)
        *held = false;
    if (SignalGuard::caught())
        return StageFailure(SaveStage::Write, EINTR);
    const QByteArray path = m_folder + '/' + name;
    if (m_folderFd < 0)
        return StageFailure(SaveStage::Open, m_folderErr);
    struct stat st;
    if (::fstatat(m_folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace)
            return StageFailure(SaveStage::Open, EEXIST);
        return SaveWholeFile(path, data, size);
    }
    if (m_stageFd < 0 && !m_stageRefused) {
        // A hidden folder of the batch's own, recorded (see TemporaryRecord) before it is made.
        auto record = std::make_shared<TemporaryRecord>();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray token = RandomToken();
            record->make(m_folderKey, kStageKind, token);
            const QByteArray stage = m_folder + '/' + kStagePrefix + token;
            if (::mkdir(stage.constData(), 0700) == 0) {
                m_stage = stage;
                m_stageFd = ::open(m_stage.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (m_stageFd >= 0)
                    m_record = record;
                else if (::rmdir(m_stage.constData()) == 0)
                    record->done();
                break;
            }
            const int err = errno;
            record->done();
            if (err != EEXIST)
                break;
        }
        m_stageRefused = m_stageFd < 0;
    }
    if (m_stageFd < 0)
        return SaveWholeFile(path, data, size);
    const QByteArray staged = QByteArray::number(static_cast<qulonglong>(m_held.size()));
    const int fd = ::openat(m_stageFd, staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return StageFailure(SaveStage::Open, errno);
    const int written = WriteWhole(fd, data, size, false, true);
    const int closed = ::close(fd) != 0 ? errno : 0;
    if (written != 0 || closed != 0) {
        ::unlinkat(m_stageFd, staged.constData(), 0);
        return StageFailure(SaveStage::Write, written != 0 ? written : closed);
    }
    m_held.push_back({name, staged, replace});
    if (held)
        *held = true;
    return {};
}

std::vector<DurableBatch::Outcome> DurableBatch::commit() {
    std::vector<Outcome> outcomes;
    if (m_held.empty())
        return outcomes;
    outcomes.reserve(m_held.size());
    // Every file's bytes on disk before any of them takes its name.
    if (SignalGuard::caught() || ::syncfs(m_stageFd) != 0) {
        const int err = SignalGuard::caught() ? EINTR : errno;
        for (const Held &held : m_held)
            outcomes.push_back({held.name, StageFailure(SaveStage::Write, err)});
        removeStage();
        return outcomes;
    }
    std::vector<Held> left;
    for (const Held &held : m_held) {
        int rc = ::renameat2(m_stageFd, held.staged.constData(), m_folderFd, held.name.constData(),
                             held.replace ? 0 : RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL && !held.replace) {
            // A file system without the flag: a link never replaces a name either.
            rc = ::linkat(m_stageFd, held.staged.constData(), m_folderFd, held.name.constData(), 0);
            if (rc == 0)
                ::unlinkat(m_stageFd, held.staged.constData(), 0);
        }
        if (rc != 0) {
            outcomes.push_back({held.name, StageFailure(SaveStage::Write, errno)});
            left.push_back(held);
        } else {
            outcomes.push_back({held.name, {}});
        }
    }
    m_held = left;
    // The new names on disk: one flush of the folder for all of them.
    if (::fsync(m_folderFd) != 0 && errno != EINVAL) {
        const int err = errno;
        for (Outcome &outcome : outcomes)
            if (outcome.result.ok())
                outcome.result = StageFailure(SaveStage::Write, err);
    }
    removeStage();
    return outcomes;
}

} // namespace platform
