#include "browse/previewfile.h"

#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"

bool ReadPreviewFile(const QByteArray &path, uint8_t *buffer, int &length) {
    const SnackReadResult read = ReadSnackBytes(path, buffer, kPreviewBufferSize);
    if (read.status != SnackReadResult::Ok)
        return false;
    length = static_cast<int>(read.fileSize);
    return length >= kHeaderSize + 2 && buffer[kHeaderSize] == 'B' && buffer[kHeaderSize + 1] == 'M';
}
