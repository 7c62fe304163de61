#include "app/tfmain.h"

#include "browse/snackfolder.h"
#include "platform/accessibility.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "ui_FMain.h"

#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kRows = 8;
const QColor kRowWhite = Qt::white;

bool IsRow(int row) {
    return row >= 0 && row < kRows;
}

// A panel's look: the current row's colour with a single-line border, or white without one. Only what
// changes is set, so that a scan that moves nothing repaints nothing.
void PaintPanel(QFrame *panel, const QColor &colour, QFrame::Shape shape) {
    if (panel->palette().color(QPalette::Window) != colour) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, colour);
        panel->setPalette(palette);
    }
    if (panel->frameShape() != shape)
        panel->setFrameShape(shape);
}
} // namespace

void TFMain::SetUpList() {
    // The panels are coloured through their palettes, not style sheets: every scan paints them, and a
    // style sheet is parsed and polished again on each change.
    ui->Panel00->setAutoFillBackground(true);
    PaintPanel(ui->Panel00, kRowWhite, QFrame::Box);
    for (int row = 0; row < kRows; ++row) {
        QFrame *panel = RowPanel(row);
        panel->setAutoFillBackground(true);
        PaintPanel(panel, QColor::fromRgb(HighlightColor), QFrame::NoFrame);
        panel->setFrameShadow(QFrame::Plain);
        // A click on the panel, its label or its image selects the row.
        for (QWidget *control : {static_cast<QWidget *>(panel), static_cast<QWidget *>(RowLabel(row)),
                                 static_cast<QWidget *>(RowImage(row))})
            control->installEventFilter(this);
    }
    ui->ScrollBar0->installEventFilter(this);
    connect(ui->ScrollBar0, &QScrollBar::valueChanged, this, &TFMain::ScrollBar0Change);

    // Screen readers see the rows that hold an entry as a list, named by their file names (the new-snack
    // entry by its text), the current row selected; the scroll bar takes the list's keys.
    std::vector<QWidget *> rows;
    for (int row = 0; row < kRows; ++row)
        rows.push_back(RowPanel(row));
    m_accessibleList = new platform::AccessibleList(
        ui->Panel00, rows,
        [this](int row) {
            platform::AccessibleList::Row shown;
            shown.shown = FirstEntry + row < EntryCount && !RowLabel(row)->isHidden();
            const QByteArray &name = RowFileNames[static_cast<size_t>(row)];
            shown.name = name.isEmpty() ? RowLabel(row)->text() : ShownFileName(name);
            if (!name.isEmpty())
                shown.description = RowLabel(row)->text();
            shown.current = row == CurrentRow;
            return shown;
        },
        ui->ScrollBar0, [this](int row) { SelectRow(row); });
}

ImageControl *TFMain::RowImage(int row) const {
    const std::array<ImageControl *, kRows> images = {ui->Image0A, ui->Image0B, ui->Image0C, ui->Image0D,
                                                      ui->Image0E, ui->Image0F, ui->Image0G, ui->Image0H};
    return IsRow(row) ? images[static_cast<size_t>(row)] : nullptr;
}

QLabel *TFMain::RowLabel(int row) const {
    const std::array<QLabel *, kRows> labels = {ui->Label0A, ui->Label0B, ui->Label0C, ui->Label0D,
                                                ui->Label0E, ui->Label0F, ui->Label0G, ui->Label0H};
    return IsRow(row) ? labels[static_cast<size_t>(row)] : nullptr;
}

QFrame *TFMain::RowPanel(int row) const {
    const std::array<QFrame *, kRows> panels = {ui->Panel0A, ui->Panel0B, ui->Panel0C, ui->Panel0D,
                                                ui->Panel0E, ui->Panel0F, ui->Panel0G, ui->Panel0H};
    return IsRow(row) ? panels[static_cast<size_t>(row)] : nullptr;
}

int TFMain::RowOfControl(const QObject *control) const {
    for (int row = 0; row < kRows; ++row)
        if (control == RowPanel(row) || control == RowLabel(row) || control == RowImage(row))
            return row;
    return -1;
}

