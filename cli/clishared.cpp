/*
 * Turns a path, the in stream or an archive entry into an Inspection, then turns that into
 * messages and JSON members. Inspect and InspectEntry record either a failure or a size, a view of
 * the bytes and the problems found, and the Json functions, ArchiveOperandOf and ReadWholeSnack
 * decide from that record. The view owns nothing: it points into the caller's buffer or the entry,
 * so a second Inspect with the same buffer changes the bytes of the first. Messages go through Io,
 * and Finish comes last because it closes off both streams and may change the exit status.
 */
#include "cli/clishared.h"

#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/sjis.h"
#include "snackfile/snackio.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Reads the in stream as a snack file.
void ReadStdin(Inspection &inspection, uint8_t *buffer, FILE *in) {
    size_t got = 0;
    // Each pass asks only for the room left, so the buffer must hold kDocumentBufferSize bytes and
    // a longer stream is cut there.
    while (got < size_t(kDocumentBufferSize)) {
        const size_t n = std::fread(buffer + got, 1, size_t(kDocumentBufferSize) - got, in);
        got += n;
        if (n == 0)
            break;
    }
    // A read of zero bytes means the end or an error, so the two are told apart here. Bytes that
    // came before an error are dropped, and EIO stands in when errno is 0, which would otherwise
    // read as "no system error".
    if (std::ferror(in)) {
        inspection.failure =
            SystemError("read-failed", QStringLiteral("標準入力が読めません"), errno != 0 ? errno : EIO);
        return;
    }
    // A full buffer leaves the stream's length unknown, hence -1; a stream one byte shorter than
    // the buffer still gets its exact size.
    inspection.size = got >= size_t(kDocumentBufferSize) ? -1 : int64_t(got);
    inspection.bytes = QByteArrayView(reinterpret_cast<const char *>(buffer), qsizetype(got));
}

} // namespace

int UsageError(Io &io, const QString &message) {
    io.err.write(
        QStringLiteral("tastrell-cli: %1\n「tastrell-cli --help」で使い方を表示します。\n").arg(message));
    return kExitUsage;
}

QString SystemFailure(const QString &what, int err) {
    return QStringLiteral("%1: %2 (err=%3)").arg(what, SystemMessage(err)).arg(err);
}

QString SaveErrorText(const platform::SaveResult &saved) {
    switch (saved.failedAt) {
    case platform::SaveStage::Busy:
        return QStringLiteral("ほかのプログラムが保存中のため保存できません");
    case platform::SaveStage::Changed:
        return saved.change == platform::FileChange::Created
                   ? QStringLiteral("すでにあります（上書きするには --force）")
               : saved.change == platform::FileChange::Removed
                   ? QStringLiteral("読み込んだ後でほかのプログラムが削除しました（保存するには --force）")
                   : QStringLiteral(
                         "読み込んだ後でほかのプログラムが書き換えました（上書きするには --force）");
    case platform::SaveStage::Open:
        // The file can also turn up as late as the open; that gets the same words as Created
        // above.
        if (saved.err == EEXIST)
            return QStringLiteral("すでにあります（上書きするには --force）");
        return SystemFailure(QStringLiteral("ファイルが開けません"), saved.err);
    default:
        // The snack file's own disk may be fine: what failed is the folder that keeps its old bytes.
        if (saved.recordNotKept) {
            // An empty folder name means there was no place to write to, so this message carries
            // no errno.
            const QByteArray folder = platform::UnfinishedSavesFolder();
            if (folder.isEmpty())
                return QStringLiteral("記録フォルダがありません（HOME も XDG_STATE_HOME もありません）");
            return SystemFailure(QStringLiteral("記録フォルダへ書き込めません: %1").arg(TerminalPath(folder)),
                                 saved.err);
        }
        return SystemFailure(QStringLiteral("ファイルへ保存できません"), saved.err);
    }
}

platform::LockWait WaitForWriters(Io &io, const QByteArray &path) {
    platform::LockWait wait;
    wait.timeoutMs = 30000;
    // The callback runs after this function has returned: path is therefore copied into it, while
    // io is held by reference and must outlive the returned value.
    wait.waiting = [&io, path] {
        io.error(path, QStringLiteral("ほかのプログラムが保存中です。待っています..."));
    };
    return wait;
}

// Only answers whether the out stream is a terminal; the caller has to print the refusal. A pipe
// or a file gives false.
bool RefuseTerminal(Io &io) {
    return ::isatty(::fileno(io.out.stream())) == 1;
}

int Finish(Io &io, int status) {
    // The out stream is finished first because its failure still has to be written to err. That
    // failure replaces whatever status came in, so kExitOk becomes kExitProblem.
    if (!io.out.finish()) {
        io.err.write(QStringLiteral("tastrell-cli: %1\n")
                         .arg(SystemFailure(QStringLiteral("標準出力へ書き込めません"), io.out.err())));
        status = kExitProblem;
    }
    io.err.finish();
    return status;
}

