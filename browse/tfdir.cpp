#include "browse/tfdir.h"

#include "browse/archivefolder.h"
#include "browse/previewfile.h"
#include "pictures/compose.h"
#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/sjis.h"
#include "platform/wheelfocus.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"
#include "ui_FDir.h"

#include <QScreen>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyledItemDelegate>

#include <algorithm>
#include <new>
#include <unistd.h>

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
constexpr int kItemHeight = 16;
constexpr int kIndentStep = 4;
constexpr int kMaxIndent = 40;
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
// The names of the archives the folder list shows beside the sub-folders (told by content besides), in
// any letter case.
const QList<QByteArray> kArchiveNames = {".lzh", ".lha", ".zip", ".7z", ".tar", ".cab"};

bool HasArchiveName(const QByteArray &name) {
    const QByteArray lower = name.toLower();
    return std::any_of(kArchiveNames.cbegin(), kArchiveNames.cend(),
                       [&lower](const QByteArray &suffix) { return lower.endsWith(suffix); });
}

// Whether a carrying path names a file rather than a folder (an archive selected in place of one).
bool IsFileAt(const QString &path) {
    bool isFolder = true;
    return platform::PathExists(platform::PathBytes(path), &isFolder) && !isFolder;
}

// The folder list shows the tree by indenting each folder one step deeper than its parent.
class FolderIndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.adjust(std::min(index.data(kDepthRole).toInt() * kIndentStep, kMaxIndent), 0, 0, 0);
    }
};

// True when folder lies on the volume mounted at root.
bool OnVolume(const QString &folder, const QString &root) {
    if (root.endsWith(QLatin1Char('/')))
        return folder.startsWith(root) || folder + QLatin1Char('/') == root;
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}
} // namespace

TFDir::TFDir(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FDir>()) {
    platform::InstallAccessibleInterfaces();
    ui->setupUi(this);
    setFont(DesignFont(10));
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    platform::KeepWheelToFocusedControls(this);

    PreviewBuffer.reset(new (std::nothrow) uint8_t[kPreviewBufferSize]);
    if (!PreviewBuffer)
        ShowMessage(QStringLiteral("メモリが足りません"), QStringLiteral("オープンエラー"), MsgIcon::Error);

    ui->DirectoryListBox1->setItemDelegate(new FolderIndentDelegate(ui->DirectoryListBox1));
    ui->DirectoryListBox1->setUniformItemSizes(true);
    ui->DirectoryListBox1->setIconSize(QSize(12, 12));
    for (int row = 0; row < kRowCount; ++row) {
        RowImage(row)->hide();
        RowLabel(row)->hide();
    }
    ui->ScrollBar0->hide();
    platform::NameEditFields(this);
    // The preview is only looked at: its rows are named by the snacks' names, none current.
    std::vector<QWidget *> rows;
    for (int row = 0; row < kRowCount; ++row)
        rows.push_back(RowLabel(row));
    m_accessibleList = new platform::AccessibleList(ui->Panel0, rows, [this](int row) {
        platform::AccessibleList::Row shown;
        shown.shown = !RowLabel(row)->isHidden();
        shown.name = RowLabel(row)->text();
        return shown;
    });

    connect(ui->DriveComboBox1, &QComboBox::activated, this, &TFDir::DriveComboBox1Change);
    connect(ui->DirectoryListBox1, &QListWidget::itemActivated, this, &TFDir::DirectoryListBox1Open);
    connect(ui->ScrollBar0, &QScrollBar::valueChanged, this, &TFDir::ScrollBar0Change);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { done(2); });

    m_folder = platform::AbsolutePathText(QByteArray("."));
    FillVolumes();
    ShowFolder();
}

TFDir::~TFDir() = default;

bool TFDir::setFolder(const QString &folder) {
    // By the path's own bytes: a folder's Shift-JIS name is no UTF-8.
    const QByteArray path = platform::PathBytes(folder);
    bool isFolder = false;
    if (folder.isEmpty() || !platform::PathExists(path, &isFolder))
        return false;
    // An archive of snack files is chosen like a folder.
    if (isFolder ? ::access(path.constData(), X_OK) != 0 : !ArchiveFolder::IsArchive(folder))
        return false;
    m_folder = platform::AbsolutePathText(path);
    ShowFolder();
    DirectoryListBox1Change();
    return true;
}

