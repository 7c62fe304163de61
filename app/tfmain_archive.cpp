#include "app/tfmain.h"

#include "browse/archivefolder.h"
#include "platform/checkedfiledialog.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/sjis.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackunpack.h"
#include "ui_FMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollBar>

namespace {
// At most this many of an unpacking's issues are named in its box; the rest are counted.
constexpr int kIssuesShown = 5;

// An inner path for a line of a box: a control character (a line break would start a line of its own)
// shows as U+FFFD.
QString ShownEntryPath(const QByteArray &path) {
    QString shown = ShownFileName(path);
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar::ReplacementCharacter;
    return shown;
}

// Why unpacking one path was refused, in a few words.
QString IssueText(const UnpackIssue &issue) {
    switch (issue.kind) {
    case UnpackIssue::ArchiveUnread:
        return ArchiveFailureText(issue.failure);
    case UnpackIssue::EntryRefused:
    case UnpackIssue::LeftOut:
        return UnpackRefusalText(issue.refusal);
    case UnpackIssue::EntryUnread:
        return EntryProblemText(issue.problem);
    case UnpackIssue::SameName:
        return QStringLiteral("同じ名前のﾌｧｲﾙが書庫の中にもうひとつあります");
    case UnpackIssue::TargetExists:
    case UnpackIssue::WrittenBefore:
        return QStringLiteral("同じ名前のﾌｧｲﾙがすでにあります");
    case UnpackIssue::LinkOnTheWay:
    case UnpackIssue::FileOnTheWay:
    case UnpackIssue::TargetNotFile:
        return QStringLiteral("フォルダを作るところにほかのものがあります");
    case UnpackIssue::TargetUnchecked:
    case UnpackIssue::FolderFailed:
        return QStringLiteral("フォルダを作れません（err=%1）").arg(issue.err);
    case UnpackIssue::SaveFailed:
        return QStringLiteral("ﾌｧｲﾙへ保存できません（err=%1）").arg(issue.saved.err);
    }
    return QString();
}
} // namespace

void TFMain::SetUpArchives() {
    // In the list's context menu beside the gallery; it acts only while the list shows an archive.
    auto *unpack = new QAction(QStringLiteral("展開(&X)..."), this);
    unpack->setObjectName(QStringLiteral("ActionUnpack"));
    unpack->setEnabled(false);
    ui->Panel00->addAction(unpack);
    connect(unpack, &QAction::triggered, this, &TFMain::UnpackShownArchive);
    connect(this, &TFMain::listScanned, unpack, [this, unpack] { unpack->setEnabled(listsArchive()); });

    ChooseUnpackFolder = [this] {
        CheckedFileDialog dialog(this, QStringLiteral("展開するフォルダ"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(QFileInfo(folderText()).absolutePath());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
}

bool TFMain::listsArchive() const {
    const ArchiveFolder *archive = m_snackFolder.archive();
    return archive && archive->path() == folderText();
}

void TFMain::OpenArchive(const QByteArray &path) {
    AddFolderToHistory(platform::AbsolutePathText(path));
    ScanFolder(ScanMode::Restart);
    // An archive of no snack file lists nothing: the commands still have a new document to act on.
    if (EntryCount == 0)
        OpenSnack(QByteArray());
    ui->ScrollBar0->setFocus();
}

void TFMain::ReportArchiveProblems() {
    const ArchiveFolder *archive = m_snackFolder.archive();
    if (!archive)
        return;
    // The entries left out, a few by name and the rest counted.
    QString leftOut;
    const std::vector<ArchiveFolder::LeftOut> &entries = archive->leftOut();
    for (size_t i = 0; i < entries.size() && i < size_t(kIssuesShown); ++i)
        leftOut += QStringLiteral("\n%1: %2")
                       .arg(ShownEntryPath(entries[i].path),
                            entries[i].problem == EntryProblem::None
                                ? QStringLiteral("同じ名前のﾌｧｲﾙが書庫の中にもうひとつあります")
                                : EntryProblemText(entries[i].problem));
    if (entries.size() > size_t(kIssuesShown))
        leftOut += QStringLiteral("\nほか %1 件").arg(entries.size() - size_t(kIssuesShown));
    const QString path = platform::ShownPath(archive->path());
    if (archive->ok()) {
        // The archive itself read whole: a notice, not an error.
        ShowMessage(QStringLiteral("書庫ﾌｧｲﾙの中に読めないﾌｧｲﾙがあり、一覧に出していません。\nfname=%1%2")
                        .arg(path, leftOut),
                    QStringLiteral("お知らせ"), MsgIcon::Information);
        return;
    }
    QString text = QStringLiteral("%1\nfname=%2").arg(ArchiveFailureText(archive->failure()), path);
    if (archive->failure() == ArchiveFailure::OpenFailed)
        text += QStringLiteral("\nerr=%1").arg(archive->err());
    if (!archive->snacks().empty())
        text += QStringLiteral("\n読めたところまでのおやつを表示します。");
    if (!entries.empty())
        text += QStringLiteral("\n読めないﾌｧｲﾙ:") + leftOut;
    ShowMessage(text, QStringLiteral("オープンエラー"), MsgIcon::Warning);
}

bool TFMain::RefusedInArchive() {
    if (!listsArchive() || currentFileName().isEmpty())
        return false;
    ShowMessage(
        QStringLiteral("書庫ﾌｧｲﾙの中のおやつは読み取り専用です。\n「別名保存」でフォルダへ保存してください。"
                       "\nfname=%1")
            .arg(ShownFileName(currentFileName())),
        QStringLiteral("読み取り専用"), MsgIcon::Warning);
    return true;
}

void TFMain::PointSaveDialogAtArchive(QFileDialog *dialog) {
    if (!listsArchive())
        return;
    // A real folder: the one last saved to, else the archive's own folder. The name offered is the
    // entry's own, without the archive's sub-folders.
    if (!QFileInfo(m_saveFolder).isDir())
        dialog->setDirectory(QFileInfo(folderText()).absolutePath());
    const QByteArray name = currentFileName();
    if (!name.isEmpty())
        dialog->selectFile(ShownFileName(name.mid(name.lastIndexOf('/') + 1)));
}

void TFMain::UnpackShownArchive() {
    if (!listsArchive())
        return;
    const QString archive = folderText();
    const QString folder = ChooseUnpackFolder();
    if (folder.isEmpty())
        return;
    const UnpackResult result = UnpackArchive(platform::PathBytes(archive), QFile::encodeName(folder), {});
    if (result.done()) {
        ShowMessage(QStringLiteral("%1 個のおやつﾌｧｲﾙを展開しました。\n%2")
                        .arg(result.written.size())
                        .arg(QDir::toNativeSeparators(folder)),
                    QStringLiteral("展開"), MsgIcon::Information);
        return;
    }
    QString text =
        QStringLiteral("展開できません。何も書き出していません。\n%1").arg(QDir::toNativeSeparators(folder));
    int shown = 0;
    int blocking = 0;
    for (const UnpackIssue &issue : result.issues) {
        if (!issue.blocks())
            continue;
        ++blocking;
        if (shown < kIssuesShown) {
            ++shown;
            text += QStringLiteral("\n%1: %2").arg(ShownFileName(issue.path), IssueText(issue));
        }
    }
    if (blocking > shown)
        text += QStringLiteral("\nほか %1 件").arg(blocking - shown);
    ShowMessage(text, QStringLiteral("展開エラー"), MsgIcon::Error);
}
