#include "browse/snackfolder.h"

#include "browse/archivefolder.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {
// Stamps taken at a time while the event loop is idle: a few milliseconds, so that a key pressed
// meanwhile is not kept waiting.
constexpr int kStampsAtOnce = 2000;

uint32_t g_lastSerial = 0;
} // namespace

SnackSummary SnackSummary::Of(const SnackHeader &header) {
    SnackSummary summary;
    const QByteArrayView name = ShownView(header.name);
    const QByteArrayView comment = ShownView(header.comment);
    summary.texts.reserve(name.size() + comment.size());
    summary.texts.append(name).append(comment);
    summary.nameBytes = static_cast<int>(name.size());
    summary.kind = header.kind;
    summary.calories = header.calories;
    summary.opened = {header.openedYear, header.openedMonth,  header.openedDay,
                      header.openedHour, header.openedMinute, header.openedSecond};
    // Wraps past 0 after four thousand million reads.
    if (++g_lastSerial == 0)
        ++g_lastSerial;
    summary.serial = g_lastSerial;
    return summary;
}

SnackFolderCache::SnackFolderCache() {
    m_stampTimer.setSingleShot(true);
    m_stampTimer.setInterval(0);
    QObject::connect(&m_stampTimer, &QTimer::timeout, &m_stampTimer, [this] {
        if (stampPending(kStampsAtOnce))
            m_stampTimer.start();
    });
}

std::shared_ptr<SnackFolderCache::Entries> SnackFolderCache::refresh(const QString &folder) {
    // An archive is read again only when its file changed; a folder text that no longer names one is a
    // folder again, listed from scratch.
    if (m_archive && m_archive->path() == folder && m_archive->unchanged())
        return m_entries;
    if (ArchiveFolder::IsArchive(folder)) {
        listArchive(folder);
        return m_entries;
    }
    if (m_archive) {
        m_archive.reset();
        m_valid = false;
    }
    platform::FileStamp folderStamp;
    const bool folderThere = platform::FolderStampOf(folder, folderStamp);
    const bool sameFolder = m_valid && folder == m_folder && folderThere &&
                            folderStamp.device == m_folderStamp.device &&
                            folderStamp.inode == m_folderStamp.inode;
    if (!sameFolder) {
        // A new folder, or another folder now under the same path: the watch is set before the listing,
        // so that no change can fall between the two.
        m_folder = folder;
        m_folderStamp = folderStamp;
        m_watch.stop();
        m_check = Check::FileByFile;
        if (folderThere && !m_forceFileByFile && platform::NotificationsTrusted(folder) &&
            m_watch.watch(folder))
            m_check = Check::Notifications;
        relist(folder, {}, false);
        return m_entries;
    }
    if (m_check == Check::Notifications) {
        // The files read since the last refresh are stamped before the notifications are taken: one
        // changed since its read is named there, and read again.
        stampPending(std::numeric_limits<int>::max());
        const platform::FolderWatch::Changes changes = m_watch.take();
        if (changes.all) {
            if (!m_watch.watch(folder))
                m_check = Check::FileByFile;
            relist(folder, {}, false);
        } else if (changes.any) {
            relist(folder, changes.names, true);
        }
        // With no change, only the files no check vouches for are read again: they are never known.
        return m_entries;
    }
    relist(folder, {}, true);
    return m_entries;
}

