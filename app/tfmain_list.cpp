#include "app/tfmain.h"

#include "browse/snackfolder.h"
#include "platform/accessibility.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kRows = 8;
// How soon after the kernel tells of a change the list looks: the changes of one copy or removal of
// several files arrive together. And how soon it looks again when a scan, a box or a dialog was in the way.
constexpr int kFollowMs = 100;
constexpr int kFollowAgainMs = 250;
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
        // Empty until the first scan fills it: a box shown during that scan (a picture that does not
        // decode) must not show the form's own texts and colours in the rows not yet listed.
        PaintPanel(panel, kRowWhite, QFrame::NoFrame);
        panel->setFrameShadow(QFrame::Plain);
        RowLabel(row)->hide();
        RowImage(row)->hide();
        // A click on the panel, its label or its image selects the row.
        for (QWidget *control : {static_cast<QWidget *>(panel), static_cast<QWidget *>(RowLabel(row)),
                                 static_cast<QWidget *>(RowImage(row))})
            control->installEventFilter(this);
    }
    ui->ScrollBar0->installEventFilter(this);
    connect(ui->ScrollBar0, &QScrollBar::valueChanged, this, &TFMain::ScrollBar0Change);

    // Why a folder lists nothing, over the rows, while it cannot be listed.
    m_listNotice = new QLabel(ui->Panel00);
    m_listNotice->setObjectName(QStringLiteral("LabelListNotice"));
    m_listNotice->setGeometry(4, 4, ui->Panel00->width() - 8, 60);
    m_listNotice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_listNotice->setWordWrap(true);
    m_listNotice->hide();

    // The list follows the folder: where the kernel tells of its changes, a moment after they come;
    // elsewhere when the window is activated and before every step.
    m_followTimer = new QTimer(this);
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(kFollowMs);
    connect(m_followTimer, &QTimer::timeout, this, &TFMain::FollowDisk);
    m_snackFolder.setOnChangesPending([this] { FollowDiskSoon(); });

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
    ++m_scans;
    ++m_scanDepth;
    const auto leave = qScopeGuard([this] { --m_scanDepth; });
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
    bool unlistedListed = false;
    const auto noteWanted = [this, &r, entryOfRow0, &unlistedListed](const QByteArray &name) {
        if (!m_wantedName.isEmpty() && name == m_wantedName)
            m_wantedEntry = entryOfRow0 + r;
        if (openUnlisted() && name == m_unlistedName)
            unlistedListed = true;
    };
    // The folder is held open while its files are read: each is opened by its name alone.
    const platform::OpenFolder openFolder(folder);
    const platform::OpenFolder *const filesIn = openFolder.ok() ? &openFolder : nullptr;
    // Where the files are not in memory, the disk is asked for those to come while this one is read.
    platform::FolderReadAhead readAhead(openFolder);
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
    if (m_snackFolder.takeArchiveNotice())
        ReportArchiveProblems();

    // The new-snack entry heads the list of any folder that holds an ordinary file.
    if (m_snackFolder.anyFile())
        placeEntry(QByteArray());
    else if (!m_snackFolder.ok() && m_debug)
        ShowMessage(QStringLiteral("ファイル検索エラー\ndir=%1\nerr=%2")
                        .arg(platform::ShownPath(platform::JoinPath(folder, QStringLiteral("*.*"))))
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
        if (filesIn && readAhead.due())
            readAhead.start(SnackFolderCache::NamesToRead(*entries, size_t(&entry - entries->data()) + 1));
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

    // Every scan counts what it placed, whatever its mode: the rows, the count, the scroll range, the keys
    // and the clicks all go by the same look at the folder, also when another program changed it since
    // the last one.
    m_listedFolder = folder;
    m_listedEntries = entries;
    m_listedOk = m_snackFolder.ok();
    m_listedAnyFile = m_snackFolder.anyFile();
    EntryCount = mode == ScanMode::Restart ? r : FirstEntry + r;
    // A maximum below the position pulls the position down, which runs ScrollBar0Change and with it a
    // whole scan from the new position: that scan's rows stand.
    const unsigned scansBefore = m_scans;
    ui->ScrollBar0->setMaximum(EntryCount >= kRows ? EntryCount - kRows : 0);
    if (m_scans != scansBefore)
        return;
    for (int row = std::max(r, 0); row < kRows; ++row) {
        RowFileNames[static_cast<size_t>(row)].clear();
        RowImage(row)->hide();
        RowLabel(row)->hide();
        PaintPanel(RowPanel(row), kRowWhite, QFrame::NoFrame);
    }
    m_listNotice->setText(m_snackFolder.problem());
    m_listNotice->setVisible(!m_listNotice->text().isEmpty());
    if (EntryCount > 0 && FirstEntry + CurrentRow >= EntryCount) {
        // The highlight's entry is gone: the last entry, now on the page, takes it.
        CurrentRow = std::max(EntryCount - 1 - FirstEntry, 0);
        if (!openUnlisted()) {
            ScanFolder(ScanMode::Redraw);
            return;
        }
    }
    // Every row read went through the document buffer: open the entry under the highlight again, unless
    // the document is held while the list follows the disk.
    // A document whose file another program removed stays as it is.
    if (EntryCount > 0 && !m_keepDocument && !OpenFileGone())
        OpenSnack(currentFileName());
    m_accessibleList->Changed();
    // The open file has an entry again (saved back after another program removed it): the list puts its
    // highlight there once this scan is over.
    m_unlistedListed = unlistedListed && openUnlisted();
    if (m_unlistedListed)
        FollowDiskSoon();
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
        // A file that cannot be opened (no read permission) is left out of the list without a word at
        // every scan, as the gallery shows it calmly: it is reported when the user opens it by its name.
        read = ReadSnackFile(name, size, stamp, folder, listed, false);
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
    // The scan may have moved the highlight onto the last entry, when the row's own had gone.
    OpenSnack(currentFileName());
}

