#include "browse/gallerymodel.h"

#include "browse/archivefolder.h"
#include "browse/searchtext.h"
#include "pictures/thumbnail.h"
#include "platform/fileio.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

#include <algorithm>
#include <array>
#include <limits>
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

GalleryModel::GalleryModel(QObject *parent)
    : QAbstractListModel(parent), m_entries(std::make_shared<const SnackFolderCache::Entries>()) {
    m_pictures.setMaxCost(kPictureMemory);
}

bool GalleryModel::setEntries(const QString &folder,
                              std::shared_ptr<const SnackFolderCache::Entries> entries) {
    if (!entries)
        entries = std::make_shared<const SnackFolderCache::Entries>();
    const auto sameReads = [this, &entries] {
        for (size_t i = 0; i < entries->size(); ++i)
            if ((*entries)[i].summary.serial != m_serials[i])
                return false;
        return true;
    };
    const bool sameFiles =
        entries == m_entries || (entries->size() == m_entries->size() &&
                                 std::equal(entries->begin(), entries->end(), m_entries->begin(),
                                            [](const Entry &a, const Entry &b) { return a.name == b.name; }));
    if (folder == m_folder && sameFiles && m_serials.size() == entries->size() && sameReads()) {
        // The same as shown: the cache's new list is read from now on, where it learns more.
        m_entries = std::move(entries);
        return false;
    }

    // Both lists are in the order of the names' bytes: what was folded for a read still there is kept.
    std::vector<Folded> folded;
    if (!m_folded.empty()) {
        folded.resize(entries->size());
        size_t old = 0;
        for (size_t i = 0; i < entries->size(); ++i) {
            const Entry &entry = (*entries)[i];
            while (old < m_entries->size() && (*m_entries)[old].name < entry.name)
                ++old;
            if (old < m_entries->size() && (*m_entries)[old].name == entry.name &&
                m_folded[old].nameLength >= 0 && m_folded[old].serial == entry.summary.serial)
                folded[i] = m_folded[old];
        }
    }

    beginResetModel();
    if (folder != m_folder)
        m_pictures.clear();
    m_folder = folder;
    m_entries = std::move(entries);
    m_serials.resize(m_entries->size());
    for (size_t i = 0; i < m_entries->size(); ++i)
        m_serials[i] = (*m_entries)[i].summary.serial;
    m_folded = std::move(folded);
    m_foldedUpTo = 0;
    sortEntries();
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
    sortEntries();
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
        if (entryAt(m_rows[row]).name == name)
            return static_cast<int>(row);
    return -1;
}

QByteArray GalleryModel::fileNameAt(int row) const {
    return row >= 0 && row < rowCount() ? entryAt(m_rows[size_t(row)]).name : QByteArray();
}

GalleryModel::State GalleryModel::stateAt(int row) const {
    if (row < 0 || row >= rowCount())
        return State::Unreadable;
    const Entry &entry = entryAt(m_rows[size_t(row)]);
    if (!entry.summary.read())
        return State::Unreadable;
    const Picture *kept = picture(entry);
    return kept && !kept->image.isNull() ? State::Picture : State::BrokenPicture;
}

const GalleryModel::Folded &GalleryModel::folded(int i) {
    if (m_folded.size() != m_entries->size())
        m_folded.resize(m_entries->size());
    Folded &f = m_folded[size_t(i)];
    const Entry &entry = entryAt(i);
    if (f.nameLength >= 0 && f.serial == entry.summary.serial)
        return f;
    const QString fileName = FoldForSearch(ShownFileName(entry.name));
    f.serial = entry.summary.serial;
    f.text.clear();
    if (entry.summary.read()) {
        const QString name = FoldForSearch(FromCp932(entry.summary.name()));
        const QString comment = FoldForSearch(FromCp932(entry.summary.comment()));
        // One line each: no word of a search holds a line break, so none matches across two.
        f.text.reserve(name.size() + comment.size() + fileName.size() + 2);
        f.text.append(name)
            .append(QLatin1Char('\n'))
            .append(comment)
            .append(QLatin1Char('\n'))
            .append(fileName);
        f.nameLength = static_cast<int>(name.size());
    } else {
        f.text = fileName;
        f.nameLength = 0;
    }
    return f;
}

QStringView GalleryModel::foldedName(int i) const {
    const Folded &f = m_folded[size_t(i)];
    return QStringView(f.text).left(f.nameLength);
}

void GalleryModel::foldAll() {
    foldSome(std::numeric_limits<int>::max());
}

bool GalleryModel::foldSome(int limit) {
    for (; m_foldedUpTo < m_entries->size() && limit > 0; ++m_foldedUpTo) {
        const int i = static_cast<int>(m_foldedUpTo);
        if (m_folded.size() != m_entries->size() || m_folded[m_foldedUpTo].nameLength < 0 ||
            m_folded[m_foldedUpTo].serial != entryAt(i).summary.serial) {
            folded(i);
            --limit;
        }
    }
    return m_foldedUpTo < m_entries->size();
}