QByteArray Joined(const QByteArray &folder, const QByteArray &name) {
    // An empty folder must not gain a slash, or "a.pac" would become "/a.pac" in the root.
    // Otherwise "out" and "out/" both give "out/a.pac".
    if (folder.isEmpty())
        return name;
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!folder.endsWith('/'))
        path += '/';
    return path += name;
}

QByteArray BaseName(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    // "dir/a.pac" gives "a.pac", and "dir/" gives an empty name.
    return slash < 0 ? path : path.mid(slash + 1);
}

// Failure keeps the code pointer itself, so pass a string that lives on, such as a literal; a null
// code would read as no failure.
Failure SystemError(const char *code, const QString &what, int err) {
    return {code, err, SystemFailure(what, err)};
}

Failure NotRegular(bool folder) {
    return {"not-regular-file", 0,
            folder ? QStringLiteral("フォルダです") : QStringLiteral("通常のファイルではありません")};
}

std::optional<Failure> NotRegularAt(const QByteArray &path) {
    struct stat st;
    // No answer when stat fails or the file is regular: the caller then keeps its own error. stat
    // follows links, so a link to a folder counts as a folder.
    if (::stat(path.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    return NotRegular(S_ISDIR(st.st_mode));
}

Inspection Inspect(const QByteArray &path, uint8_t *buffer, FILE *in) {
    Inspection inspection;
    inspection.path = path;
    platform::FileStamp stamp;
    if (path == kStdio) {
        ReadStdin(inspection, buffer, in);
    } else {
        const SnackReadResult read =
            ReadSnackBytes(path, buffer, kDocumentBufferSize, SnackBuffer::Scratch, &stamp);
        // On a failed read the size stays -1 and the bytes stay empty. The kind of file, when
        // found, takes precedence over the open or read error.
        if (read.status == SnackReadResult::OpenFailed || read.status == SnackReadResult::ReadFailed) {
            // A FIFO, device or socket is refused at the open, a folder at the read: say what it is.
            const std::optional<Failure> kind =
                read.err == EINVAL || read.err == EISDIR ? NotRegularAt(path) : std::nullopt;
            if (kind)
                inspection.failure = *kind;
            else if (read.status == SnackReadResult::OpenFailed)
                inspection.failure =
                    SystemError("open-failed", QStringLiteral("ファイルが開けません"), read.err);
            else
                inspection.failure =
                    SystemError("read-failed", QStringLiteral("ファイルが読めません"), read.err);
            return inspection;
        }
        // The size may exceed the buffer, but the view may not: it is clamped to
        // kDocumentBufferSize, and a view of that full length is what marks the file as too long
        // below.
        inspection.size = std::max<int64_t>(read.fileSize, stamp.size);
        inspection.bytes = QByteArrayView(reinterpret_cast<const char *>(buffer),
                                          qsizetype(std::min<int64_t>(read.fileSize, kDocumentBufferSize)));
    }
    const qsizetype got = inspection.bytes.size();
    // A longer file's length is its problem: the window never reads it.
    if (got >= kDocumentBufferSize)
        inspection.problems = {SnackProblem::TooLong};
    else
        inspection.problems = CheckSnackBytes(inspection.bytes);
    // Bytes read in the middle of a save in place are no sound file, whatever they look like.
    if (path != kStdio && stamp.size >= 0 && platform::SaveInPlaceUnfinished(stamp))
        inspection.problems.append(SnackProblem::SaveUnfinished);
    return inspection;
}

QString ProblemsText(const QVector<SnackProblem> &problems) {
    QStringList texts;
    for (const SnackProblem problem : problems)
        texts.append(SnackProblemText(problem));
    return texts.join(QStringLiteral("、"));
}

void JsonFile(JsonWriter &json, const QByteArray &path) {
    bool exact = true;
    // Called for the flag alone; the decoded text is not used.
    FromUtf8Carrying(path, &exact);
    json.key("file");
    json.string(ShownFileName(path));
    json.key("fileHex");
    json.hexOrNull(path, exact);
}

void JsonEntry(JsonWriter &json, const Inspection &inspection) {
    // Outside an archive both keys are absent rather than null.
    if (!inspection.inArchive)
        return;
    json.key("entry");
    json.string(ShownFileName(inspection.storedPath));
    json.key("entryHex");
    // Passes false where JsonFile passes its UTF-8 result, so the stored bytes are given even for
    // a name that is plain UTF-8.
    json.hexOrNull(inspection.storedPath, false);
}

void JsonFailure(JsonWriter &json, const Failure &failure) {
    json.key("error");
    if (!failure) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("code");
    json.latin1(failure.code);
    json.key("errno");
    // An err of 0 means the failure did not come from the system, as with a folder, so errno and
    // its name are null.
    if (failure.err != 0)
        json.number(failure.err);
    else
        json.null();
    json.key("errnoName");
    if (failure.err != 0)
        json.latin1(ErrnoName(failure.err).constData());
    else
        json.null();
    json.key("message");
    json.string(failure.message);
    json.endObject();
}

void JsonProblems(JsonWriter &json, const Inspection &inspection) {
    json.key("problems");
    // Failure is tested before the list, since a failed read of the in stream still goes through
    // the checks with empty bytes. Null means not looked at; an empty array means no problems.
    if (inspection.failure) {
        json.null();
        return;
    }
    json.beginArray();
    for (const SnackProblem problem : inspection.problems) {
        json.beginObject();
        json.key("code");
        json.latin1(SnackProblemCode(problem));
        json.key("message");
        json.string(SnackProblemText(problem));
        json.endObject();
    }
    json.endArray();
}

void JsonSize(JsonWriter &json, const Inspection &inspection) {
    json.key("size");
    // A stream that filled the buffer has no failure but still no known size.
    if (inspection.failure || inspection.size < 0)
        json.null();
    else
        json.number(inspection.size);
}

Inspection InspectEntry(const QByteArray &archivePath, const ArchiveEntry &entry) {
    Inspection inspection;
    inspection.inArchive = true;
    inspection.storedPath = entry.path;
    inspection.path = archivePath + ':' + SystemPath(entry.path);
    // An entry that could not be read becomes a failure with err 0, and its size stays -1.
    if (entry.problem != EntryProblem::None) {
        inspection.failure = {EntryProblemCode(entry.problem), 0, EntryProblemText(entry.problem)};
        return inspection;
    }
    inspection.size = entry.size;
    // The view points into entry.bytes, so the entry must outlive the returned Inspection.
    inspection.bytes = QByteArrayView(entry.bytes);
    inspection.problems = CheckSnackBytes(inspection.bytes);
    return inspection;
}

Failure ArchiveFailureOf(const ArchiveListing &listing) {
    QString message = ArchiveFailureText(listing.failure);
    // The system's error wins over the detail text; with neither, the plain message stands alone.
    if (listing.err != 0)
        message = SystemFailure(message, listing.err);
    else if (!listing.detail.isEmpty())
        message += QStringLiteral(" (%1)").arg(TerminalText(listing.detail));
    return {ArchiveFailureCode(listing.failure), listing.err, message};
}

ArchiveOperand ArchiveOperandOf(const QByteArray &path, const Inspection &inspection) {
    if (path == kStdio || inspection.sound())
        return {};
    // A path that exists is taken whole, so a file with a colon in its name is not split.
    if (platform::PathExists(path))
        return IsArchiveFile(path) ? ArchiveOperand{path, {}} : ArchiveOperand{};
    // Tries each colon from the left until the part before it is an archive: "a:b.zip:c/d.pac"
    // tries "a", then "a:b.zip", leaving "c/d.pac" as the inner path. "b.zip:" leaves it empty.
    for (qsizetype colon = path.indexOf(':'); colon > 0; colon = path.indexOf(':', colon + 1)) {
        const QByteArray archive = path.left(colon);
        if (platform::IsRegularFile(archive) && IsArchiveFile(archive))
            return {archive, path.mid(colon + 1)};
    }
    return {};
}

bool NamesEntry(const QByteArray &inner, const ArchiveEntry &entry) {
    // Drops empty and "." parts, so "./dir//a.pac" matches "dir/a.pac"; ".." parts and letter case
    // still count.
    const auto clean = [](const QByteArray &path) {
        QList<QByteArray> parts = path.split('/');
        parts.removeAll(QByteArray());
        parts.removeAll(QByteArray("."));
        return parts.join('/');
    };
    return clean(entry.path) == clean(inner) || clean(SystemPath(entry.path)) == clean(inner);
}

std::optional<QByteArray> ReadWholeSnack(Io &io, const QByteArray &path, uint8_t *buffer) {
    const Inspection inspection = Inspect(path, buffer, io.in);
    if (inspection.failure) {
        io.error(path, inspection.failure.message);
        return std::nullopt;
    }
    // Sizes the window refuses, and a file that is not a snack file, are not worked on.
    for (const SnackProblem problem :
         {SnackProblem::Empty, SnackProblem::TooShort, SnackProblem::TooLong, SnackProblem::NoSignature}) {
        // The first match in the list's order is the one reported; problems outside the list do
        // not stop the file here.
        if (inspection.problems.contains(problem)) {
            io.error(path, SnackProblemText(problem));
            return std::nullopt;
        }
    }
    // Copies the bytes out of the buffer, so the caller can reuse it for the next file.
    return inspection.bytes.toByteArray();
}

} // namespace cli