void TFDir::DirectoryListBox1Change() {
    ScanPreview(true);
    QScrollBar *bar = ui->ScrollBar0;
    if (PreviewCount >= kRowCount) {
        bar->setMaximum(PreviewCount - kRowCount);
        bar->show();
    } else {
        bar->setMaximum(0);
        bar->hide();
    }
    // The full scan filled the rows from the first entry; a scroll position kept from before (the same
    // folder shown again, or another folder with enough entries) must show the entries it stands for.
    if (bar->value() != 0)
        ScrollBar0Change();
}

void TFDir::ScrollBar0Change() {
    PreviewFirst = ui->ScrollBar0->value();
    ScanPreview(false);
}

void TFDir::ScanPreview(bool full) {
    int r = full ? 0 : -PreviewFirst;
    if (IsFileAt(m_folder)) {
        if (!m_archive || m_archive->path() != m_folder || !m_archive->unchanged())
            m_archive = std::make_shared<const ArchiveFolder>(m_folder);
        for (const ArchiveFolder::Snack &snack : m_archive->snacks())
            if (PreviewArchived(snack.bytes, RowImage(r), RowLabel(r)))
                ++r;
    } else {
        m_archive.reset();
        const platform::DirSearch found = platform::SearchFolder(m_folder, true);
        for (const QByteArray &name : found.names)
            if (PreviewRow(name, RowImage(r), RowLabel(r)))
                ++r;
    }
    if (full)
        PreviewCount = r;
    for (int row = std::max(r, 0); row < kRowCount; ++row) {
        RowImage(row)->hide();
        RowLabel(row)->hide();
    }
    m_accessibleList->Changed();
}

bool TFDir::PreviewRow(const QByteArray &name, ImageControl *rowImage, QLabel *rowLabel) {
    if (!PreviewBuffer)
        return false;
    int length = 0;
    if (!ReadPreviewFile(platform::NativePath(m_folder, name), PreviewBuffer.get(), length))
        return false;
    return ShowPreview(length, rowImage, rowLabel);
}

bool TFDir::PreviewArchived(const QByteArray &bytes, ImageControl *rowImage, QLabel *rowLabel) {
    if (!PreviewBuffer)
        return false;
    int length = 0;
    if (!ReadPreviewBytes(bytes, PreviewBuffer.get(), length))
        return false;
    return ShowPreview(length, rowImage, rowLabel);
}

bool TFDir::ShowPreview(int length, ImageControl *rowImage, QLabel *rowLabel) {
    // An entry outside the rows only has to be readable and start its pictures in place.
    if (!rowImage || !rowLabel)
        return true;

    rowLabel->setText(FromCp932(ShownBytes(HeaderOf(PreviewBuffer.get()).name)));
    rowLabel->show();
    // Both pictures are decoded in memory, as the list and the gallery decode them.
    const SnackPictures pictures =
        DecodeSnackPictures(QByteArrayView(reinterpret_cast<const char *>(PreviewBuffer.get()), length));
    if (!pictures.ok())
        return false;
    ui->Image0Z->setBitmap(pictures.picture2);
    rowImage->setBitmap(ComposePreview(pictures.picture1, pictures.picture2, kWhite));
    rowImage->show();
    return true;
}

void TFDir::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        DirectoryListBox1Change();
}

