#include "app/tfmain.h"

#include "browse/folderhistory.h"
#include "browse/tfdir.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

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
        items << box->itemText(i);
    // Filled anew from the program: none of this is an edit by the user, so no scan follows.
    box->clear();
    box->addItems(history::AddFolder(items, folder));
    box->setCurrentIndex(0);
    box->setEditText(folder);
    box->setToolTip(folder);
}

void TFMain::ComboBox1Exit() {
    AddFolderToHistory(folderText());
}

void TFMain::ComboBox1Change() {
    ui->ComboBox1->setToolTip(folderText());
    ScanFolder(ScanMode::Restart);
}

void TFMain::Button5Click() {
    if (!m_dir)
        return;
    // A text that names no folder it can enter leaves the chooser at the folder it had.
    m_dir->setFolder(folderText());
    if (m_dir->exec() != 1)
        return;
    AddFolderToHistory(m_dir->folder());
    ScanFolder(ScanMode::Restart);
    ui->ScrollBar0->setFocus();
}
