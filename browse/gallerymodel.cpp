#include "browse/gallerymodel.h"

#include "browse/searchtext.h"
#include "pictures/thumbnail.h"
#include "platform/fileio.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {
// Memory kept for decoded pictures: some thousands of 16 x 16 pictures, several screens at any size.
constexpr int kPictureMemory = 8 * 1024 * 1024;
// What a kept picture costs besides its pixels.
constexpr int kPictureOverhead = 256;

// Kinds in the order of the kind list, then the codes it has no entry for, by code.
const std::array<int, 256> &KindOrder() {
    static const std::array<int, 256> order = [] {
        std::array<int, 256> o{};
        for (int code = 0; code < 256; ++code) {
            const int item = KindItemOfCode(code);
            o[size_t(code)] = item >= 0 ? item : kKindCount + code;
        }
        return o;
    }();
    return order;
}

QString KindText(uint8_t code) {
    const int item = KindItemOfCode(code);
    return item >= 0
               ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kKindTable[size_t(item)].text)).arg(code)
               : QString::number(code);
}
} // namespace

GalleryModel::GalleryModel(QObject *parent) : QAbstractListModel(parent) {
    m_pictures.setMaxCost(kPictureMemory);
}

bool GalleryModel::setEntries(const QString &folder, const SnackFolderCache::Entries &entries) {
    const bool same =
        folder == m_folder && entries.size() == m_items.size() &&
        std::equal(entries.begin(), entries.end(), m_items.begin(),
                   [](const SnackFolderCache::Entry &entry, const Item &item) {
                       return entry.summary.serial == item.summary.serial && entry.name == item.fileName;
                   });
    if (same)
        return false;

    std::vector<Item> items;
    items.reserve(entries.size());
    // Both lists are in the order of the names' bytes: what was folded for a read still there is kept.
    auto old = m_items.begin();
    for (const SnackFolderCache::Entry &entry : entries) {
        Item item;
        item.fileName = entry.name;
        item.summary = entry.summary;
        while (old != m_items.end() && old->fileName < entry.name)
            ++old;
        if (old != m_items.end() && old->fileName == entry.name &&
            old->summary.serial == entry.summary.serial && old->folded) {
            item.foldedName = old->foldedName;
            item.foldedText = old->foldedText;
            item.folded = true;
        }
        items.push_back(std::move(item));
    }

    beginResetModel();
    if (folder != m_folder)
        m_pictures.clear();
    m_folder = folder;
    m_items = std::move(items);
    sortItems();
    filterRows(false);
    endResetModel();
    return true;
}

void GalleryModel::setFilterText(const QString &typed) {
    m_filterTyped = typed;
    const QString folded = FoldForSearch(typed).simplified();
    if (folded == m_filterFolded)
        return;
    // Text added to the end of the search can only narrow what it matched: the shown rows are searched
    // again, not the whole folder.
    const bool narrower = folded.startsWith(m_filterFolded);
    m_filterFolded = folded;
    m_filterWords = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    beginResetModel();
    filterRows(narrower);
    endResetModel();
}

void GalleryModel::setKindFilter(int kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    beginResetModel();
    filterRows(false);
    endResetModel();
}

void GalleryModel::setSort(Sort sort, bool descending) {
    if (sort == m_sort && descending == m_descending)
        return;
    m_sort = sort;
    m_descending = descending;
    beginResetModel();
    sortItems();
    filterRows(false);
    endResetModel();
}

void GalleryModel::setCaption(Caption caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void GalleryModel::setOpenFile(const QByteArray &name) {
    if (name == m_openFile)
        return;
    const int before = rowOf(m_openFile);
    m_openFile = name;
    const int after = rowOf(m_openFile);
    for (const int row : {before, after})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {OpenRole});
}

int GalleryModel::rowOf(const QByteArray &name) const {
    if (name.isEmpty())
        return -1;
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_items[size_t(m_rows[row])].fileName == name)
            return static_cast<int>(row);
    return -1;
}

