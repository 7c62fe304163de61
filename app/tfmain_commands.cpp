#include "app/tfmain.h"

#include "app/tfabout.h"
#include "platform/checkedfiledialog.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/recentlyused.h"
#include "platform/sjis.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {
const QString kSaveTitle = QStringLiteral("おやつﾌｧｲﾙを保存する");

// The save dialog of "別名保存": Qt's own dialog, which asks before overwriting, and which, like the
// dialog this program was made for, takes a file only in a folder that exists.
class SaveSnackDialog : public CheckedFileDialog {
public:
    explicit SaveSnackDialog(QWidget *parent) : CheckedFileDialog(parent, kSaveTitle) {}
};

// The question before edits not yet saved are left: a move into the list, a drop, closing the window.
MsgAnswer AskToSave(MsgButtons buttons) {
    return ShowMessage(QStringLiteral("変更を保存しますか？"), QStringLiteral("確認"), MsgIcon::Question,
                       buttons);
}
} // namespace

void TFMain::SetUpCommands() {
    ChooseSavePath = [this] {
        QFileDialog *dialog = saveDialog();
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    };

    connect(ui->Button1, &QPushButton::clicked, this, &TFMain::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFMain::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFMain::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TFMain::Button4Click);
    connect(qApp, &QApplication::focusChanged, this, &TFMain::FocusChanged);
    for (QObject *control :
         {static_cast<QObject *>(ui->ComboBox1), static_cast<QObject *>(ui->ComboBox1->lineEdit()),
          static_cast<QObject *>(ui->Button5)})
        control->installEventFilter(this);
}

void TFMain::Button1Click() {
    UpdateDocument();
}

bool TFMain::UpdateDocument() {
    if (currentFileName().isEmpty())
        return SaveSnackAs();
    if (RefusedInArchive())
        return false;
    if (!WriteSnackFile(platform::NativePath(folderText(), currentFileName()),
                        m_document.identity().exists ? &m_document.identity() : nullptr))
        return false;
    ui->Button1->setEnabled(false);
    // Reading the file back refreshes its row and clears the modified flag.
    ScanFolder(ScanMode::Redraw);
    return true;
}

void TFMain::Button2Click() {
    SaveSnackAs();
}

QFileDialog *TFMain::saveDialog() {
    // Made only when it is needed: Qt's dialog lists, watches and probes every file of its folder as
    // soon as it points at it, and again after every change there.
    if (!SaveDialog1) {
        SaveDialog1 = new SaveSnackDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        SaveDialog1->setNameFilter(QStringLiteral("おやつﾌｧｲﾙ(*.pac)"));
        SaveDialog1->setDefaultSuffix(QStringLiteral("pac"));
        SaveDialog1->setDirectory(m_saveFolder.isEmpty() ? QDir::currentPath() : m_saveFolder);
    }
    return SaveDialog1;
}

