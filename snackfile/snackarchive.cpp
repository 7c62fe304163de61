/*
 * Lists the entries of an archive through libarchive and works out the paths they may be written
 * to. The listing functions set the thread's locale, build a reader, open it, and pass reader and
 * open status to ReadEntries, which walks the headers once and unpacks regular files into one
 * reused buffer. Names are brought back to their stored bytes there; SystemPath and UnpackNameOf
 * later work on those bytes alone and touch no file. A problem of one entry stays with that entry,
 * while a failure of the whole ends the walk and keeps the entries gathered so far.
 */
#include "snackfile/snackarchive.h"

#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

#include <archive.h>
#include <archive_entry.h>

#include <QList>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libarchive converts names to the charset of the calling thread's locale: under C.UTF-8 the names
// of ZIP, tar and cpio come through as stored, a ZIP name flagged as UTF-8 as UTF-8, and an LZH name,
// read as ISO-8859-1, as one character a byte, whatever the program's own locale is.
class Utf8Locale {
public:
    Utf8Locale() {
        // Made once and kept for the life of the program, so repeated listings do not allocate a
        // locale each time.
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8 != locale_t(0))
            m_previous = uselocale(utf8);
    }
    // Puts back the locale the thread had before. uselocale acts on the calling thread only, so
    // the object must be destroyed on the thread that made it.
    ~Utf8Locale() {
        if (m_previous != locale_t(0))
            uselocale(m_previous);
    }
    // A copy would restore the old locale when it died, while the first object still relied on
    // C.UTF-8.
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    // Stays 0 when C.UTF-8 could not be made; the thread's locale was then not changed and the
    // destructor has nothing to restore.
    locale_t m_previous = locale_t(0);
};

// archive_read_free closes the reader as well, but a descriptor given to archive_read_open_fd
// stays open and remains the caller's to close.
struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The formats and filters read: none that runs an outside program, and no format that takes any file
// (raw, mtree, empty).
ArchivePtr NewReader() {
    // Formats and filters must be registered before the open, because libarchive picks only among
    // those it has been given.
    ArchivePtr a(archive_read_new());
    archive *r = a.get();
    archive_read_support_format_zip(r);
    archive_read_support_format_lha(r);
    archive_read_support_format_7zip(r);
    archive_read_support_format_tar(r);
    archive_read_support_format_cpio(r);
    archive_read_support_format_cab(r);
    archive_read_support_format_iso9660(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
    archive_read_support_filter_gzip(r);
    archive_read_support_filter_bzip2(r);
    archive_read_support_filter_xz(r);
    archive_read_support_filter_lzma(r);
    archive_read_support_filter_zstd(r);
    archive_read_support_filter_compress(r);
    // LZH names are taken byte for byte (see Utf8Locale).
    archive_read_set_format_option(r, "lha", "hdrcharset", "ISO-8859-1");
    return a;
}

// The mask drops the bits that tell variants of a format apart. The format is known only once a
// header has been read, so this must not be asked earlier.
bool IsLha(archive *a) {
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA;
}

// Plain ASCII passes too. Stateless makes a sequence cut off at the end count as an error instead
// of being held back for a later call.
bool IsUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// An LZH name from Windows separates its folders with backslashes, which libarchive turns into "/":
// also the second byte 0x5C of a Shift-JIS character ("ソ" is 83 5C). Such a "/" right after a lead
// byte is put back; a name that is UTF-8 is left as it is.
QByteArray MendShiftJisSeparators(QByteArray name) {
    if (IsUtf8(name))
        return name;
    // The step over the second byte keeps it from being taken for a lead byte itself: 83 83 2F is
    // one character and a real separator and stays so, while 83 2F becomes 83 5C.
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(name[i]))) {
            if (name[i + 1] == '/')
                name[i + 1] = '\\';
            ++i;
        }
    }
    return name;
}