QByteArray GalleryModel::fileNameAt(int row) const {
    return row >= 0 && row < rowCount() ? m_items[size_t(m_rows[size_t(row)])].fileName : QByteArray();
}

GalleryModel::State GalleryModel::stateAt(int row) const {
    if (row < 0 || row >= rowCount())
        return State::Unreadable;
    const Item &item = m_items[size_t(m_rows[size_t(row)])];
    if (!item.summary.read())
        return State::Unreadable;
    const Picture *kept = picture(item);
    return kept && !kept->image.isNull() ? State::Picture : State::BrokenPicture;
}

void GalleryModel::fold(Item &item) const {
    if (item.folded)
        return;
    const QString fileName = FoldForSearch(ShownFileName(item.fileName));
    if (item.summary.read()) {
        item.foldedName = FoldForSearch(FromCp932(item.summary.name()));
        item.foldedText = item.foldedName + QLatin1Char('\n') +
                          FoldForSearch(FromCp932(item.summary.comment())) + QLatin1Char('\n') + fileName;
    } else {
        item.foldedName.clear();
        item.foldedText = fileName;
    }
    item.folded = true;
}

void GalleryModel::foldAll() {
    for (Item &item : m_items)
        fold(item);
}

void GalleryModel::sortItems() {
    m_order.resize(m_items.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sort == Sort::FileName) {
        if (m_descending)
            std::reverse(m_order.begin(), m_order.end());
        return;
    }
    if (m_sort == Sort::Name)
        foldAll();
    // Files that did not read have nothing to sort by: they come last, by file name, either way.
    const auto unread = std::stable_partition(m_order.begin(), m_order.end(),
                                              [this](int i) { return m_items[size_t(i)].summary.read(); });
    // Compares two items by the sort's key alone: equal keys keep the order of the file names.
    const auto compare = [this](int a, int b) -> int {
        const SnackSummary &x = m_items[size_t(a)].summary;
        const SnackSummary &y = m_items[size_t(b)].summary;
        switch (m_sort) {
        case Sort::Name:
            return m_items[size_t(a)].foldedName.compare(m_items[size_t(b)].foldedName);
        case Sort::Kind:
            return KindOrder()[x.kind] - KindOrder()[y.kind];
        case Sort::Calories:
            return x.calories < y.calories ? -1 : x.calories > y.calories ? 1 : 0;
        case Sort::Opened:
        case Sort::FileName:
            break;
        }
        return x.opened < y.opened ? -1 : y.opened < x.opened ? 1 : 0;
    };
    auto sorted = m_order.begin();
    if (m_sort == Sort::Opened) {
        // Unopened snacks (year 0) have no date: after every opened one, either way.
        sorted = std::stable_partition(m_order.begin(), unread,
                                       [this](int i) { return m_items[size_t(i)].summary.opened[0] != 0; });
        std::stable_sort(m_order.begin(), sorted, [&](int a, int b) {
            const int c = compare(a, b);
            return m_descending ? c > 0 : c < 0;
        });
        return;
    }
    std::stable_sort(m_order.begin(), unread, [&](int a, int b) {
        const int c = compare(a, b);
        return m_descending ? c > 0 : c < 0;
    });
}

bool GalleryModel::accepted(const Item &item) const {
    if (m_kind != kAnyKind) {
        if (!item.summary.read())
            return false;
        if (m_kind == kOtherKinds ? KindItemOfCode(item.summary.kind) >= 0 : item.summary.kind != m_kind)
            return false;
    }
    return m_filterWords.isEmpty() || MatchesWords(item.foldedText, m_filterWords);
}

void GalleryModel::filterRows(bool withinShown) {
    if (!m_filterWords.isEmpty())
        foldAll();
    std::vector<int> rows;
    const std::vector<int> &from = withinShown ? m_rows : m_order;
    rows.reserve(from.size());
    for (const int i : from)
        if (accepted(m_items[size_t(i)]))
            rows.push_back(i);
    m_rows = std::move(rows);
}