void SnackFolderCache::relist(const QString &folder, const std::vector<std::string> &changedNames,
                              bool keep) {
    const platform::DirSearch files = platform::SearchFolder(folder, true);
    m_ok = files.ok;
    m_err = files.err;
    m_anyFile = files.anyFile;
    // A folder that cannot be searched is searched again at the next refresh, as if new.
    m_valid = files.ok;

    QSet<QByteArray> changed;
    for (const std::string &name : changedNames)
        changed.insert(QByteArray::fromStdString(name));
    QHash<QByteArray, const Entry *> old;
    if (keep) {
        old.reserve(static_cast<qsizetype>(m_entries->size()));
        for (const Entry &entry : *m_entries)
            if (entry.known && !changed.contains(entry.name))
                old.insert(entry.name, &entry);
    }

    // Only a file known from before is stamped here, to tell whether it is still what was read; every
    // other file is read at this scan and stamped as it is opened.
    std::unique_ptr<platform::OpenFolder> held;
    const int64_t now = platform::NowSeconds();
    auto entries = std::make_shared<Entries>();
    entries->reserve(static_cast<size_t>(files.names.size()));
    for (qsizetype i = 0; i < files.names.size(); ++i) {
        Entry entry;
        entry.name = files.names[i];
        entry.link = files.links[static_cast<size_t>(i)];
        const auto before = entry.link ? old.constEnd() : old.constFind(entry.name);
        if (before != old.constEnd()) {
            if (!held)
                held = std::make_unique<platform::OpenFolder>(folder);
            if (held->stamp(entry.name, entry.stamp) && trusted(entry, now) &&
                (*before)->stamp == entry.stamp) {
                entry.known = true;
                entry.readable = (*before)->readable;
                entry.summary = (*before)->summary;
            }
        }
        entries->push_back(std::move(entry));
    }
    m_entries = std::move(entries);
    m_unstamped.clear();
}

void SnackFolderCache::listArchive(const QString &folder) {
    m_watch.stop();
    m_check = Check::FileByFile;
    m_folder = folder;
    m_folderStamp = platform::FileStamp();
    // A folder listed after the archive, even under the same text, is listed from scratch.
    m_valid = false;
    auto archive = std::make_shared<const ArchiveFolder>(folder);
    m_ok = archive->ok();
    m_err = archive->err();
    m_archiveNoticeNew = !archive->ok() || !archive->leftOut().empty();
    // The archive's snack files alone: the list's new-snack entry stands for a file of a folder.
    m_anyFile = false;
    auto entries = std::make_shared<Entries>();
    entries->reserve(archive->snacks().size());
    for (const ArchiveFolder::Snack &snack : archive->snacks()) {
        Entry entry;
        entry.name = snack.name;
        entry.archived = snack.bytes;
        // Nothing can change them: each is read when first shown and known from then on.
        entries->push_back(std::move(entry));
    }
    m_entries = std::move(entries);
    m_unstamped.clear();
    m_archive = std::move(archive);
}

const QByteArray *SnackFolderCache::archivedBytes(const QString &folder, const QByteArray &name) const {
    return m_archive && m_archive->path() == folder ? m_archive->bytesOf(name) : nullptr;
}

bool SnackFolderCache::takeArchiveNotice() {
    const bool notice = m_archiveNoticeNew;
    m_archiveNoticeNew = false;
    return notice;
}

bool SnackFolderCache::trusted(const Entry &entry, int64_t now) const {
    const platform::FileStamp &stamp = entry.stamp;
    if (entry.link || stamp.size < 0 || !stamp.isRegular() || stamp.links > 1)
        return false;
    if (m_check == Check::Notifications)
        return true;
    // Stamps alone must tell every write apart: times with no part of a second say the file system
    // keeps whole seconds, and a file changed just now may change again in the same tick.
    const bool fineTimes = stamp.mtimeNsec != 0 || stamp.ctimeNsec != 0;
    const bool settled = std::max(stamp.mtimeSec, stamp.ctimeSec) + m_settledSeconds <= now;
    return fineTimes && settled;
}

void SnackFolderCache::Learn(Entry &entry, bool readable, const platform::FileStamp *stamp,
                             const SnackHeader *header) {
    if (!entry.archived.isNull()) {
        // An archive's bytes stay as they were read: a summary once taken holds while it is listed.
        if (!readable || !entry.summary.read())
            entry.summary = readable && header ? SnackSummary::Of(*header) : SnackSummary();
        entry.readable = readable;
        entry.known = readable;
        return;
    }
    entry.stamp = stamp ? *stamp : platform::FileStamp();
    entry.readable = readable;
    entry.summary = readable && header ? SnackSummary::Of(*header) : SnackSummary();
    if (!stamp && readable && readsUnstamped(entry)) {
        // Known until its stamp, taken by its name, says otherwise. An entry of a list a nested scan has
        // replaced since is no longer used, and needs none.
        entry.known = true;
        const Entry *const first = m_entries->data();
        if (&entry >= first && &entry < first + m_entries->size()) {
            if (m_unstamped.empty())
                m_stampTimer.start();
            m_unstamped.push_back(static_cast<size_t>(&entry - first));
        }
        return;
    }
    entry.known = readable && stamp && trusted(entry, platform::NowSeconds());
}

