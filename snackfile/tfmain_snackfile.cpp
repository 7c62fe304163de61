/*
 * Carries a snack file between disk and the document buffer, turning most failures into message
 * boxes. Reading fills m_document's buffer, at most kDocumentBufferSize bytes, and reports the
 * file's size through a reference. Saving goes the other way: the pictures are stored first, then
 * fileSize() bytes of the same buffer are written in one call. When the file on disk is no longer
 * the one expected, the save asks the user and tries again until it succeeds, fails or is
 * declined.
 */
#include "app/tfmain.h"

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
                           const platform::OpenFolder *folder, bool listed) {
    // An empty name counts as success with nothing read: fileSize, the stamp and the buffer keep
    // what they held, so the caller must have set fileSize beforehand.
    if (name.isEmpty())
        return true;
    // Three ways in: a listed name through the open folder, another name through that folder, or,
    // without one, a path built from the folder text. The listed way does not pass stamp on, so a
    // caller gets none from it.
    const SnackReadResult read =
        folder && listed ? ReadListedSnackBytes(*folder, name, m_document.buffer(), kDocumentBufferSize)
        : folder         ? ReadSnackBytes(*folder, name, m_document.buffer(), kDocumentBufferSize,
                                          SnackBuffer::KeepOnRefusal, stamp)
                         : ReadSnackBytes(platform::NativePath(folderText(), name), m_document.buffer(),
                                          kDocumentBufferSize, SnackBuffer::KeepOnRefusal, stamp);
    const QString caption = QStringLiteral("オープンエラー");
    switch (read.status) {
    case SnackReadResult::OpenFailed:
        ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2")
                        .arg(ShownFileName(platform::NativePath(folderText(), name)))
                        .arg(read.err),
                    caption, MsgIcon::Error);
        return false;
    // The one failure without a message here: the caller gets false and the size. After
    // OpenFailed, fileSize is not set at all.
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

namespace {
// Asked before a save writes over a file that another program changed, replaced or removed since the
// document was read from it. "いいえ", the default, writes nothing: the document stays open and
// modified.
bool MayWriteOver(platform::FileChange change, const QString &path) {
    QString what = QStringLiteral("ファイルがほかのプログラムで書き換えられています");
    QString question = QStringLiteral("上書きしますか？");
    if (change == platform::FileChange::Replaced) {
        what = QStringLiteral("ファイルがほかのプログラムで置き換えられています");
    } else if (change == platform::FileChange::Removed) {
        // With the file gone there is nothing to overwrite, so the question changes as well as the
        // statement.
        what = QStringLiteral("ファイルがほかのプログラムで削除されています");
        question = QStringLiteral("保存しますか？");
    } else if (change == platform::FileChange::Created) {
        what = QStringLiteral("ファイルがほかのプログラムで作られています");
    }
    // One arg call with three strings fills all places in a single pass, so a "%3" inside the path
    // is not taken for a place to fill.
    return ShowMessage(QStringLiteral("%1\nfname=%2\n%3").arg(what, path, question), QStringLiteral("確認"),
                       MsgIcon::Warning, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
}

// How long a save waits for another writer of the file (a tastrell-cli set, a second window); the
// pointer shows the wait.
constexpr int kLockWaitMs = 5000;
} // namespace

bool TFMain::WriteSnackFile(const QString &path) {
    // The encoded QByteArray selects the overload below, which does the work.
    return WriteSnackFile(QFile::encodeName(path));
}

bool TFMain::WriteSnackFile(const QByteArray &nativePath, const platform::FileState *expected) {
    const QString path = ShownFileName(nativePath);
    // Must come before the save, which takes the buffer and its file size as they stand
    // afterwards.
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
    // Declared outside the loop because options.expected points to it during the next try.
    platform::FileState seen;
    for (;;) {
        saved = platform::SaveWholeFile(nativePath, m_document.buffer(), m_document.fileSize(), options);
        // The pointer is restored before any question or error box opens. Clearing the flag keeps
        // a later try that did not wait from popping a cursor it never set.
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
        ShowMessage(QStringLiteral("ファイルへ保存できません\nfname=%1\nerr=%2").arg(path).arg(saved.err),
                    caption, MsgIcon::Error);
        return false;
    case platform::SaveStage::Busy:
        ShowMessage(QStringLiteral("ほかのプログラムが保存中のため保存できません\nfname=%1").arg(path),
                    caption, MsgIcon::Error);
        return false;
    case platform::SaveStage::Changed:
    // Changed cannot arrive here, since the loop either tries again or returns on it; only Done
    // leads on to success.
    case platform::SaveStage::Done:
        break;
    }
    return true;
}
