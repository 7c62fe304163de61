#include "snackfile/snackio.h"

#include "platform/fileio.h"
#include "snackfile/snackheader.h"

#include <cstring>
#include <vector>

SnackReadResult ReadSnackBytes(const QByteArray &path, uint8_t *buffer, int bufferSize) {
    SnackReadResult result;
    platform::PosixFile file;
    if (const platform::IoResult opened = file.openRead(path); !opened.ok)
        return {SnackReadResult::OpenFailed, opened.err, 0};
    // The length comes from the read itself, not from a query before it: the file is read into a scratch
    // block as far as its end or the buffer's size, and only a file that fits is copied into the buffer.
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < static_cast<size_t>(bufferSize))
        scratch.resize(static_cast<size_t>(bufferSize));
    int64_t got = 0;
    if (const platform::IoResult read = file.readUpTo(scratch.data(), bufferSize, got); !read.ok)
        return {SnackReadResult::ReadFailed, read.err, got};
    result.fileSize = got;
    if (got >= bufferSize) {
        // Too long: the length shown is the file's own, asked for only now.
        int err = 0;
        result.fileSize = file.length(&err);
        if (result.fileSize < got)
            result.fileSize = got;
    }
    // A file shorter than the header would leave the previous document's header bytes in place.
    if (result.fileSize < kHeaderSize || result.fileSize >= bufferSize) {
        result.status = SnackReadResult::Refused;
        return result;
    }
    std::memcpy(buffer, scratch.data(), static_cast<size_t>(got));
    return result;
}
