#include "app/tfmain.h"

#include "browse/tfgallery.h"
#include "ui_FMain.h"

#include <QAction>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kRows = 8;
} // namespace

void TFMain::SetUpGallery() {
    // Opened by Ctrl+G anywhere in the window, by the button beside "変更" and from the list's context
    // menu. The button takes no focus: a press on it does not enter the list group, so it asks nothing.
    auto *open = new QAction(QStringLiteral("ギャラリー(&G)..."), this);
    open->setObjectName(QStringLiteral("ActionGallery"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    open->setShortcutContext(Qt::WindowShortcut);
    addAction(open);
    connect(open, &QAction::triggered, this, &TFMain::ShowGallery);
    ui->Panel00->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->Panel00->addAction(open);

    auto *button = new QPushButton(QStringLiteral("ギャラリー"), ui->GroupBox0);
    button->setObjectName(QStringLiteral("ButtonGallery"));
    // Beside "変更", under the right part of the folder field, where the form has nothing.
    button->setGeometry(86, 187, 60, 13);
    button->setFont(ui->Button5->font());
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QStringLiteral("フォルダのおやつを絵で一覧します (Ctrl+G)"));
    button->setAccessibleName(QStringLiteral("ギャラリー"));
    connect(button, &QPushButton::clicked, this, &TFMain::ShowGallery);
}

TFGallery &TFMain::galleryWindow() {
    if (!m_gallery) {
        m_gallery = new TFGallery(*this);
        connect(this, &TFMain::listScanned, m_gallery, &TFGallery::ListScanned);
        RestoreGallery(*m_gallery);
    }
    return *m_gallery;
}

void TFMain::ShowGallery() {
    TFGallery &gallery = galleryWindow();
    gallery.show();
    gallery.raise();
    gallery.activateWindow();
}

bool TFMain::SelectFile(const QByteArray &name) {
    if (name.isEmpty() || name == currentFileName())
        return !name.isEmpty();
    // Entering the list group asks to save the open document first, while its entry is still current.
    ui->ScrollBar0->setFocus(Qt::OtherFocusReason);
    if (!FocusInList())
        return false;
    // Counted again, so that the entry's number is that of the folder as it is now.
    m_wantedName = name;
    m_wantedEntry = -1;
    ScanFolder(ScanMode::Recount);
    const int entry = m_wantedEntry;
    m_wantedName.clear();
    if (entry < 0)
        return false;
    if (entry >= FirstEntry && entry < FirstEntry + kRows) {
        // On the page shown: the highlight moves, the list does not.
        CurrentRow = entry - FirstEntry;
        ScanFolder(ScanMode::Redraw);
    } else {
        // Elsewhere: the entry comes to the top row, or as near it as the list scrolls.
        const int first = std::min(entry, ui->ScrollBar0->maximum());
        CurrentRow = entry - first;
        if (ui->ScrollBar0->value() != first)
            ui->ScrollBar0->setValue(first); // its change handler lists the rows and opens the entry
        else
            ScanFolder(ScanMode::Redraw);
    }
    return currentFileName() == name;
}
