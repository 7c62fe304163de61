#include "cli/clishared.h"

#include "platform/dirsearch.h"

#include <sys/stat.h>
#include <vector>

namespace cli {

namespace {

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
        for (const platform::FolderEntry &entry : listing.entries) {
            if (!platform::IsSnackFileName(entry.name))
                continue;
            const QByteArray entryPath = Joined(path, entry.name);
            switch (entry.kind) {
            case platform::EntryKind::Regular:
            case platform::EntryKind::LinkToRegular:
                report(Inspect(entryPath, m_buffer.data(), m_io.in));
                break;
            case platform::EntryKind::Folder:
                if (!m_recursive)
                    reportFailure(entryPath, NotRegular(true));
                break;
            case platform::EntryKind::LinkToFolder:
                reportFailure(entryPath, NotRegular(true));
                break;
            case platform::EntryKind::Other:
                reportFailure(entryPath, NotRegular(false));
                break;
            case platform::EntryKind::BrokenLink:
                reportFailure(entryPath,
                              SystemError("open-failed", QStringLiteral("ファイルが開けません"), entry.err));
                break;
            }
        }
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

    void reportFailure(const QByteArray &path, const Failure &failure) {
        Inspection failed;
        failed.path = path;
        failed.failure = failure;
        report(failed);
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
        QString line = TerminalPath(inspection.path);
        if (inspection.failure)
            line += QStringLiteral(": ") + inspection.failure.message;
        else if (inspection.problems.isEmpty())
            line += QStringLiteral(": OK");
        else
            line += QStringLiteral(": ") + ProblemsText(inspection.problems);
        line += QLatin1Char('\n');
        m_io.out.write(line);
    }

    Io &m_io;
    bool m_recursive;
    bool m_json;
    QByteArray m_chunk;
    JsonWriter m_writer;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kDocumentBufferSize);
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