void TFMain::ScrollBar0Change() {
    FirstEntry = ui->ScrollBar0->value();
    if (m_keepDocument) {
        // The list follows the disk under the open document: the rows move, the document stays.
        ScanFolder(ScanMode::Redraw);
        return;
    }
    // A step through the list opens the entry under the highlight, also after a file the list does not
    // hold.
    m_unlistedName.clear();
    ScanFolder(ScanMode::Redraw);
    OpenSnack(currentFileName());
}

bool TFMain::ListKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // A step goes by the folder as it is now, not as the last scan saw it.
        FollowDisk();
        break;
    default:
        break;
    }
    switch (key) {
    case Qt::Key_Home:
    case Qt::Key_End:
        // To the first or the last entry, not only to the top or the bottom of the list.
        if (EntryCount > 0) {
            m_unlistedName.clear();
            ShowEntry(key == Qt::Key_Home ? 0 : EntryCount - 1); // and opens it
        }
        return true;
    default:
        ScrollBar0KeyDown(key);
        return false;
    }
}

void TFMain::RowClick(int row) {
    const QByteArray clicked = RowFileNames[static_cast<size_t>(row)];
    const bool hadEntry = FirstEntry + row < EntryCount;
    FollowDisk();
    if (hadEntry && RowFileNames[static_cast<size_t>(row)] != clicked) {
        // The list moved under the click: the entry clicked, wherever it is now, if it is still there.
        for (int other = 0; other < kRows; ++other) {
            if (FirstEntry + other < EntryCount && RowFileNames[static_cast<size_t>(other)] == clicked &&
                !(clicked.isEmpty() && FirstEntry + other != 0)) {
                SelectRow(other);
                return;
            }
        }
        if (!clicked.isEmpty())
            SelectFile(clicked);
        return;
    }
    SelectRow(row);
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

void TFMain::FollowDiskSoon() {
    m_followTimer->start();
}

void TFMain::FollowDisk() {
    // Not in the middle of a scan, a question or a dialog: the list follows once they are over.
    if (!m_firstListed || m_scanDepth > 0 || m_following || QApplication::activeModalWidget()) {
        if (m_firstListed)
            m_followTimer->start(kFollowAgainMs);
        return;
    }
    const QString folder = folderText();
    if (folder != m_listedFolder)
        return; // a folder being typed: its own scan lists it
    m_following = true;
    const auto done = qScopeGuard([this] { m_following = false; });
    m_snackFolder.refresh(folder);
    const std::shared_ptr<SnackFolderCache::Entries> now = m_snackFolder.entries();
    const bool same = m_snackFolder.ok() == m_listedOk && m_snackFolder.anyFile() == m_listedAnyFile &&
                      m_listedEntries && (now == m_listedEntries || m_snackFolder.SameAs(*m_listedEntries));
    if (same && !m_unlistedListed)
        return;

    // The rows are read through the document buffer: the open document waits beside it meanwhile, and no
    // scan opens anything.
    const QByteArray open = currentFileName();
    if (open != m_toldGone)
        m_toldGone.clear();
    bool gone = false;
    {
        const bool wasUnlisted = openUnlisted();
        const int shownBefore = FirstEntry + CurrentRow;
        std::swap(m_document, m_heldDocument);
        // The rows' reading must not make the document look unmodified meanwhile.
        m_document.setModified(m_heldDocument.modified());
        m_keepDocument = true;
        const auto giveBack = qScopeGuard([this] {
            m_keepDocument = false;
            std::swap(m_document, m_heldDocument);
        });
        m_wantedName = open;
        m_wantedEntry = -1;
        ScanFolder(ScanMode::Recount);
        m_wantedName.clear();
        // The new-snack entry heads any list that has entries.
        const int entry = open.isEmpty() ? (EntryCount > 0 ? 0 : -1) : m_wantedEntry;
        if (entry >= 0) {
            // The open document's entry, where it is now.
            m_unlistedName.clear();
            m_toldGone.clear();
            if (wasUnlisted || entry != shownBefore || entry != FirstEntry + CurrentRow)
                ShowEntry(entry);
        } else if (!open.isEmpty()) {
            // Its file is no longer listed: the document stays as it is, no row is its own, and a step in
            // the list opens the list's entry as always.
            m_unlistedName = open;
            if (!wasUnlisted)
                ScanFolder(ScanMode::Redraw);
            gone = !platform::PathExists(platform::NativePath(folder, open));
        }
    }
    if (!gone || m_toldGone == open)
        return;
    // Told once; the edits stay, to be saved under this name again or another.
    m_toldGone = open;
    const QString text =
        m_snackFolder.ok()
            ? QStringLiteral(
                  "%1 はほかのプログラムで削除されました。\n開いているおやつはそのまま残っています。"
                  "「更新」で同じ名前に、「別名保存」でほかの名前に保存できます。")
                  .arg(ShownFileName(open))
            : QStringLiteral("フォルダ %1 が見つかりません。\n開いているおやつ %2 はそのまま残っています。"
                             "「別名保存」でほかの場所に保存できます。")
                  .arg(folder, ShownFileName(open));
    ShowMessage(text, QStringLiteral("ファイルがありません"), MsgIcon::Warning);
}

void TFMain::ShowEntry(int entry) {
    if (entry >= FirstEntry && entry < FirstEntry + kRows) {
        CurrentRow = entry - FirstEntry;
        ScanFolder(ScanMode::Redraw);
        return;
    }
    // Scrolled as little as brings it onto the page: to the top row from above, the bottom row from below.
    const int first = std::min(entry < FirstEntry ? entry : entry - (kRows - 1), ui->ScrollBar0->maximum());
    CurrentRow = entry - first;
    if (ui->ScrollBar0->value() != first)
        ui->ScrollBar0->setValue(first); // its change handler lists the rows
    else
        ScanFolder(ScanMode::Redraw);
}

void TFMain::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Back in the window from elsewhere, where files may have changed: also where no notification tells.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FollowDiskSoon();
}

bool TFMain::OpenFileGone() const {
    return openUnlisted() && m_toldGone == m_unlistedName &&
           !platform::PathExists(platform::NativePath(folderText(), m_unlistedName));
}
