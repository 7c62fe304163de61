/*
 * Reads an archive once into memory and serves its snack files by name. The constructor stamps the
 * file, lists its entries, then fills the snack list and an index from name to position. Lookups
 * use that index, and a fresh stamp compared with the kept one tells whether the file has changed.
 */
#include "browse/archivefolder.h"

#include "platform/pathtext.h"
#include "snackfile/snackheader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
bool StampOfFile(const QString &path, platform::FileStamp &stamp) {
    struct stat st {};
    if (::stat(platform::PathBytes(path).constData(), &st) != 0)
        return false;
    stamp = platform::StampOf(st);
    return true;
}
} // namespace

bool ArchiveFolder::IsArchive(const QString &folder) {
    if (folder.isEmpty())
        return false;
    return IsArchiveFile(platform::PathBytes(folder));
}

ArchiveFolder::ArchiveFolder(const QString &path) : m_path(path) {
    // Stamped before the read: a change while it is read shows as a change at the next look.
    if (!StampOfFile(path, m_stamp)) {
        m_failure = ArchiveFailure::OpenFailed;
        m_err = errno;
        return;
    }
    ArchiveListing listing = ListArchive(platform::PathBytes(path), KeepBytes::Snacks);
    m_failure = listing.failure;
    m_err = listing.err;
    for (ArchiveEntry &entry : listing.entries) {
        if (entry.kind == EntryKind::File && entry.problem != EntryProblem::None &&
            entry.problem != EntryProblem::TooLarge)
            m_leftOut.push_back({entry.path, entry.problem});
        if (entry.kind != EntryKind::File || !entry.snack || entry.problem != EntryProblem::None ||
            entry.bytes.isEmpty())
            continue;
        Snack snack{SystemPath(entry.path), std::move(entry.bytes)};
        // Two stored paths can convert to one name: the first keeps it, the later one is reported.
        // An empty name is reported the same way.
        if (snack.name.isEmpty() || m_index.contains(snack.name)) {
            m_leftOut.push_back({entry.path, EntryProblem::None});
            continue;
        }
        // Indexed before the push, while the size is still the snack's coming position (0 for the
        // first) and its name not yet moved away.
        m_index.insert(snack.name, static_cast<int>(m_snacks.size()));
        m_snacks.push_back(std::move(snack));
    }
}

bool ArchiveFolder::unchanged() const {
    platform::FileStamp now;
    // A negative size or a failed stat counts as changed.
    return m_stamp.size >= 0 && StampOfFile(m_path, now) && now == m_stamp;
}

const QByteArray *ArchiveFolder::bytesOf(const QByteArray &name) const {
    const auto found = m_index.constFind(name);
    // Points into m_snacks, so it must not outlive this object.
    return found == m_index.constEnd() ? nullptr : &m_snacks[static_cast<size_t>(*found)].bytes;
}

SnackReadResult ReadArchivedSnack(const QByteArray &bytes, uint8_t *buffer, int bufferSize) {
    SnackReadResult read;
    read.fileSize = bytes.size();
    if (bytes.size() < kHeaderSize || bytes.size() >= bufferSize) {
        read.status = SnackReadResult::Refused;
        return read;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    return read;
}
