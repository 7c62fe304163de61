// libFuzzer target: arbitrary bytes as an archive of snack files, listed with every file's bytes kept,
// then each entry through the snack check, the picture decoding and the name it would be unpacked to.
#include "snackfile/snackarchive.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const ArchiveListing listing = ListArchiveBytes(bytes, KeepBytes::Files);
    if (int(listing.entries.size()) > kMaxArchiveEntries)
        abort();
    for (const ArchiveEntry &entry : listing.entries) {
        // No entry is kept larger than a snack file can be, nor with a problem.
        if (entry.bytes.size() >= kDocumentBufferSize)
            abort();
        if (!entry.bytes.isEmpty() && entry.problem != EntryProblem::None)
            abort();
        (void)entry.shownPath();
        const UnpackName name = UnpackNameOf(entry);
        // A name to write stays below the folder: relative, without "..".
        if (name.refusal == UnpackRefusal::None &&
            (name.path.isEmpty() || name.path.startsWith('/') || name.path.split('/').contains("..")))
            abort();
        if (entry.snack && !entry.bytes.isEmpty()) {
            (void)CheckSnackBytes(entry.bytes);
            (void)DecodeSnackPictures(entry.bytes);
        }
    }
    return 0;
}