// The entry's name as stored.
QByteArray StoredName(archive *a, archive_entry *entry) {
    // An entry without a name gets an empty path, which UnpackNameOf later refuses as EmptyName if
    // the entry is a file or folder.
    const char *name = archive_entry_pathname(entry);
    if (!name)
        return {};
    if (!IsLha(a))
        return QByteArray(name);
    // Undoes the ISO-8859-1 reading: the stored byte 83 came through as U+0083, in UTF-8 C2 83,
    // and toLatin1 makes it the single byte 83 again.
    return MendShiftJisSeparators(QString::fromUtf8(name).toLatin1());
}

// The cast matters where char is signed: a Shift-JIS byte such as 0x83 would otherwise be negative
// and count as less than 0x20.
bool HasControlCharacter(const QByteArray &bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The hard link is tested first because such an entry can carry the file type of a regular file
// and would be listed as one.
EntryKind KindOf(archive_entry *entry) {
    if (archive_entry_hardlink(entry))
        return EntryKind::Link;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return EntryKind::File;
    case AE_IFDIR:
        return EntryKind::Folder;
    case AE_IFLNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

// Errors of the system's own, as against the archive's contents.
bool IsSystemError(int err) {
    // Decides between OpenFailed, which carries the errno, and a verdict on the archive's
    // contents, for which err stays 0.
    return err == EIO || err == EACCES || err == EISDIR || err == ENXIO || err == ESTALE || err == ENOMEM;
}

// Empty when libarchive has no message. The text belongs to the reader, so it is copied before the
// reader is freed.
QString Detail(archive *a) {
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QString();
}

// Reads the archive that a was opened on.
ArchiveListing ReadEntries(archive *a, int openStatus, KeepBytes keep) {
    ArchiveListing listing;
    // The callers pass the open's result straight in, so a failed open is reported here and no
    // header is asked for.
    if (openStatus != ARCHIVE_OK) {
        const int err = archive_errno(a);
        listing.failure = IsSystemError(err) ? ArchiveFailure::OpenFailed : ArchiveFailure::NotArchive;
        listing.err = IsSystemError(err) ? err : 0;
        listing.detail = Detail(a);
        return listing;
    }
    // One byte more than the largest snack file, so a full buffer proves an entry too large
    // without unpacking the rest of it.
    std::vector<char> buffer(kDocumentBufferSize);
    int64_t unpacked = 0;
    for (;;) {
        archive_entry *header = nullptr;
        const int status = archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable header. Any other status ends the walk, as the
        // reader's position can no longer be relied on.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            const int err = archive_errno(a);
            if (IsSystemError(err)) {
                listing.failure = ArchiveFailure::OpenFailed;
                listing.err = err;
            } else {
                // Nothing read yet and no format found: not an archive at all.
                listing.failure = listing.entries.empty() && archive_format(a) == 0
                                      ? ArchiveFailure::NotArchive
                                      : ArchiveFailure::Damaged;
            }
            listing.detail = Detail(a);
            break;
        }
        if (listing.format.isEmpty())
            listing.format = archive_format_name(a);
        // Tested after a header was read and before it is stored: an archive of exactly 65536
        // entries reaches the end of file first and passes, and the 65537th header is refused.
        if (int(listing.entries.size()) >= kMaxArchiveEntries) {
            listing.failure = ArchiveFailure::TooManyEntries;
            break;
        }
        ArchiveEntry entry;
        entry.path = StoredName(a, header);
        entry.kind = KindOf(header);
        // Some formats or streamed entries declare no size; it then stays -1, which the tests
        // below treat as unknown.
        if (archive_entry_size_is_set(header))
            entry.size = archive_entry_size(header);
        // Only the first problem that applies is kept, and a bad name comes first, for folders and
        // links too. A declared size of 65536 is refused here without reading, while 65535 goes on
        // to be unpacked.
        if (HasControlCharacter(entry.path))
            entry.problem = EntryProblem::ControlName;
        else if (entry.kind == EntryKind::File && archive_entry_is_encrypted(header))
            entry.problem = EntryProblem::Encrypted;
        else if (entry.kind == EntryKind::File && entry.size >= kDocumentBufferSize)
            entry.problem = EntryProblem::TooLarge;
        if (entry.kind != EntryKind::File || entry.problem != EntryProblem::None) {
            listing.entries.push_back(std::move(entry));
            continue; // the next header skips the data
        }
        // The data, up to one byte more than a snack file can hold.
        int64_t got = 0;
        // Starts at 0 and ends the loop in one of three ways: 0 at the end of the data, negative
        // on an error, or still positive when the buffer is full.
        la_ssize_t n = 0;
        while (got < kDocumentBufferSize &&
               (n = archive_read_data(a, buffer.data() + got, size_t(kDocumentBufferSize - got))) > 0)
            got += n;
        // Counts what was really unpacked, also for entries that turn out damaged, so that those
        // use up the archive's limit as well.
        unpacked += got;
        bool stop = false;
        if (n < 0) {
            // Recognised by libarchive's message, since no separate status tells a checksum error
            // from other damage.
            entry.problem = Detail(a).contains(QLatin1String("CRC"), Qt::CaseInsensitive)
                                ? EntryProblem::BadCrc
                                : EntryProblem::Damaged;
            // After a fatal error the reader cannot go on. After a lesser one only this entry is
            // marked, and the walk continues with the next header.
            if (n == ARCHIVE_FATAL) {
                listing.failure = ArchiveFailure::Damaged;
                listing.detail = Detail(a);
                stop = true;
            }
        } else if (got >= kDocumentBufferSize) {
            entry.problem = EntryProblem::TooLarge;
            // An entry of no declared size can only be skipped by unpacking all of it.
            if (entry.size < 0) {
                // With a declared size the entry is just marked TooLarge and the walk continues;
                // here nothing bounds what skipping it would cost.
                listing.failure = ArchiveFailure::TooMuchData;
                stop = true;
            }
        } else {
            // The real count replaces the declared size, or the -1 of an unknown one.
            entry.size = got;
        }
        // The test of got keeps bytes left in the buffer by an earlier entry from being judged. An
        // entry with a problem can still be marked as a snack, but its bytes are not kept.
        entry.snack = got >= 8 && HasSnackSignature(QByteArray(buffer.data(), 8));
        if (entry.problem == EntryProblem::None &&
            (keep == KeepBytes::Files || (keep == KeepBytes::Snacks && entry.snack)))
            entry.bytes = QByteArray(buffer.data(), qsizetype(got));
        listing.entries.push_back(std::move(entry));
        if (stop)
            break;
        // Tested after the entry is stored, so the entry that passes the limit is still in the
        // listing.
        if (unpacked > kMaxArchiveBytes) {
            listing.failure = ArchiveFailure::TooMuchData;
            break;
        }
    }
    return listing;
}

} // namespace

