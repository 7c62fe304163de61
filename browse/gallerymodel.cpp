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
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <numeric>
#include <system_error>
#include <thread>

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

// Makes room in texts, at once, for the folded texts of [from, end) (room(k): what k adds, 0 when it
// is folded) when those of [from, next) would not fit: a text that grows is copied, and on this kind
// of machine every page of the copy costs its first touch, where room reserved and not yet written costs
// nothing. A folded text is about as long as its bytes; the few longer ones may still make it grow.
template <typename Room> void MakeFoldRoom(QString &texts, size_t from, size_t next, size_t end, Room room) {
    qsizetype needed = 0;
    for (size_t k = from; k < next; ++k)
        needed += room(k);
    if (texts.capacity() - texts.size() >= needed)
        return;
    for (size_t k = next; k < end; ++k)
        needed += room(k);
    texts.reserve(texts.size() + needed + needed / 16);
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

    // Both lists are in the order of the names' bytes: what was folded for a read still there is kept,
    // packed into a text of its own.
    std::vector<Folded> folded;
    QString foldedTexts;
    if (!m_folded.empty()) {
        folded.resize(entries->size());
        foldedTexts.reserve(m_foldedTexts.size());
        size_t old = 0;
        for (size_t i = 0; i < entries->size(); ++i) {
            const Entry &entry = (*entries)[i];
            while (old < m_entries->size() && (*m_entries)[old].name < entry.name)
                ++old;
            if (old < m_entries->size() && (*m_entries)[old].name == entry.name && isFolded(old) &&
                m_folded[old].serial == entry.summary.serial) {
                folded[i] = m_folded[old];
                folded[i].at = static_cast<uint32_t>(foldedTexts.size());
                foldedTexts.append(QStringView(m_foldedTexts).mid(m_folded[old].at, m_folded[old].length));
            }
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
    m_foldedTexts = std::move(foldedTexts);
    m_foldedWaste = 0;
    m_foldedUpTo = 0;
    sortEntries();
    filterRows(false);
    endResetModel();
    return true;
}

void GalleryModel::setFilterText(const QString &typed, int firstRows, const QByteArray &keep) {
    m_filterTyped = typed;
    const QString folded = FoldForSearch(typed).simplified();
    if (folded == m_filterFolded)
        return;
    // Text added to the end of the search can only narrow what it matched: the shown rows are searched
    // again, not the whole folder.
    const bool narrower = folded.startsWith(m_filterFolded);
    m_filterFolded = folded;
    m_filterWords = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int keepRow = firstRows >= 0 ? rowOf(keep) : -1;
    beginResetModel();
    filterRows(narrower, firstRows, keepRow >= 0 ? m_rows[size_t(keepRow)] : -1);
    endResetModel();
}

bool GalleryModel::searchMore(int limit) {
    if (!searchPending())
        return false;
    const size_t end = std::min(m_candidates.size(), m_candidateAt + size_t(std::max(limit, 1)));
    MakeFoldRoom(m_foldedTexts, m_candidateAt, end, m_candidates.size(),
                 [this](size_t k) { return foldRoom(m_candidates[k]); });
    for (; m_candidateAt < end; ++m_candidateAt)
        if (accepted(m_candidates[m_candidateAt]))
            m_found.push_back(m_candidates[m_candidateAt]);
    if (searchPending())
        return true;
    // Whole: what was found after the first rows follows them, the search no longer pending meanwhile.
    std::vector<int> found;
    found.swap(m_found);
    m_candidates.clear();
    m_candidateAt = 0;
    if (!found.empty()) {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(found.size()) - 1);
        m_rows.insert(m_rows.end(), found.begin(), found.end());
        endInsertRows();
    }
    return false;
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

namespace {
// Folds an entry's name, comment and file name, a line each, onto out; the name's length.
int FoldEntry(const SnackFolderCache::Entry &entry, QString &out) {
    int nameLength = 0;
    if (entry.summary.read()) {
        const qsizetype start = out.size();
        const QByteArrayView texts(entry.summary.texts);
        // One line each: no word of a search holds a line break, so none matches across two.
        AppendFoldedCp932ForSearch(texts.first(entry.summary.nameBytes), out);
        nameLength = static_cast<int>(out.size() - start);
        out.append(QLatin1Char('\n'));
        AppendFoldedCp932ForSearch(texts.sliced(entry.summary.nameBytes), out);
        out.append(QLatin1Char('\n'));
    }
    AppendFoldedFileNameForSearch(entry.name, out);
    return nameLength;
}

// Below this many entries to fold, a second thread costs more than it saves.
constexpr size_t kFoldsForTwoThreads = 4000;
// From this many files to search on, a search asked for its first rows looks for them alone first:
// below it, searching them all, their texts folded first, costs less than a frame.
constexpr size_t kSearchesForFirstRowsFirst = 4000;
} // namespace

bool GalleryModel::isFolded(size_t i) const {
    return i < m_folded.size() && m_folded[i].nameLength >= 0 &&
           m_folded[i].serial == (*m_entries)[i].summary.serial;
}

QStringView GalleryModel::foldedText(int i) {
    if (!isFolded(size_t(i))) {
        if (m_folded.size() != m_entries->size())
            m_folded.resize(m_entries->size());
        // A text folded again leaves its old piece behind.
        if (m_folded[size_t(i)].nameLength >= 0)
            m_foldedWaste += m_folded[size_t(i)].length;
        packFoldedIfWasteful();
        Folded &f = m_folded[size_t(i)];
        const qsizetype at = m_foldedTexts.size();
        f.nameLength = FoldEntry(entryAt(i), m_foldedTexts);
        f.at = static_cast<uint32_t>(at);
        f.length = static_cast<uint32_t>(m_foldedTexts.size() - at);
        f.serial = entryAt(i).summary.serial;
    }
    const Folded &f = m_folded[size_t(i)];
    return QStringView(m_foldedTexts).mid(f.at, f.length);
}

void GalleryModel::packFoldedIfWasteful() {
    if (m_foldedWaste < (1 << 16) || 2 * m_foldedWaste < m_foldedTexts.size())
        return;
    QString packed;
    packed.reserve(m_foldedTexts.size() - m_foldedWaste);
    for (size_t e = 0; e < m_folded.size(); ++e) {
        if (!isFolded(e))
            continue;
        const auto at = static_cast<uint32_t>(packed.size());
        packed.append(QStringView(m_foldedTexts).mid(m_folded[e].at, m_folded[e].length));
        m_folded[e].at = at;
    }
    m_foldedTexts = std::move(packed);
    m_foldedWaste = 0;
}

QStringView GalleryModel::foldedName(int i) const {
    const Folded &f = m_folded[size_t(i)];
    return QStringView(m_foldedTexts).mid(f.at, f.nameLength);
}

void GalleryModel::foldAll() {
    std::vector<int> all(m_entries->size() - std::min(m_foldedUpTo, m_entries->size()));
    std::iota(all.begin(), all.end(), static_cast<int>(m_foldedUpTo));
    foldEntries(all);
    m_foldedUpTo = m_entries->size();
}

void GalleryModel::foldEntries(const std::vector<int> &indexes) {
    if (m_folded.size() != m_entries->size())
        m_folded.resize(m_entries->size());
    std::vector<int> todo;
    for (const int i : indexes) {
        if (isFolded(size_t(i)))
            continue;
        todo.push_back(i);
        // A text folded again leaves its old piece behind.
        if (m_folded[size_t(i)].nameLength >= 0)
            m_foldedWaste += m_folded[size_t(i)].length;
    }
    if (todo.empty())
        return;
    // Each part folds its entries straight into a region of m_foldedTexts made for it from the bytes it
    // folds (a character takes at least one byte of its source, but for the few whose folded form is
    // longer); what does not fit goes to a text of the part's own, added at the end. The pages of a
    // region left unwritten are never touched, and cost no memory: on this kind of machine the first
    // touch of a page costs more than folding the texts on it, so the texts are written once only.
    struct Part {
        size_t first = 0, last = 0; // todo[first..last)
        qsizetype at = 0, end = 0;  // its region
        QString spilled;            // what did not fit, with the entries it belongs to
        std::vector<int> spilledEntries;
    };
    const auto roomFor = [this, &todo](size_t first, size_t last) {
        qsizetype room = 0;
        for (size_t k = first; k < last; ++k)
            room += entryAt(todo[k]).summary.texts.size() + entryAt(todo[k]).name.size() + 2;
        return room + room / 16;
    };
    const bool two = todo.size() >= kFoldsForTwoThreads;
    Part parts[2];
    parts[0].last = two ? todo.size() / 2 : todo.size();
    parts[1].first = parts[0].last;
    parts[1].last = todo.size();
    parts[0].at = m_foldedTexts.size();
    parts[0].end = parts[0].at + roomFor(parts[0].first, parts[0].last);
    parts[1].at = parts[0].end;
    parts[1].end = parts[1].at + roomFor(parts[1].first, parts[1].last);
    m_foldedTexts.reserve(parts[1].end);
    m_foldedTexts.resize(parts[1].end);
    QChar *const texts = m_foldedTexts.data();
    // Reads the entries and writes the part's region and its entries' places in m_folded, nothing else.
    const auto foldPart = [this, &todo, texts](Part &part) {
        thread_local QString scratch;
        qsizetype at = part.at;
        for (size_t k = part.first; k < part.last; ++k) {
            const Entry &entry = entryAt(todo[k]);
            Folded &f = m_folded[size_t(todo[k])];
            scratch.resize(0);
            f.nameLength = FoldEntry(entry, scratch);
            f.length = static_cast<uint32_t>(scratch.size());
            f.serial = entry.summary.serial;
            if (scratch.size() <= part.end - at) {
                std::copy(scratch.cbegin(), scratch.cend(), texts + at);
                f.at = static_cast<uint32_t>(at);
                at += scratch.size();
            } else {
                f.at = static_cast<uint32_t>(part.spilled.size());
                part.spilled.append(scratch);
                part.spilledEntries.push_back(todo[k]);
            }
        }
        part.end = at;
    };
    if (two) {
        // The second half on a thread of its own. The entries are only read, and nothing else touches
        // them until it is joined: this thread waits for it here.
        std::thread other;
        try {
            other = std::thread([&] { foldPart(parts[1]); });
        } catch (const std::system_error &) {
            // No thread to be had (the process's limit): this one folds both halves.
            foldPart(parts[1]);
        }
        foldPart(parts[0]);
        if (other.joinable())
            other.join();
    } else {
        foldPart(parts[0]);
    }
    // The second region's unused end goes; the first's stays, untouched, between the two.
    m_foldedTexts.truncate(two ? parts[1].end : parts[0].end);
    if (two)
        m_foldedWaste += parts[1].at - parts[0].end;
    for (const Part &part : parts) {
        const auto base = static_cast<uint32_t>(m_foldedTexts.size());
        m_foldedTexts.append(part.spilled);
        for (const int i : part.spilledEntries)
            m_folded[size_t(i)].at += base;
    }
    packFoldedIfWasteful();
}

qsizetype GalleryModel::foldRoom(int i) const {
    return isFolded(size_t(i)) ? 0 : entryAt(i).summary.texts.size() + entryAt(i).name.size() + 2;
}

bool GalleryModel::foldSome(int limit) {
    if (m_folded.size() != m_entries->size())
        m_folded.resize(m_entries->size());
    const size_t count = m_entries->size();
    MakeFoldRoom(m_foldedTexts, m_foldedUpTo, std::min(count, m_foldedUpTo + size_t(std::max(limit, 0))),
                 count, [this](size_t k) { return foldRoom(int(k)); });
    for (; m_foldedUpTo < m_entries->size() && limit > 0; ++m_foldedUpTo) {
        if (!isFolded(m_foldedUpTo)) {
            foldedText(static_cast<int>(m_foldedUpTo));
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
    return m_filterWords.isEmpty() || MatchesWords(foldedText(i), m_filterWords);
}

void GalleryModel::filterRows(bool withinShown, int firstRows, int keep) {
    // The entries that may be shown: every one, or those the last search showed, with those it found
    // after its first rows and those it had not searched yet.
    if (withinShown) {
        m_candidates.erase(m_candidates.begin(), m_candidates.begin() + std::ptrdiff_t(m_candidateAt));
        m_candidates.insert(m_candidates.begin(), m_found.begin(), m_found.end());
        m_candidates.insert(m_candidates.begin(), m_rows.begin(), m_rows.end());
    } else {
        m_candidates.assign(m_order.begin(), m_order.end());
    }
    m_candidateAt = 0;
    m_found.clear();
    std::vector<int> rows;
    if (firstRows >= 0 && !m_filterWords.isEmpty() && m_candidates.size() >= kSearchesForFirstRowsFirst) {
        // The first screen now, folding what it needs alone; the rest is searched later (searchMore).
        bool keepShown = keep < 0 || !accepted(keep);
        for (; m_candidateAt < m_candidates.size() && (rows.size() < size_t(firstRows) || !keepShown);
             ++m_candidateAt) {
            const int i = m_candidates[m_candidateAt];
            if (accepted(i)) {
                rows.push_back(i);
                keepShown = keepShown || i == keep;
            }
        }
        m_rows = std::move(rows);
        if (!searchPending()) {
            m_candidates.clear();
            m_candidateAt = 0;
        }
        return;
    }
    // A search over texts not folded yet folds them all first, on both processors.
    if (!m_filterWords.isEmpty())
        foldEntries(m_candidates);
    rows.reserve(m_candidates.size());
    for (const int i : m_candidates)
        if (accepted(i))
            rows.push_back(i);
    m_rows = std::move(rows);
    m_candidates.clear();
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
    if (m_pictures.isEmpty())
        return;
    m_pictures.clear();
#ifdef __GLIBC__
    // The pictures are small blocks among the heap's others: without a trim the allocator keeps their
    // pages for the process, and a closed gallery would hold its megabytes until the end.
    malloc_trim(0);
#endif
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
