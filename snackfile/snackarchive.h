#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Snack files inside archives (LZH, ZIP, and what libarchive reads besides: 7z, tar, cab, ISO images),
// read-only and without any user interface. An archive is read front to back once; every entry's bytes
// are read at most up to the largest snack file, so that memory and time are bounded by the entries
// kept, not by what the archive claims or holds.

// The most entries an archive may have; one more refuses the archive.
constexpr int kMaxArchiveEntries = 65536;
// The most bytes all entries together may unpack to while an archive is read (a compression bomb
// unpacks to more); reaching it refuses the archive.
constexpr int64_t kMaxArchiveBytes = int64_t(256) << 20;

// Why an archive as a whole could not be read; entries read before the failure are kept.
enum class ArchiveFailure {
    None,
    OpenFailed,     // the file could not be opened or read (err)
    NotArchive,     // no archive format this program reads
    Damaged,        // truncated or corrupt: reading stopped there
    TooManyEntries, // more than kMaxArchiveEntries entries
    TooMuchData,    // the entries unpack to more than kMaxArchiveBytes, or an entry of no declared size
                    // to more than a snack file can be
};

// What keeps an entry from being read or written as a file.
enum class EntryProblem {
    None,
    Encrypted,   // its data is encrypted
    TooLarge,    // larger than a snack file can be (65,535 bytes): not read
    BadCrc,      // its data does not match its checksum
    Damaged,     // its data does not unpack
    ControlName, // its name holds control characters
};

enum class EntryKind { File, Folder, Link, Other };

struct ArchiveEntry {
    QByteArray path; // the inner path as the archive stores it (the bytes Windows wrote, or UTF-8)
    EntryKind kind = EntryKind::File;
    EntryProblem problem = EntryProblem::None;
    int64_t size = -1;  // bytes unpacked, or declared for an entry that was not read; -1 unknown
    bool snack = false; // a file whose bytes start with the snack signature
    QByteArray bytes;   // the whole bytes of a file read without a problem, when they were kept
    // The inner path for the eye, part by part: UTF-8 where the bytes are UTF-8, else Shift-JIS.
    QString shownPath() const;
};

struct ArchiveListing {
    ArchiveFailure failure = ArchiveFailure::None;
    int err = 0;       // errno of a failed open or read
    QString detail;    // libarchive's own words on a failure, in English
    QByteArray format; // the format's name as libarchive gives it ("ZIP 2.0 (deflation)", "lha")
    std::vector<ArchiveEntry> entries; // in the archive's order
    bool ok() const { return failure == ArchiveFailure::None; }
};

// Which entries' bytes a listing keeps.
enum class KeepBytes { None, Snacks, Files };

// Lists the archive at path (the system's bytes), reading every file entry to tell snack files by
// content, checking their checksums. Folders, links and other entries are listed, never read.
ArchiveListing ListArchive(const QByteArray &path, KeepBytes keep = KeepBytes::Snacks);
// The same over an archive in memory (the fuzz target, tests).
ArchiveListing ListArchiveBytes(const QByteArray &bytes, KeepBytes keep = KeepBytes::Snacks);

// Whether path is a regular file that is no snack file and that opens as an archive of a format this
// program reads: the first entry's header is read, nothing more.
bool IsArchiveFile(const QByteArray &path);

// A short Japanese description, and a stable English code, of an archive's failure and an entry's
// problem ("too-many-entries", "bad-crc").
QString ArchiveFailureText(ArchiveFailure failure);
const char *ArchiveFailureCode(ArchiveFailure failure);
QString EntryProblemText(EntryProblem problem);
const char *EntryProblemCode(EntryProblem problem);

// Why an entry may not be written under a folder.
enum class UnpackRefusal {
    None,
    Absolute,    // an absolute name ("/etc/x", "C:\x")
    Parent,      // a ".." part
    Link,        // a symbolic or hard link
    Special,     // a device, FIFO or socket
    DeviceName,  // a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9)
    ControlName, // control characters
    EmptyName,   // no name left
};
QString UnpackRefusalText(UnpackRefusal refusal);
const char *UnpackRefusalCode(UnpackRefusal refusal);

struct UnpackName {
    UnpackRefusal refusal = UnpackRefusal::None;
    // The relative path to write, part by part in UTF-8 where the part decodes exactly (as UTF-8, or as
    // Shift-JIS converted), else the part's own bytes; "." parts and empty parts left out.
    QByteArray path;
};
// An inner path for this system, part by part: UTF-8 where the part decodes exactly (as UTF-8, or as
// Shift-JIS converted), else the part's own bytes.
QByteArray SystemPath(const QByteArray &stored);

// The path under the target folder that an entry is written to, or why it is not written.
UnpackName UnpackNameOf(const ArchiveEntry &entry);