QString ArchiveEntry::shownPath() const {
    return ShownFileName(path);
}

// Every way out after a successful open closes the descriptor. The entries own copies of their
// bytes, so the listing outlives the reader.
ArchiveListing ListArchive(const QByteArray &path, KeepBytes keep) {
    // Opened here, so that a FIFO or device is refused without waiting and the reader may seek.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    ArchiveListing listing;
    if (fd < 0) {
        listing.failure = ArchiveFailure::OpenFailed;
        listing.err = errno;
        return listing;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        listing.failure = ArchiveFailure::OpenFailed;
        // A folder reports EISDIR, and a FIFO or device EINVAL, as no system call has failed that
        // could supply an errno.
        listing.err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return listing;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Declared before the reader, so that the names are converted under it and it is still in
    // force when the reader is freed.
    const Utf8Locale locale;
    ArchivePtr a = NewReader();
    listing = ReadEntries(a.get(), archive_read_open_fd(a.get(), fd, 65536), keep);
    // The reader goes before the descriptor it reads from is closed.
    a.reset();
    ::close(fd);
    return listing;
}

// libarchive reads from the caller's bytes without copying them, so they must stay unchanged until
// the call returns.
ArchiveListing ListArchiveBytes(const QByteArray &bytes, KeepBytes keep) {
    const Utf8Locale locale;
    ArchivePtr a = NewReader();
    return ReadEntries(a.get(), archive_read_open_memory(a.get(), bytes.constData(), size_t(bytes.size())),
                       keep);
}

// The snack test comes first, so a snack file is never offered to the format detection.
bool IsArchiveFile(const QByteArray &path) {
    if (IsSnackFile(path))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool archiveFile = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const Utf8Locale locale;
        ArchivePtr a = NewReader();
        archive_entry *header = nullptr;
        // The status codes fall with severity: end of file is 1, OK 0, a warning -20, a failure
        // -25 and a fatal error -30. An archive without entries therefore counts as an archive
        // too.
        archiveFile = archive_read_open_fd(a.get(), fd, 65536) == ARCHIVE_OK &&
                      archive_read_next_header(a.get(), &header) >= ARCHIVE_WARN;
    }
    ::close(fd);
    return archiveFile;
}