void GalleryModel::sortEntries() {
    m_order.resize(m_entries->size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sort == Sort::FileName) {
        if (m_descending)
            std::reverse(m_order.begin(), m_order.end());
        return;
    }
    if (m_sort == Sort::Name) {
        // Every name folded before the sort reads them; a read learned meanwhile is folded again.
        m_foldedUpTo = 0;
        foldAll();
    }
    // Files that did not read have nothing to sort by: they come last, by file name, either way.
    const auto unread = std::stable_partition(m_order.begin(), m_order.end(),
                                              [this](int i) { return entryAt(i).summary.read(); });
    // Compares two entries by the sort's key alone: equal keys keep the order of the file names.
    const auto compare = [this](int a, int b) -> int {
        const SnackSummary &x = entryAt(a).summary;
        const SnackSummary &y = entryAt(b).summary;
        switch (m_sort) {
        case Sort::Name:
            return foldedName(a).compare(foldedName(b));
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
    const auto before = [&](int a, int b) {
        const int c = compare(a, b);
        return m_descending ? c > 0 : c < 0;
    };
    // Unopened snacks (year 0) have no date: after every opened one, either way.
    const auto dated =
        m_sort != Sort::Opened ? unread : std::stable_partition(m_order.begin(), unread, [this](int i) {
            return entryAt(i).summary.opened[0] != 0;
        });
    std::stable_sort(m_order.begin(), dated, before);
}

bool GalleryModel::accepted(int i) {
    const SnackSummary &summary = entryAt(i).summary;
    if (m_kind != kAnyKind) {
        if (!summary.read())
            return false;
        if (m_kind == kOtherKinds ? KindItemOfCode(summary.kind) >= 0 : summary.kind != m_kind)
            return false;
    }
    return m_filterWords.isEmpty() || MatchesWords(folded(i).text, m_filterWords);
}

void GalleryModel::filterRows(bool withinShown) {
    std::vector<int> rows;
    const std::vector<int> &from = withinShown ? m_rows : m_order;
    rows.reserve(from.size());
    for (const int i : from)
        if (accepted(i))
            rows.push_back(i);
    m_rows = std::move(rows);
}

const GalleryModel::Picture *GalleryModel::picture(const Entry &entry) const {
    Picture *kept = m_pictures.object(entry.name);
    if (kept && kept->serial == entry.summary.serial)
        return kept;
    auto decoded = std::make_unique<Picture>();
    decoded->serial = entry.summary.serial;
    // An archive's entry comes with its bytes; a file is read from the folder.
    const platform::OpenFolder folder(m_folder);
    if (folder.ok() || !entry.archived.isNull()) {
        m_buffer.resize(kDocumentBufferSize);
        const SnackReadResult read =
            !entry.archived.isNull() ? ReadArchivedSnack(entry.archived, m_buffer.data(), kDocumentBufferSize)
                                     : ReadSnackBytes(folder, entry.name, m_buffer.data(),
                                                      kDocumentBufferSize, SnackBuffer::Scratch);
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
    m_pictures.insert(entry.name, decoded.release(), cost);
    return m_pictures.object(entry.name);
}

int GalleryModel::preparePictures(int first, int last, int limit) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    int decoded = 0;
    for (int row = first; row <= last && decoded < limit; ++row) {
        const Entry &entry = entryAt(m_rows[size_t(row)]);
        if (!entry.summary.read())
            continue;
        const Picture *kept = m_pictures.object(entry.name);
        if (kept && kept->serial == entry.summary.serial)
            continue;
        picture(entry);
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

QString GalleryModel::nameText(const Entry &entry) const {
    const QString name = entry.summary.read() ? FromCp932(entry.summary.name()) : QString();
    // A snack without a name goes by its file's.
    return name.isEmpty() ? ShownFileName(entry.name) : name;
}

QString GalleryModel::toolTip(const Entry &entry) const {
    const QString fileName = QStringLiteral("ファイル名: %1").arg(ShownFileName(entry.name));
    if (!entry.summary.read())
        return fileName + QStringLiteral("\nおやつﾌｧｲﾙとして読めません");
    const SnackSummary &s = entry.summary;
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
    const Picture *kept = picture(entry);
    if (!kept || kept->image.isNull())
        lines << QStringLiteral("絵が読めません");
    return lines.join(QLatin1Char('\n'));
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Entry &entry = entryAt(m_rows[size_t(index.row())]);
    switch (role) {
    case Qt::DisplayRole:
        return m_caption == Caption::FileName ? ShownFileName(entry.name) : nameText(entry);
    case Qt::AccessibleTextRole:
        return entry.summary.read() ? nameText(entry)
                                    : QStringLiteral("%1（読めません）").arg(ShownFileName(entry.name));
    case Qt::ToolTipRole:
        return toolTip(entry);
    case Qt::DecorationRole: {
        if (!entry.summary.read())
            return QVariant();
        const Picture *kept = picture(entry);
        return kept && !kept->image.isNull() ? QVariant(kept->image) : QVariant();
    }
    case FileNameRole:
        return entry.name;
    case StateRole:
        return static_cast<int>(stateAt(index.row()));
    case OpenRole:
        return !m_openFile.isEmpty() && entry.name == m_openFile;
    default:
        return QVariant();
    }
}