bool TFMain::SaveSnackAs() {
    QFileDialog *dialog = saveDialog();
    if (currentFileName().isEmpty()) {
        // Qt's dialog ignores an empty name and would offer the last one: clear its name field.
        if (auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField->clear();
    } else {
        dialog->selectFile(ShownFileName(currentFileName()));
    }
    PointSaveDialogAtArchive(dialog);
    const QString path = ChooseSavePath();
    // The next save opens where this one left; the dialog goes, and with it its watch on the folder.
    if (SaveDialog1) {
        m_saveFolder = SaveDialog1->directory().absolutePath();
        delete SaveDialog1;
        SaveDialog1 = nullptr;
    }
    if (path.isEmpty())
        return false;
    const bool success = WriteSnackFile(path);
    if (success) {
        // Saved from a file another program removed: the list's entry is the document again, as after
        // the save of a new snack.
        if (OpenFileGone())
            m_unlistedName.clear();
        ScanFolder(ScanMode::Recount);
        NoteRecentlyUsed(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    }
    return success;
}

void TFMain::NoteRecentlyUsed(const QByteArray &path) {
    // The name and command line a desktop's "recent" view shows and runs; the command is the desktop
    // entry's, which takes a file's path.
    platform::AddToRecentlyUsed({path, QStringLiteral("application/x-postpet-snack"),
                                 QStringLiteral("tastrell"), QStringLiteral("tastrell %f")});
}

void TFMain::Button3Click() {
    if (currentFileName().isEmpty() || RefusedInArchive())
        return;
    if (ShowMessage(QStringLiteral("本当におやつを捨てますか？"), QStringLiteral("確認"), MsgIcon::Question,
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    const std::optional<bool> gone = DiscardFile();
    if (!gone)
        return;
    // A file that could not be deleted stays: the list is read again, and its entry with it, so the edits
    // go all the same.
    if (!*gone) {
        ScanFolder(ScanMode::Recount);
        return;
    }
    if (openUnlisted()) {
        // The list did not hold the file: it stays as it is, and its highlighted entry is the document.
        m_unlistedName.clear();
    } else if (FirstEntry > 0) {
        // The list scrolls up by one entry under the highlight. The scroll bar follows without a scan of
        // its own, so that its next step starts from the entry now shown at the top.
        --FirstEntry;
        const QSignalBlocker quiet(ui->ScrollBar0);
        ui->ScrollBar0->setValue(FirstEntry);
    } else {
        CurrentRow = std::max(CurrentRow - 1, 0);
    }
    ScanFolder(ScanMode::Recount);
}

std::optional<bool> TFMain::DiscardFile() {
    const QByteArray nativePath = platform::NativePath(folderText(), currentFileName());
    const QString path = ShownFileName(nativePath);
    platform::SaveOptions options;
    options.expected = m_document.identity().exists ? &m_document.identity() : nullptr;
    options.wait.timeoutMs = kLockWaitMs;
    platform::FileState seen;
    for (;;) {
        const platform::SaveResult removed = platform::RemoveWholeFile(nativePath, options);
        if (removed.ok())
            return true;
        if (removed.failedAt == platform::SaveStage::Changed) {
            if (removed.change == platform::FileChange::Removed) {
                // What the user wanted gone is gone: the list goes on as after the deletion.
                ShowMessage(QStringLiteral("%1\nfname=%2").arg(OtherProgramChange(removed.change), path),
                            QStringLiteral("確認"), MsgIcon::Information);
                return true;
            }
            // Another program's version is not deleted unasked; "いいえ", the default, keeps it and the
            // document as they are.
            if (ShowMessage(QStringLiteral("%1\nfname=%2\n捨てますか？")
                                .arg(OtherProgramChange(removed.change), path),
                            QStringLiteral("確認"), MsgIcon::Warning, MsgButtons::YesNo,
                            MsgAnswer::No) != MsgAnswer::Yes)
                return std::nullopt;
            // Deleted as it is now; a change made while the question was up is asked again.
            seen = removed.found;
            options.expected = &seen;
            continue;
        }
        if (removed.failedAt == platform::SaveStage::Busy)
            ShowMessage(QStringLiteral("ほかのプログラムが保存中のため削除できません\nfname=%1").arg(path),
                        QStringLiteral("オープンエラー"), MsgIcon::Error);
        else
            ShowMessage(QStringLiteral("ファイルを削除できません"), QStringLiteral("オープンエラー"),
                        MsgIcon::Error);
        return false;
    }
}

void TFMain::Button4Click() {
    // A new About form each time; it frees itself when closed.
    auto *about = new TFAbout;
    about->Timer1->stop();
    about->ShowModeLabels(m_noRegistry, m_debug);
    about->exec();
}

void TFMain::FocusChanged(QWidget *old, QWidget *now) {
    // Once Qt reports this window's focus again, an entry it did not report is past.
    if (now && now->window() == this)
        m_unaskedEntryFrom = nullptr;
    // Only a move between two controls of this window enters the group: focus that comes back from a
    // message box, a dialog or another application is no entry.
    if (!old || !now || old->window() != this || now->window() != this)
        return;
    if (!ui->GroupBox0->isAncestorOf(now) || ui->GroupBox0->isAncestorOf(old))
        return;
    const QPointer<QWidget> from = old;
    // A save the user asked for and did not get keeps the document: the focus goes back where it came
    // from, and the move into the list that brought it (a row click, a press on the scroll bar, the
    // folder field or button) finds it outside the list and does not happen.
    if (!GroupBox0Enter() && from)
        from->setFocus(Qt::OtherFocusReason);
}

bool TFMain::GroupBox0Enter() {
    m_askedOnEntry = false;
    if (!modified())
        return true;
    m_askedOnEntry = true;
    switch (AskToSave(MsgButtons::YesNo)) {
    case MsgAnswer::Yes:
        return UpdateDocument();
    case MsgAnswer::No:
        return true;
    default:
        // Dismissed (Escape, the box's close button): no button that drops the edits was chosen.
        return false;
    }
}

bool TFMain::MayClose() {
    if (!modified())
        return true;
    switch (AskToSave(MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes:
        return UpdateDocument();
    case MsgAnswer::No:
        return true;
    default:
        return false;
    }
}

bool TFMain::IsListControl(const QObject *control) const {
    return control == ui->ScrollBar0 || control == ui->ComboBox1 || control == ui->ComboBox1->lineEdit() ||
           control == ui->Button5;
}

void TFMain::FocusControlChanged(QObject *control) {
    auto *now = qobject_cast<QWidget *>(control);
    if (!now || now->window() != this)
        return;
    const QPointer<QWidget> from = m_focusControl;
    m_focusControl = now;
    // An active window's entries are asked on Qt's focus change, once the focus has moved.
    if (!isActiveWindow() && from && ui->GroupBox0->isAncestorOf(now) && !ui->GroupBox0->isAncestorOf(from))
        m_unaskedEntryFrom = from;
}

bool TFMain::FocusInList() {
    QWidget *focus = focusWidget();
    if (!focus || !ui->GroupBox0->isAncestorOf(focus))
        return false;
    const QPointer<QWidget> from = m_unaskedEntryFrom;
    m_unaskedEntryFrom = nullptr;
    if (from && !GroupBox0Enter()) {
        from->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}
