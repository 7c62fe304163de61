#include "app/tfmain.h"

#include "browse/archivefolder.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "snackfile/snackio.h"
#include "ui_FMain.h"

#include <QFile>
#include <QGuiApplication>

bool TFMain::ReadSnackFile(const QByteArray &name, int &fileSize, platform::FileStamp *stamp,
                           const platform::OpenFolder *folder, bool listed, bool tellOpenFailure) {
    if (name.isEmpty())
        return true;
    // A snack of an archive listed as the folder comes from the archive as it was read. The folder's text
    // is asked for only then: a scan reads every file of a folder through here.
    if (const QByteArray *archived =
            m_snackFolder.archive() ? m_snackFolder.archivedBytes(folderText(), name) : nullptr) {
        if (stamp)
            *stamp = platform::FileStamp();
        fileSize = static_cast<int>(archived->size());
        return ReadArchivedSnack(*archived, m_document.buffer(), kDocumentBufferSize).status ==
               SnackReadResult::Ok;
    }
    const SnackReadResult read =
        folder && listed ? ReadListedSnackBytes(*folder, name, m_document.buffer(), kDocumentBufferSize)
        : folder         ? ReadSnackBytes(*folder, name, m_document.buffer(), kDocumentBufferSize,
                                          SnackBuffer::KeepOnRefusal, stamp)
                         : ReadSnackBytes(platform::NativePath(folderText(), name), m_document.buffer(),
                                          kDocumentBufferSize, SnackBuffer::KeepOnRefusal, stamp);
    const QString caption = QStringLiteral("オープンエラー");
    switch (read.status) {
    case SnackReadResult::OpenFailed:
        if (!tellOpenFailure)
            return false;
        ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2")
                        .arg(ShownFileName(platform::NativePath(folderText(), name)))
                        .arg(read.err),
                    caption, MsgIcon::Error);
        return false;
    case SnackReadResult::Refused:
        fileSize = static_cast<int>(read.fileSize);
        return false;
    case SnackReadResult::ReadFailed:
        fileSize = static_cast<int>(read.fileSize);
        ShowMessage(
            QStringLiteral("ファイルが読めません\nfname=%1\nerr=%2").arg(ShownFileName(name)).arg(read.err),
            caption, MsgIcon::Error);
        return false;
    case SnackReadResult::Ok:
        break;
    }
    fileSize = static_cast<int>(read.fileSize);
    return true;
}

QString OtherProgramChange(platform::FileChange change) {
    switch (change) {
    case platform::FileChange::Replaced:
        return QStringLiteral("ファイルがほかのプログラムで置き換えられています");
    case platform::FileChange::Removed:
        return QStringLiteral("ファイルがほかのプログラムで削除されています");
    case platform::FileChange::Created:
        return QStringLiteral("ファイルがほかのプログラムで作られています");
    case platform::FileChange::Contents:
    case platform::FileChange::None:
        break;
    }
    return QStringLiteral("ファイルがほかのプログラムで書き換えられています");
}

namespace {
// Asked before a save writes over a file that another program changed, replaced or removed since the
// document was read from it. "いいえ", the default, writes nothing: the document stays open and
// modified.
bool MayWriteOver(platform::FileChange change, const QString &path) {
    const QString what = OtherProgramChange(change);
    const QString question = change == platform::FileChange::Removed ? QStringLiteral("保存しますか？")
                                                                     : QStringLiteral("上書きしますか？");
    return ShowMessage(QStringLiteral("%1\nfname=%2\n%3").arg(what, path, question), QStringLiteral("確認"),
                       MsgIcon::Warning, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
}

} // namespace

bool TFMain::WriteSnackFile(const QString &path) {
    return WriteSnackFile(QFile::encodeName(path));
}

bool TFMain::WriteSnackFile(const QByteArray &nativePath, const platform::FileState *expected) {
    const QString path = ShownFileName(nativePath);
    if (!StorePictures(path))
        return false;
    platform::SaveOptions options;
    options.expected = expected;
    options.wait.timeoutMs = kLockWaitMs;
    bool waiting = false;
    options.wait.waiting = [&waiting] {
        waiting = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    };
    platform::SaveResult saved;
    platform::FileState seen;
    for (;;) {
        saved = platform::SaveWholeFile(nativePath, m_document.buffer(), m_document.fileSize(), options);
        if (waiting)
            QGuiApplication::restoreOverrideCursor();
        waiting = false;
        if (saved.failedAt != platform::SaveStage::Changed)
            break;
        if (!MayWriteOver(saved.change, path))
            return false;
        // Written over the file as it is now; a change made while the question was up is asked again.
        seen = saved.found;
        options.expected = &seen;
    }
    const QString caption = QStringLiteral("セーブエラー");
    switch (saved.failedAt) {
    case platform::SaveStage::Open:
        ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2").arg(path).arg(saved.err),
                    caption, MsgIcon::Error);
        return false;
    case platform::SaveStage::Write:
        // A save in place keeps the old bytes in the record folder first: when that folder fails, the
        // snack file's own disk may be fine, so the box names the folder.
        if (saved.recordNotKept) {
            ShowMessage(QStringLiteral("記録フォルダへ書き込めません\nfname=%1\nerr=%2")
                            .arg(ShownFileName(platform::UnfinishedSavesFolder()))
                            .arg(saved.err),
                        caption, MsgIcon::Error);
            return false;
        }
        ShowMessage(QStringLiteral("ファイルへ保存できません\nfname=%1\nerr=%2").arg(path).arg(saved.err),
                    caption, MsgIcon::Error);
        return false;
    case platform::SaveStage::Busy:
        ShowMessage(QStringLiteral("ほかのプログラムが保存中のため保存できません\nfname=%1").arg(path),
                    caption, MsgIcon::Error);
        return false;
    case platform::SaveStage::Changed:
    case platform::SaveStage::Done:
        break;
    }
    return true;
}