void TFMain::ScanFolder(ScanMode mode) {
    // The row the next entry lands in; entries above row 0 or below row 7 are only counted.
    int r = mode == ScanMode::Restart ? 0 : -FirstEntry;
    if (mode == ScanMode::Restart) {
        // Another folder, or this one from the top: the list's own entry is the document again.
        m_unlistedName.clear();
        CurrentRow = 0;
        // Moving the scroll bar runs ScrollBar0Change, and with it a whole nested scan, right here.
        ui->ScrollBar0->setValue(0);
    }
    const QString folder = folderText();

    const int entryOfRow0 = mode == ScanMode::Restart ? 0 : FirstEntry;
    const auto noteWanted = [this, &r, entryOfRow0](const QByteArray &name) {
        if (!m_wantedName.isEmpty() && name == m_wantedName)
            m_wantedEntry = entryOfRow0 + r;
    };
    // The folder is held open while its files are read: each is opened by its name alone.
    const platform::OpenFolder openFolder(folder);
    const platform::OpenFolder *const filesIn = openFolder.ok() ? &openFolder : nullptr;
    // A row of a file whose save in place a crash cut short shows the file put back, never half of it.
    const bool unfinishedSaves = platform::AnyUnfinishedSave();
    const auto placeEntry = [this, &r, &noteWanted, filesIn, &folder,
                             unfinishedSaves](const QByteArray &name, platform::FileStamp *stamp = nullptr,
                                              bool listed = false) {
        if (unfinishedSaves && IsRow(r) && !name.isEmpty())
            platform::RecoverUnfinishedSave(platform::NativePath(folder, name));
        // While a file the list does not hold is open, no row is the document's and none is highlighted.
        const bool current = r == CurrentRow && !openUnlisted();
        const bool loaded = LoadRow(name, RowImage(r), RowLabel(r), current, stamp, filesIn, listed);
        if (!loaded)
            return false;
        noteWanted(name);
        if (IsRow(r)) {
            RowFileNames[static_cast<size_t>(r)] = name;
            PaintPanel(RowPanel(r), current ? QColor::fromRgb(HighlightColor) : kRowWhite,
                       current ? QFrame::Box : QFrame::NoFrame);
        }
        ++r;
        return true;
    };

    // What the last scan learned of the folder, checked against the disk first. The list is held here:
    // a nested scan may refresh the cache while this one goes on.
    const std::shared_ptr<SnackFolderCache::Entries> entries = m_snackFolder.refresh(folder);

    // The new-snack entry heads the list of any folder that holds an ordinary file.
    if (m_snackFolder.anyFile())
        placeEntry(QByteArray());
    else if (!m_snackFolder.ok() && m_debug)
        ShowMessage(QStringLiteral("ファイル検索エラー\ndir=%1\nerr=%2")
                        .arg(platform::JoinPath(folder, QStringLiteral("*.*")))
                        .arg(m_snackFolder.err()),
                    QStringLiteral("デバッグモード"), MsgIcon::Error);

    // Every snack file counts, also past the last row. The rows are read from the disk; a file outside
    // them is read only when the cache cannot vouch for what it read last time.
    for (SnackFolderCache::Entry &entry : *entries) {
        if (!IsRow(r) && entry.known) {
            if (entry.readable) {
                noteWanted(entry.name);
                ++r;
            }
            continue;
        }
        // The file is stamped as it is read, so that the cache vouches for what was read, not for a look
        // before; where the folder's changes are notified, it is read alone and stamped afterwards.
        if (filesIn && m_snackFolder.readsUnstamped(entry)) {
            m_snackFolder.Learn(entry, placeEntry(entry.name, nullptr, true), nullptr, &header());
        } else {
            platform::FileStamp stamp;
            const bool loaded = placeEntry(entry.name, &stamp);
            m_snackFolder.Learn(entry, loaded, &stamp, &header());
        }
    }

    if (mode != ScanMode::Redraw) {
        EntryCount = mode == ScanMode::Restart ? r : FirstEntry + r;
        // A maximum below the position pulls the position down, which runs ScrollBar0Change.
        ui->ScrollBar0->setMaximum(EntryCount >= kRows ? EntryCount - kRows : 0);
    }
    for (int row = std::max(r, 0); row < kRows; ++row) {
        RowFileNames[static_cast<size_t>(row)].clear();
        RowImage(row)->hide();
        RowLabel(row)->hide();
        PaintPanel(RowPanel(row), kRowWhite, QFrame::NoFrame);
    }
    // Every row read went through the document buffer: open the entry under the highlight again.
    if (EntryCount > 0)
        OpenSnack(currentFileName());
    m_accessibleList->Changed();
    emit listScanned();
}

