#pragma once

#include <QByteArray>

#include <cstdint>

// Moving a whole snack file between disk and the document buffer, without any user interface.

struct SnackReadResult {
    enum Status { Ok, OpenFailed, Refused, ReadFailed };
    Status status = Ok;
    int err = 0;          // errno of the failed open or read
    int64_t fileSize = 0; // the file's length, known once it was opened
};

// Reads the file at path into buffer (bufferSize bytes). A file of 0 bytes, of bufferSize bytes or more,
// or shorter than the snack header is refused and leaves the buffer untouched.
SnackReadResult ReadSnackBytes(const QByteArray &path, uint8_t *buffer, int bufferSize);