const GalleryModel::Picture *GalleryModel::picture(const Item &item) const {
    Picture *kept = m_pictures.object(item.fileName);
    if (kept && kept->serial == item.summary.serial)
        return kept;
    auto decoded = std::make_unique<Picture>();
    decoded->serial = item.summary.serial;
    const platform::OpenFolder folder(m_folder);
    if (folder.ok()) {
        m_buffer.resize(kDocumentBufferSize);
        const SnackReadResult read =
            ReadSnackBytes(folder, item.fileName, m_buffer.data(), kDocumentBufferSize, SnackBuffer::Scratch);
        if (read.status == SnackReadResult::Ok) {
            const QImage image = SnackImage(QByteArrayView(m_buffer.data(), read.fileSize));
            // A picture larger than any cell is kept at the largest size a cell shows it.
            const int longest = std::max(image.width(), image.height());
            decoded->image = longest > kLargestShown
                                 ? image.scaled(ThumbnailSize(image.size(), kLargestShown),
                                                Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 : image;
        }
    }
    const int cost = static_cast<int>(decoded->image.sizeInBytes()) + kPictureOverhead;
    m_pictures.insert(item.fileName, decoded.release(), cost);
    return m_pictures.object(item.fileName);
}

int GalleryModel::preparePictures(int first, int last, int limit) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    int decoded = 0;
    for (int row = first; row <= last && decoded < limit; ++row) {
        const Item &item = m_items[size_t(m_rows[size_t(row)])];
        if (!item.summary.read())
            continue;
        const Picture *kept = m_pictures.object(item.fileName);
        if (kept && kept->serial == item.summary.serial)
            continue;
        picture(item);
        ++decoded;
    }
    return decoded;
}

void GalleryModel::dropPictures() {
    m_pictures.clear();
}

int GalleryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QString GalleryModel::nameText(const Item &item) const {
    const QString name = item.summary.read() ? FromCp932(item.summary.name()) : QString();
    // A snack without a name goes by its file's.
    return name.isEmpty() ? ShownFileName(item.fileName) : name;
}

QString GalleryModel::toolTip(const Item &item) const {
    const QString fileName = QStringLiteral("ファイル名: %1").arg(ShownFileName(item.fileName));
    if (!item.summary.read())
        return fileName + QStringLiteral("\nおやつﾌｧｲﾙとして読めません");
    const SnackSummary &s = item.summary;
    QStringList lines = {QStringLiteral("名前: %1").arg(FromCp932(s.name())), fileName,
                         QStringLiteral("種類: %1").arg(KindText(s.kind)),
                         QStringLiteral("カロリー: %1 ｋｃａｌ").arg(s.calories)};
    lines << (s.opened[0] == 0 ? QStringLiteral("開封日時: 未開封")
                               : QStringLiteral("開封日時: %1/%2/%3 %4:%5:%6")
                                     .arg(s.opened[0])
                                     .arg(s.opened[1])
                                     .arg(s.opened[2])
                                     .arg(s.opened[3])
                                     .arg(s.opened[4])
                                     .arg(s.opened[5]));
    const Picture *kept = picture(item);
    if (!kept || kept->image.isNull())
        lines << QStringLiteral("絵が読めません");
    return lines.join(QLatin1Char('\n'));
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Item &item = m_items[size_t(m_rows[size_t(index.row())])];
    switch (role) {
    case Qt::DisplayRole:
        return m_caption == Caption::FileName ? ShownFileName(item.fileName) : nameText(item);
    case Qt::AccessibleTextRole:
        return item.summary.read() ? nameText(item)
                                   : QStringLiteral("%1（読めません）").arg(ShownFileName(item.fileName));
    case Qt::ToolTipRole:
        return toolTip(item);
    case Qt::DecorationRole: {
        if (!item.summary.read())
            return QVariant();
        const Picture *kept = picture(item);
        return kept && !kept->image.isNull() ? QVariant(kept->image) : QVariant();
    }
    case FileNameRole:
        return item.fileName;
    case StateRole:
        return static_cast<int>(stateAt(index.row()));
    case OpenRole:
        return !m_openFile.isEmpty() && item.fileName == m_openFile;
    default:
        return QVariant();
    }
}