bool TFMain::LoadRow(const QByteArray &name, ImageControl *rowImage, QLabel *rowLabel, bool isCurrent,
                     platform::FileStamp *stamp, const platform::OpenFolder *folder, bool listed) {
    int size = 0;
    bool read = true;
    if (name.isEmpty()) {
        CopyNewDocument(buffer());
        size = kNewDocumentSize;
    } else {
        read = ReadSnackFile(name, size, stamp, folder, listed);
    }
    // An entry outside the rows only has to be readable.
    if (!rowImage || !rowLabel || !read)
        return read;

    rowLabel->setText(FromCp932(ShownBytes(header().name)));
    rowLabel->show();
    int picture1Size = 0;
    int picture2Size = 0;
    if (!LocatePictures(buffer(), kDocumentBufferSize, size, picture1Size, picture2Size)) {
        if (m_debug)
            ShowMessage(QStringLiteral("絵のデータエラー\nfname=%1\nerr=BM").arg(ShownFileName(name)),
                        QStringLiteral("デバッグモード"), MsgIcon::Error);
        return false;
    }
    const QString shownName = ShownFileName(name);
    if (!ExtractPicture(kHeaderSize, picture1Size, 0, shownName, rowImage))
        return false;
    if (!ExtractPicture(kHeaderSize + picture1Size, picture2Size, 1, shownName, ui->Image0Z))
        return false;
    ComposePreview(rowImage, ui->Image0Z, rowImage, isCurrent ? HighlightColor : kRowWhite.rgb());
    rowImage->show();
    return true;
}

void TFMain::SelectRow(int row) {
    if (!IsRow(row) || FirstEntry + row >= EntryCount)
        return;
    // Entering the list group asks to save the open document first, while its row is still current.
    ui->ScrollBar0->setFocus(Qt::OtherFocusReason);
    if (!FocusInList())
        return;
    CurrentRow = row;
    m_unlistedName.clear();
    ScanFolder(ScanMode::Redraw);
    OpenSnack(RowFileNames[static_cast<size_t>(row)]);
}

void TFMain::ScrollBar0Change() {
    // A step through the list opens the entry under the highlight, also after a file the list does not
    // hold.
    m_unlistedName.clear();
    FirstEntry = ui->ScrollBar0->value();
    ScanFolder(ScanMode::Redraw);
    OpenSnack(currentFileName());
}

void TFMain::ScrollBar0KeyDown(int key) {
    // Only at the ends of the range, where the scroll bar itself cannot move, do the keys move the
    // highlight; the scroll bar's own key handling runs afterwards in every case.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (FirstEntry == 0) {
            if (CurrentRow > 0)
                --CurrentRow;
            SelectRow(CurrentRow);
        }
        break;
    case Qt::Key_PageUp:
        if (FirstEntry == 0) {
            CurrentRow = 0;
            SelectRow(0);
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (FirstEntry + kRows >= EntryCount) {
            if (FirstEntry + CurrentRow < EntryCount - 1 && CurrentRow < kRows - 1)
                ++CurrentRow;
            SelectRow(CurrentRow);
        }
        break;
    case Qt::Key_PageDown:
        if (FirstEntry + kRows >= EntryCount && EntryCount > FirstEntry) {
            CurrentRow = EntryCount - FirstEntry - 1;
            SelectRow(CurrentRow);
        }
        break;
    default:
        break;
    }
}