// The switch has no default, so a compiler can warn when a new failure lacks its text; the last
// return serves values outside the enumeration.
QString ArchiveFailureText(ArchiveFailure failure) {
    switch (failure) {
    case ArchiveFailure::None:
        return QString();
    case ArchiveFailure::OpenFailed:
        return QStringLiteral("書庫ﾌｧｲﾙが読めません");
    case ArchiveFailure::NotArchive:
        return QStringLiteral("読める形式の書庫ﾌｧｲﾙではありません");
    case ArchiveFailure::Damaged:
        return QStringLiteral("書庫ﾌｧｲﾙが途中で切れているか、壊れています");
    case ArchiveFailure::TooManyEntries:
        return QStringLiteral("書庫ﾌｧｲﾙの中身が多すぎます（%1 個まで）").arg(kMaxArchiveEntries);
    case ArchiveFailure::TooMuchData:
        return QStringLiteral("書庫ﾌｧｲﾙを展開すると大きすぎます（圧縮爆弾のおそれ）");
    }
    return QString();
}

const char *ArchiveFailureCode(ArchiveFailure failure) {
    switch (failure) {
    case ArchiveFailure::None:
        return "none";
    case ArchiveFailure::OpenFailed:
        return "archive-unreadable";
    case ArchiveFailure::NotArchive:
        return "not-archive";
    case ArchiveFailure::Damaged:
        return "archive-damaged";
    case ArchiveFailure::TooManyEntries:
        return "too-many-entries";
    case ArchiveFailure::TooMuchData:
        return "too-much-data";
    }
    return "none";
}

QString EntryProblemText(EntryProblem problem) {
    switch (problem) {
    case EntryProblem::None:
        return QString();
    case EntryProblem::Encrypted:
        return QStringLiteral("暗号化されているので読めません");
    case EntryProblem::TooLarge:
        // The limit is written out in the text and must be changed along with kDocumentBufferSize.
        return QStringLiteral("おやつﾌｧｲﾙとしては大きすぎます（65535バイトまで）");
    case EntryProblem::BadCrc:
        return QStringLiteral("CRC が合いません（壊れています）");
    case EntryProblem::Damaged:
        return QStringLiteral("展開できません（壊れています）");
    case EntryProblem::ControlName:
        return QStringLiteral("名前に制御文字があります");
    }
    return QString();
}

const char *EntryProblemCode(EntryProblem problem) {
    switch (problem) {
    case EntryProblem::None:
        return "none";
    case EntryProblem::Encrypted:
        return "encrypted";
    case EntryProblem::TooLarge:
        return "entry-too-large";
    case EntryProblem::BadCrc:
        return "bad-crc";
    case EntryProblem::Damaged:
        return "entry-damaged";
    case EntryProblem::ControlName:
        return "control-name";
    }
    return "none";
}

QString UnpackRefusalText(UnpackRefusal refusal) {
    switch (refusal) {
    case UnpackRefusal::None:
        return QString();
    case UnpackRefusal::Absolute:
        return QStringLiteral("絶対パスの名前なので展開しません");
    case UnpackRefusal::Parent:
        return QStringLiteral("名前に「..」があるので展開しません");
    case UnpackRefusal::Link:
        return QStringLiteral("リンクなので展開しません");
    case UnpackRefusal::Special:
        return QStringLiteral("ﾌｧｲﾙでもフォルダでもないので展開しません");
    case UnpackRefusal::DeviceName:
        return QStringLiteral("Windows のデバイス名なので展開しません");
    case UnpackRefusal::ControlName:
        return QStringLiteral("名前に制御文字があるので展開しません");
    case UnpackRefusal::EmptyName:
        return QStringLiteral("名前がないので展開しません");
    }
    return QString();
}

