#include "app/tfmain.h"

#include "browse/folderhistory.h"
#include "browse/tfdir.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/sjis.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackio.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>

void TFMain::SetUpHistory() {
    QComboBox *box = ui->ComboBox1;
    // The text is exactly what the user typed: no inline completion from the history.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Room for the longest path the system takes: a path cut short would name another folder.
    box->lineEdit()->setMaxLength(32767);
    // Every edit by the user and every pick from the list; never the program's own changes.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, &TFMain::ComboBox1Change);
    connect(box, &QComboBox::textActivated, this, &TFMain::ComboBox1Change);
    // Leaving the field for another control of this window; a box or dialog shown on top, or another
    // window taking the focus, is no leaving.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        QComboBox *field = ui->ComboBox1;
        const auto inField = [field](QWidget *w) { return w == field || field->isAncestorOf(w); };
        if (old && now && inField(old) && !inField(now) && now->window() == this)
            ComboBox1Exit();
    });
    connect(ui->Button5, &QPushButton::clicked, this, &TFMain::Button5Click);
}

void TFMain::AddFolderToHistory(const QString &folder) {
    QComboBox *box = ui->ComboBox1;
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << historyFolder(i);
    // Filled anew from the program: none of this is an edit by the user, so no scan follows. Each item
    // shows its folder decoded and keeps the folder's bytes beside it.
    box->clear();
    for (const QString &item : history::AddFolder(items, folder))
        box->addItem(platform::ShownPath(item), item);
    box->setCurrentIndex(0);
    box->setEditText(platform::ShownPath(folder));
    box->setToolTip(platform::ShownPath(folder));
}

void TFMain::ComboBox1Exit() {
    AddFolderToHistory(folderText());
}

void TFMain::ComboBox1Change() {
    ui->ComboBox1->setToolTip(platform::ShownPath(folderText()));
    ScanFolder(ScanMode::Restart);
}

void TFMain::Button5Click() {
    TFDir &chooser = dirWindow();
    // A text that names no folder it can enter leaves the chooser at the folder it had.
    chooser.setFolder(folderText());
    if (chooser.exec() != 1)
        return;
    AddFolderToHistory(chooser.folder());
    ScanFolder(ScanMode::Restart);
    ui->ScrollBar0->setFocus();
}

void TFMain::OpenPath(const QString &path) {
    OpenPath(platform::PathBytes(path));
}

void TFMain::OpenPath(const QByteArray &path) {
    bool isFolder = false;
    if (!platform::PathExists(path, &isFolder)) {
        ShowMessage(QStringLiteral("ファイルまたはフォルダが見つかりません。\n%1").arg(ShownFileName(path)),
                    QStringLiteral("オープンエラー"), MsgIcon::Warning);
        return;
    }
    // An archive lists as a folder of its own, read-only.
    if (!isFolder && IsArchiveFile(path)) {
        OpenArchive(path);
        return;
    }
    // A file name stays the system's bytes (a Shift-JIS name copied from Windows media is no UTF-8); the
    // folder becomes the folder text the chooser would give for it.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = isFolder    ? path
                              : slash < 0 ? QByteArray(".")
                                          : path.left(std::max<qsizetype>(slash, 1));
    const QByteArray name = isFolder ? QByteArray() : path.mid(slash + 1);
    AddFolderToHistory(platform::AbsolutePathText(folder));
    m_wantedName = name;
    m_wantedEntry = -1;
    ScanFolder(ScanMode::Restart);
    const int entry = m_wantedEntry;
    m_wantedName.clear();
    if (EntryCount == 0)
        OpenSnack(QByteArray());
    ui->ScrollBar0->setFocus();
    if (isFolder)
        return;
    if (entry < 0) {
        // The list leaves out a file it cannot open without a word: asked for by its name, it is told.
        QByteArray head;
        if (const platform::IoResult opened = platform::ReadRegularFileStart(path, 8, head);
            !opened.ok && opened.err != EINVAL) {
            ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2")
                            .arg(ShownFileName(path))
                            .arg(opened.err),
                        QStringLiteral("オープンエラー"), MsgIcon::Error);
            return;
        }
        // A snack file the list leaves out (its name does not end in .pac, or starts with a dot), as the
        // desktop hands it over when it knows the file by its content: it opens as the document, with
        // its folder listed and no row highlighted, and "更新" writes it back.
        m_unlistedName = IsSnackFile(path) ? name : QByteArray();
        if (openUnlisted() && OpenSnack(m_unlistedName)) {
            ScanFolder(ScanMode::Redraw); // the rows without the highlight
            NoteRecentlyUsed(platform::NativePath(folderText(), name));
            return;
        }
        if (openUnlisted()) {
            // Its pictures do not decode: the list's own entry is the document again.
            m_unlistedName.clear();
            OpenSnack(currentFileName());
        }
        ShowMessage(QStringLiteral("%1\nはおやつﾌｧｲﾙとして読めません。").arg(ShownFileName(name)),
                    QStringLiteral("オープンエラー"), MsgIcon::Warning);
        return;
    }
    // An entry of the first page shows from the top of the list; one further down at the top row, or as
    // near it as the list scrolls.
    constexpr int kRows = 8;
    const int first = entry < kRows ? 0 : std::min(entry, ui->ScrollBar0->maximum());
    CurrentRow = entry - first;
    if (ui->ScrollBar0->value() != first)
        ui->ScrollBar0->setValue(first); // its change handler lists the rows and opens the entry
    else
        ScanFolder(ScanMode::Redraw);
    NoteRecentlyUsed(platform::NativePath(folderText(), name));
}
