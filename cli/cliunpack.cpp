#include "cli/clishared.h"

#include <QSet>

namespace cli {

namespace {

// What unpack says of one issue.
QString UnpackIssueText(const UnpackIssue &issue) {
    switch (issue.kind) {
    case UnpackIssue::ArchiveUnread: {
        ArchiveListing listing;
        listing.failure = issue.failure;
        listing.err = issue.err;
        listing.detail = issue.detail;
        return ArchiveFailureOf(listing).message;
    }
    case UnpackIssue::EntryRefused:
    case UnpackIssue::LeftOut:
        return UnpackRefusalText(issue.refusal);
    case UnpackIssue::EntryUnread:
        return EntryProblemText(issue.problem);
    case UnpackIssue::SameName:
        return QStringLiteral("同じ名前のﾌｧｲﾙがこの書庫ﾌｧｲﾙにすでにあります");
    case UnpackIssue::TargetExists:
        return QStringLiteral("すでにあります（上書きするには --force）");
    case UnpackIssue::LinkOnTheWay:
        return QStringLiteral("フォルダのはずのところがリンクなので書き出しません");
    case UnpackIssue::FileOnTheWay:
        return QStringLiteral("フォルダのはずのところがﾌｧｲﾙなので書き出しません");
    case UnpackIssue::TargetNotFile:
        return QStringLiteral("ﾌｧｲﾙでないものがすでにあります");
    case UnpackIssue::TargetUnchecked:
        return SystemFailure(QStringLiteral("確かめられません"), issue.err);
    case UnpackIssue::WrittenBefore:
        return QStringLiteral("この実行ですでに書き出した名前です");
    case UnpackIssue::FolderFailed:
        return SystemFailure(QStringLiteral("フォルダを作れません"), issue.err);
    case UnpackIssue::SaveFailed:
        return SaveErrorText(issue.saved);
    }
    return QString();
}

} // namespace

// unpack: each archive in turn, all of it or nothing; every issue a line on standard error, every file
// written a line on standard output once all of its archive's files are on disk.
int RunUnpack(Io &io, const QList<QByteArray> &archives, const QByteArray &outFolder,
              const UnpackOptions &options) {
    int status = kExitOk;
    QSet<QByteArray> written; // by this run: a second archive's file of the same name is refused
    for (const QByteArray &archivePath : archives) {
        const UnpackResult result = UnpackArchive(archivePath, outFolder, options, written);
        bool stopped = false;
        for (const UnpackIssue &issue : result.issues) {
            io.error(issue.path, UnpackIssueText(issue));
            stopped =
                stopped || issue.kind == UnpackIssue::FolderFailed || issue.kind == UnpackIssue::SaveFailed;
        }
        for (const QByteArray &target : result.written) {
            written.insert(target);
            io.out.write(TerminalPath(target) + QLatin1Char('\n'));
        }
        if (!result.done()) {
            io.error(archivePath, stopped ? QStringLiteral("展開が途中で止まりました")
                                          : QStringLiteral("何も展開しませんでした"));
            status = kExitProblem;
        }
    }
    return Finish(io, status);
}

} // namespace cli