const char *UnpackRefusalCode(UnpackRefusal refusal) {
    switch (refusal) {
    case UnpackRefusal::None:
        return "none";
    case UnpackRefusal::Absolute:
        return "absolute-name";
    case UnpackRefusal::Parent:
        return "parent-name";
    case UnpackRefusal::Link:
        return "link";
    case UnpackRefusal::Special:
        return "special-file";
    case UnpackRefusal::DeviceName:
        return "device-name";
    // The same code as for EntryProblem::ControlName, so a control character is reported alike in
    // listing and unpacking.
    case UnpackRefusal::ControlName:
        return "control-name";
    case UnpackRefusal::EmptyName:
        return "empty-name";
    }
    return "none";
}

namespace {

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any letter case, alone or before a ".": names
// Windows opens as devices.
bool IsDeviceName(const QByteArray &part) {
    // Cut at the first dot, so "nul.tar.gz" is judged as "nul". Blanks before the dot are dropped
    // too: "com1 .txt" gives "com1 ", then "com1", then "COM1" and a match. "COM0" and "COM10" do
    // not match.
    QByteArray base = part;
    if (const qsizetype dot = base.indexOf('.'); dot >= 0)
        base.truncate(dot);
    while (base.endsWith(' '))
        base.chop(1);
    base = base.toUpper();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.startsWith("COM") || base.startsWith("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

// One part of a name in UTF-8 where it decodes exactly, else its own bytes.
QByteArray SystemPart(const QByteArray &part) {
    // UTF-8 is tried first, which also passes ASCII unchanged. If the Shift-JIS reading is not
    // exact the bytes stay as they are, so two different names are not merged by lossy conversion.
    if (IsUtf8(part))
        return part;
    bool exact = false;
    const QString text = FromCp932Carrying(part, &exact);
    return exact ? text.toUtf8() : part;
}

} // namespace

// Empty parts survive the split and join, so "/a//b" keeps its leading and doubled slashes, unlike
// in UnpackNameOf. Splitting before converting is sound because the second byte of a Shift-JIS
// character is never 0x2F.
QByteArray SystemPath(const QByteArray &stored) {
    QList<QByteArray> parts = stored.split('/');
    for (QByteArray &part : parts)
        part = SystemPart(part);
    return parts.join('/');
}

// The first reason found is the one reported: a link named "../x" is refused as a link. The path
// is set only when refusal is None. entry.problem is not consulted, so the caller must look at it
// separately.
UnpackName UnpackNameOf(const ArchiveEntry &entry) {
    UnpackName name;
    if (entry.kind == EntryKind::Link) {
        name.refusal = UnpackRefusal::Link;
        return name;
    }
    if (entry.kind == EntryKind::Other) {
        name.refusal = UnpackRefusal::Special;
        return name;
    }
    if (HasControlCharacter(entry.path)) {
        name.refusal = UnpackRefusal::ControlName;
        return name;
    }
    const QByteArray &path = entry.path;
    // A drive without a slash, as in "C:x", is refused as well, since on Windows it leaves the
    // target folder.
    const bool driveLetter = path.size() >= 2 && path[1] == ':' && QChar::isLetter(uchar(path[0]));
    if (path.startsWith('/') || driveLetter) {
        name.refusal = UnpackRefusal::Absolute;
        return name;
    }
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Refused even where the path would stay inside the folder: "a/../b" is not resolved to
        // "b".
        if (part == "..") {
            name.refusal = UnpackRefusal::Parent;
            return name;
        }
        if (IsDeviceName(part)) {
            name.refusal = UnpackRefusal::DeviceName;
            return name;
        }
        parts.append(SystemPart(part));
    }
    // Reached by an empty name and by names such as "." or "./". A folder stored as "dir/" merely
    // loses its last slash, and "./a//b" becomes "a/b".
    if (parts.isEmpty()) {
        name.refusal = UnpackRefusal::EmptyName;
        return name;
    }
    name.path = parts.join('/');
    return name;
}