void TFDir::showEvent(QShowEvent *event) {
    if (!event->spontaneous()) {
        FillVolumes();
        ShowFolder();
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        // A keyboard user comes to pick a folder: the folder list has the keys first.
        ui->DirectoryListBox1->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

ImageControl *TFDir::RowImage(int row) const {
    switch (row) {
    case 0:
        return ui->Image0A;
    case 1:
        return ui->Image0B;
    case 2:
        return ui->Image0C;
    case 3:
        return ui->Image0D;
    case 4:
        return ui->Image0E;
    case 5:
        return ui->Image0F;
    case 6:
        return ui->Image0G;
    default:
        return nullptr;
    }
}

QLabel *TFDir::RowLabel(int row) const {
    switch (row) {
    case 0:
        return ui->Label0A;
    case 1:
        return ui->Label0B;
    case 2:
        return ui->Label0C;
    case 3:
        return ui->Label0D;
    case 4:
        return ui->Label0E;
    case 5:
        return ui->Label0F;
    case 6:
        return ui->Label0G;
    default:
        return nullptr;
    }
}

void TFDir::FillVolumes() {
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    // The root volume first, the others by where they are mounted.
    std::stable_sort(volumes.begin(), volumes.end(), [](const QStorageInfo &a, const QStorageInfo &b) {
        if (a.isRoot() != b.isRoot())
            return a.isRoot();
        return a.rootPath() < b.rootPath();
    });
    QComboBox *box = ui->DriveComboBox1;
    box->clear();
    for (const QStorageInfo &volume : volumes) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QString name = volume.name();
        box->addItem(name.isEmpty() || name == root ? root : QStringLiteral("%1 [%2]").arg(root, name), root);
    }
}

void TFDir::ShowFolder() {
    // The volume holding the folder: the one mounted deepest on its way.
    QComboBox *box = ui->DriveComboBox1;
    int volume = -1;
    qsizetype deepest = -1;
    for (int i = 0; i < box->count(); ++i) {
        const QString root = box->itemData(i).toString();
        if (OnVolume(m_folder, root) && root.size() > deepest) {
            volume = i;
            deepest = root.size();
        }
    }
    box->setCurrentIndex(volume);

    // The folder's ancestors from the root down, the folder itself, then its sub-folders and the
    // archives in it; an archive selected comes under its folder, alone.
    const bool archiveSelected = IsFileAt(m_folder);
    QStringList ancestors;
    for (QString dir = archiveSelected ? platform::ParentPathText(m_folder) : m_folder;;) {
        ancestors.prepend(dir);
        if (dir == QLatin1String("/"))
            break;
        dir = platform::ParentPathText(dir);
    }
    QListWidget *list = ui->DirectoryListBox1;
    list->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Each folder shows its name decoded and keeps its path's bytes (a carrying text) to enter it by.
    const auto addFolder = [list](const QString &path, int depth, const QIcon &icon) {
        const QString name =
            path == QLatin1String("/") ? path : platform::ShownPath(platform::PathNameText(path));
        auto *item = new QListWidgetItem(icon, name, list);
        item->setData(kPathRole, path);
        item->setData(kDepthRole, depth);
        item->setSizeHint(QSize(0, kItemHeight));
        item->setToolTip(platform::ShownPath(path));
        return item;
    };
    QListWidgetItem *current = nullptr;
    for (int depth = 0; depth < ancestors.size(); ++depth)
        current = addFolder(ancestors.at(depth), depth, open);
    const QIcon archiveIcon = style()->standardIcon(QStyle::SP_FileIcon);
    if (archiveSelected) {
        current = addFolder(m_folder, static_cast<int>(ancestors.size()), archiveIcon);
    } else {
        // Listed as the system's bytes, so that a sub-folder of any name can be entered.
        const platform::FolderListing here = platform::ListFolder(platform::PathBytes(m_folder));
        const QString base = m_folder == QLatin1String("/") ? QString() : m_folder;
        const auto pathOf = [&base](const platform::FolderEntry &entry) {
            return base + QLatin1Char('/') + platform::PathText(entry.name);
        };
        using platform::EntryKind;
        for (const platform::FolderEntry &entry : here.entries)
            if (entry.kind == EntryKind::Folder || entry.kind == EntryKind::LinkToFolder)
                addFolder(pathOf(entry), static_cast<int>(ancestors.size()), closed);
        // Only files named as archives are looked into: a folder of many files is shown at once.
        for (const platform::FolderEntry &entry : here.entries)
            if ((entry.kind == EntryKind::Regular || entry.kind == EntryKind::LinkToRegular) &&
                HasArchiveName(entry.name) && ArchiveFolder::IsArchive(pathOf(entry)))
                addFolder(pathOf(entry), static_cast<int>(ancestors.size()), archiveIcon);
    }
    list->setCurrentItem(current);
    list->scrollToItem(current);

    QLabel *label = ui->Label1;
    const QString shown = platform::ShownPath(m_folder);
    label->setText(label->fontMetrics().elidedText(shown, Qt::ElideMiddle, label->width()));
    label->setToolTip(shown);
}

void TFDir::DriveComboBox1Change(int index) {
    // A volume that cannot be entered leaves the selection, and the selector, as they were.
    if (!setFolder(ui->DriveComboBox1->itemData(index).toString()))
        ShowFolder();
}

void TFDir::DirectoryListBox1Open(QListWidgetItem *item) {
    const QString path = item->data(kPathRole).toString();
    if (path != m_folder && !setFolder(path))
        ShowFolder();
}
