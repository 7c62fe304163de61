#include "cli/clishared.h"

#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/folderwatch.h"
#include "snackfile/snackio.h"

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace cli {

namespace {

// Reads and checks a file that a listing of folder has just given as a regular file, on a file system
// where a read that stops short has reached the end: an open, one read and a close, nothing asked of the
// open file. Only a file that reads whole at a snack file's length comes back; anything else is none, to
// be inspected as any file is (Inspect says what it is). Whether a save in place was under way meanwhile
// is for the caller to tell.
std::optional<Inspection> InspectListed(const platform::OpenFolder &folder, const QByteArray &name,
                                        const QByteArray &path, uint8_t *buffer) {
    const SnackReadResult read =
        ReadListedSnackBytes(folder, name, buffer, kDocumentBufferSize, SnackBuffer::Scratch);
    if (read.status != SnackReadResult::Ok)
        return std::nullopt;
    Inspection inspection;
    inspection.path = path;
    inspection.size = read.fileSize;
    inspection.problems = CheckSnackBytes(
        QByteArrayView(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(read.fileSize)));
    return inspection;
}

// check: every path a file, or a folder whose *.pac entries are checked (and subfolders, recursive).
class Checker {
public:
    Checker(Io &io, bool recursive, bool json)
        : m_io(io), m_recursive(recursive), m_json(json), m_writer(m_chunk) {
        if (m_json)
            m_writer.beginArray();
    }

    void path(const QByteArray &path) {
        struct stat st;
        if (path != kStdio && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folder(path);
            return;
        }
        const Inspection inspection = Inspect(path, m_buffer.data(), m_io.in);
        if (const ArchiveOperand operand = ArchiveOperandOf(path, inspection);
            !operand.archive.isEmpty() && operand.inner.isEmpty())
            archive(path);
        else
            report(inspection);
    }

    int finish() {
        if (m_json) {
            m_writer.endArray();
            m_io.out.write(m_chunk);
        } else {
            m_io.out.write(
                QStringLiteral("%1 ファイル: 正常 %2、問題あり %3%4\n")
                    .arg(m_checked)
                    .arg(m_sound)
                    .arg(m_checked - m_sound)
                    .arg(m_skipped > 0 ? QStringLiteral("、調べなかったもの %1").arg(m_skipped) : QString()));
        }
        return Finish(m_io, m_checked == m_sound ? kExitOk : kExitProblem);
    }

private:
    // The folder's *.pac entries in the order of their bytes, then its subfolders when recursive. Links
    // to folders are not followed, so that no loop is walked.
    void folder(const QByteArray &path) {
        const platform::FolderListing listing = platform::ListFolder(path);
        if (!listing.ok) {
            Inspection failed;
            failed.path = path;
            failed.failure =
                SystemError("folder-unreadable", QStringLiteral("フォルダが読めません"), listing.err);
            report(failed);
            return;
        }
        // Where a read that stops short has reached the end, the regular files are read by their names in
        // the held folder, as listed, and asked what they are only when they do not read as a snack
        // file's length; whether a save in place was under way is told for a run of them at once.
        const platform::OpenFolder openFolder(path);
        const bool listedReads = openFolder.ok() && platform::NotificationsTrusted(path);
        if (!m_saves) {
            m_saves = std::make_unique<platform::UnfinishedSaveWatch>();
            m_quiet = m_saves->quiet();
        }
        for (const platform::FolderEntry &entry : listing.entries) {
            if (!platform::IsSnackFileName(entry.name))
                continue;
            const QByteArray entryPath = Joined(path, entry.name);
            switch (entry.kind) {
            case platform::EntryKind::Regular:
                if (listedReads && m_quiet) {
                    if (std::optional<Inspection> listed =
                            InspectListed(openFolder, entry.name, entryPath, m_buffer.data())) {
                        hold(std::move(*listed), true);
                        break;
                    }
                }
                hold(Inspect(entryPath, m_buffer.data(), m_io.in));
                break;
            case platform::EntryKind::LinkToRegular:
                hold(Inspect(entryPath, m_buffer.data(), m_io.in));
                break;
            case platform::EntryKind::Folder:
                if (!m_recursive)
                    hold(Failed(entryPath, NotRegular(true)));
                break;
            case platform::EntryKind::LinkToFolder:
                hold(Failed(entryPath, NotRegular(true)));
                break;
            case platform::EntryKind::Other:
                hold(Failed(entryPath, NotRegular(false)));
                break;
            case platform::EntryKind::BrokenLink:
                hold(Failed(entryPath,
                            SystemError("open-failed", QStringLiteral("ファイルが開けません"), entry.err)));
                break;
            }
        }
        reportHeld();
        if (!m_recursive)
            return;
        for (const platform::FolderEntry &entry : listing.entries)
            if (entry.kind == platform::EntryKind::Folder)
                folder(Joined(path, entry.name));
    }

    // Every entry of an archive, a line each: snack files (and entries that could not be read, which may
    // be snack files) checked, the rest named as not checked; then why the archive did not read whole.
    void archive(const QByteArray &path) {
        const ArchiveListing listing = ListArchive(path);
        for (const ArchiveEntry &entry : listing.entries) {
            if (entry.kind == EntryKind::Folder)
                continue;
            if (entry.kind == EntryKind::File && (entry.snack || entry.problem != EntryProblem::None)) {
                report(InspectEntry(path, entry));
                continue;
            }
            const char *code = entry.kind == EntryKind::Link    ? "link"
                               : entry.kind == EntryKind::Other ? "special-file"
                                                                : "not-snack";
            const QString why = entry.kind == EntryKind::Link ? QStringLiteral("リンクです（調べません）")
                                : entry.kind == EntryKind::Other
                                    ? QStringLiteral("ﾌｧｲﾙではありません（調べません）")
                                    : QStringLiteral("おやつﾌｧｲﾙではありません（調べません）");
            skip(InspectEntry(path, entry).path, entry, code, why);
        }
        if (!listing.ok()) {
            Inspection failed;
            failed.path = path;
            failed.failure = ArchiveFailureOf(listing);
            report(failed);
        }
    }

    // An archive's entry that is not checked: a line, or an object with "skipped".
    void skip(const QByteArray &shownPath, const ArchiveEntry &entry, const char *code, const QString &why) {
        ++m_skipped;
        if (!m_json) {
            m_io.out.write(TerminalPath(shownPath) + QStringLiteral(": ") + why + QLatin1Char('\n'));
            return;
        }
        Inspection skipped;
        skipped.path = shownPath;
        skipped.inArchive = true;
        skipped.storedPath = entry.path;
        m_writer.beginObject();
        JsonFile(m_writer, shownPath);
        JsonEntry(m_writer, skipped);
        m_writer.key("skipped");
        m_writer.latin1(code);
        m_writer.endObject();
    }

    static Inspection Failed(const QByteArray &path, const Failure &failure) {
        Inspection failed;
        failed.path = path;
        failed.failure = failure;
        return failed;
    }

    // A folder's entries are reported in runs: read without a look at the record folder for each (listed
    // true), a run is told sound only when no save in place was recorded at any moment while it was read.
    // Otherwise its files are inspected again, each with its own look, before any is reported.
    void hold(Inspection inspection, bool listed = false) {
        inspection.bytes = QByteArrayView(); // the buffer is the next file's
        m_held.push_back({std::move(inspection), listed});
        if (m_held.size() >= kRunLength)
            reportHeld();
    }

    void reportHeld() {
        if (m_held.empty())
            return;
        m_quiet = m_saves->quiet();
        for (Held &held : m_held) {
            if (held.listed && !m_quiet)
                held.inspection = Inspect(held.inspection.path, m_buffer.data(), m_io.in);
            report(held.inspection);
        }
        m_held.clear();
    }

    void report(const Inspection &inspection) {
        ++m_checked;
        if (inspection.sound())
            ++m_sound;
        if (m_json) {
            m_writer.beginObject();
            JsonFile(m_writer, inspection.path);
            JsonEntry(m_writer, inspection);
            JsonFailure(m_writer, inspection.failure);
            JsonSize(m_writer, inspection);
            JsonProblems(m_writer, inspection);
            m_writer.endObject();
            // Written in pieces, so that a large collection needs no large buffer.
            if (m_chunk.size() > 65536) {
                m_io.out.write(m_chunk);
                m_chunk.resize(0);
            }
            return;
        }
        // One line a file, made in a buffer kept from line to line.
        QByteArray &line = m_line;
        line.resize(0);
        AppendTerminalPath(line, inspection.path);
        if (inspection.failure)
            line += (QStringLiteral(": ") + inspection.failure.message).toUtf8();
        else if (inspection.problems.isEmpty())
            line += ": OK";
        else
            line += (QStringLiteral(": ") + ProblemsText(inspection.problems)).toUtf8();
        line += '\n';
        m_io.out.write(line);
    }

    Io &m_io;
    bool m_recursive;
    bool m_json;
    QByteArray m_chunk;
    QByteArray m_line;
    JsonWriter m_writer;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kDocumentBufferSize);
    struct Held {
        Inspection inspection;
        bool listed;
    };
    static constexpr size_t kRunLength = 256;
    std::vector<Held> m_held;
    // Made for the first folder; quiet: no save in place was recorded at its last look.
    std::unique_ptr<platform::UnfinishedSaveWatch> m_saves;
    bool m_quiet = false;
    int m_checked = 0;
    int m_sound = 0;
    int m_skipped = 0;
};

} // namespace

int RunCheck(Io &io, const QList<QByteArray> &paths, bool recursive, bool json) {
    Checker checker(io, recursive, json);
    for (const QByteArray &path : paths)
        checker.path(path);
    return checker.finish();
}

} // namespace cli