std::vector<QByteArray> SnackFolderCache::NamesToRead(const Entries &entries, size_t index) {
    std::vector<QByteArray> names;
    for (size_t i = index; i < entries.size(); ++i)
        if (!entries[i].known && entries[i].archived.isNull())
            names.push_back(entries[i].name);
    return names;
}

bool SnackFolderCache::stampPending(int limit) {
    if (m_unstamped.empty())
        return false;
    const platform::OpenFolder held(m_folder);
    const int64_t now = platform::NowSeconds();
    const size_t count = std::min(m_unstamped.size(), static_cast<size_t>(std::max(limit, 0)));
    for (size_t i = 0; i < count; ++i) {
        Entry &entry = (*m_entries)[m_unstamped[i]];
        // Read again since, with a stamp or not: the later read stands.
        if (entry.known && entry.stamp.size < 0)
            entry.known = held.stamp(entry.name, entry.stamp) && trusted(entry, now);
    }
    m_unstamped.erase(m_unstamped.begin(), m_unstamped.begin() + static_cast<std::ptrdiff_t>(count));
    if (m_unstamped.empty())
        m_stampTimer.stop();
    return !m_unstamped.empty();
}

int SnackFolderCache::ReadUnsummarised() {
    std::unique_ptr<platform::OpenFolder> folder;
    std::vector<uint8_t> buffer;
    int count = 0;
    // The list is held: Learn may be asked of it while a nested refresh replaces it.
    const std::shared_ptr<Entries> entries = m_entries;
    if (m_archive) {
        buffer.resize(kDocumentBufferSize);
        for (Entry &entry : *entries) {
            if (entry.summary.read())
                continue;
            ++count;
            const SnackReadResult read =
                ReadArchivedSnack(entry.archived, buffer.data(), kDocumentBufferSize);
            Learn(entry, read.status == SnackReadResult::Ok, nullptr, &HeaderOf(buffer.data()));
        }
        return count;
    }
    for (Entry &entry : *entries) {
        if (entry.summary.read())
            continue;
        if (!folder) {
            folder = std::make_unique<platform::OpenFolder>(m_folder);
            if (!folder->ok())
                return count;
            buffer.resize(kDocumentBufferSize);
        }
        ++count;
        // Read as the list reads a file outside its rows: where notifications vouch for the listing, with
        // no stamp first; elsewhere stamped through the open file.
        if (readsUnstamped(entry)) {
            const SnackReadResult read =
                ReadListedSnackBytes(*folder, entry.name, buffer.data(), kDocumentBufferSize);
            Learn(entry, read.status == SnackReadResult::Ok, nullptr, &HeaderOf(buffer.data()));
        } else {
            platform::FileStamp stamp;
            const SnackReadResult read = ReadSnackBytes(*folder, entry.name, buffer.data(),
                                                        kDocumentBufferSize, SnackBuffer::Scratch, &stamp);
            Learn(entry, read.status == SnackReadResult::Ok, &stamp, &HeaderOf(buffer.data()));
        }
    }
    return count;
}

QString SnackFolderCache::problem() const {
    if (m_ok)
        return QString();
    if (m_err == ENOENT || m_err == ENOTDIR)
        return QStringLiteral("フォルダが見つかりません");
    return QStringLiteral("フォルダを開けません\nerr=%1").arg(m_err);
}

bool SnackFolderCache::SameAs(const Entries &before) const {
    const Entries &now = *m_entries;
    if (now.size() != before.size())
        return false;
    for (size_t i = 0; i < now.size(); ++i) {
        const Entry &a = before[i];
        const Entry &b = now[i];
        // A file known before and not now has changed. One never known is read at every scan anyway.
        if (a.name != b.name ||
            (a.known && (!b.known || a.readable != b.readable || a.summary.serial != b.summary.serial)))
            return false;
    }
    return true;
}

void SnackFolderCache::clear() {
    m_valid = false;
    m_archive.reset();
    m_watch.stop();
    m_entries = std::make_shared<Entries>();
    m_unstamped.clear();
    m_stampTimer.stop();
}
