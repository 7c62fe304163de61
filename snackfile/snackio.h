#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {
class OpenFolder;
}

// Moving a whole snack file between disk and the document buffer, without any user interface.

struct SnackReadResult {
    enum Status { Ok, OpenFailed, Refused, ReadFailed };
    Status status = Ok;
    int err = 0;          // errno of the failed open or read
    int64_t fileSize = 0; // the file's length, known once it was opened
};

// What a refused file may leave in the buffer.
enum class SnackBuffer {
    KeepOnRefusal, // a refused file leaves the buffer untouched: the file's length is asked first
    Scratch,       // the buffer is the caller's scratch space: one read of the whole buffer tells the length
};

// Reads the file at path into buffer (bufferSize bytes). A file of 0 bytes, of bufferSize bytes or more,
// or shorter than the snack header is refused. The length comes from the read itself. With
// SnackBuffer::KeepOnRefusal a refused file leaves the buffer untouched; with SnackBuffer::Scratch it may
// leave any of its bytes there, and a file of bufferSize bytes or more reports only that it is at least
// that long: a tool that reads many files saves a copy and a system call a file. With stamp, the open
// file's stamp is taken before the read and given back (size -1 when it cannot be had, or the file did
// not open); a read that reaches the stamp's length ends there, without one more call to see the end.
// path: the system's bytes; a QString path is encoded for the system.
SnackReadResult ReadSnackBytes(const QByteArray &path, uint8_t *buffer, int bufferSize,
                               SnackBuffer use = SnackBuffer::KeepOnRefusal,
                               platform::FileStamp *stamp = nullptr);
// The same for the file of a bare name in an open folder.
SnackReadResult ReadSnackBytes(const platform::OpenFolder &folder, const QByteArray &name, uint8_t *buffer,
                               int bufferSize, SnackBuffer use = SnackBuffer::KeepOnRefusal,
                               platform::FileStamp *stamp = nullptr);
// The same for a file that a listing of folder has just given as a regular file, on a local file system
// (where the kernel notifies every change of the folder, and a read that stops short of the buffer is the
// end of the file): an open, one read and a close, with no stamp and no look at the file first. The
// caller stamps the file later, by its name, or tells otherwise whether it changed.
SnackReadResult ReadListedSnackBytes(const platform::OpenFolder &folder, const QByteArray &name,
                                     uint8_t *buffer, int bufferSize,
                                     SnackBuffer use = SnackBuffer::KeepOnRefusal);
SnackReadResult ReadSnackBytes(const QString &path, uint8_t *buffer, int bufferSize,
                               SnackBuffer use = SnackBuffer::KeepOnRefusal);

// Whether bytes start like a snack file: the 4 bytes "PGAC" after the 4-byte marker. File types are
// told by this signature, never by the name alone (".pac" also names proxy auto-config scripts).
bool HasSnackSignature(const QByteArray &head);
// Whether the file at path (the system's bytes, or a name encoded for the system) is a regular file
// that starts with the snack signature.
bool IsSnackFile(const QByteArray &path);
bool IsSnackFile(const QString &path);
