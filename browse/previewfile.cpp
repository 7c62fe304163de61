/*
 * Both readers fill the caller's buffer and pass the outcome through one check, so files and
 * archive entries are accepted alike.
 */
#include "browse/previewfile.h"

#include "browse/archivefolder.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

namespace {
bool Previewable(const SnackReadResult &read, const uint8_t *buffer, int &length) {
    if (read.status != SnackReadResult::Ok)
        return false;
    // Set even if the next test fails; after a failed read it keeps the caller's value.
    length = static_cast<int>(read.fileSize);
    // Length goes first, so stale buffer bytes are never compared.
    return length >= kHeaderSize + 2 && buffer[kHeaderSize] == 'B' && buffer[kHeaderSize + 1] == 'M';
}
} // namespace

bool ReadPreviewFile(const QByteArray &path, uint8_t *buffer, int &length) {
    return Previewable(ReadSnackBytes(path, buffer, kPreviewBufferSize), buffer, length);
}

bool ReadPreviewBytes(const QByteArray &bytes, uint8_t *buffer, int &length) {
    return Previewable(ReadArchivedSnack(bytes, buffer, kPreviewBufferSize), buffer, length);
}
