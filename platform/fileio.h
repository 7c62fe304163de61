#pragma once

#include <QString>

#include <cstdint>

// Whole-file reads and writes over POSIX calls, reporting the system's errno of the failing call.
namespace platform {

struct IoResult {
    bool ok = true;
    int err = 0;
};

// One open file; closed by the destructor.
class PosixFile {
public:
    PosixFile() = default;
    ~PosixFile();
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    // Read-only; a missing file fails and is not created.
    IoResult openRead(const QString &path);
    // Write-only, created or emptied first.
    IoResult openWrite(const QString &path);
    // Length of the open file, -1 with err on failure.
    int64_t length(int *err = nullptr) const;
    // Reads or writes exactly size bytes; a short transfer is a failure (EIO for a read that ends early).
    IoResult readAll(void *data, int64_t size);
    IoResult writeAll(const void *data, int64_t size);
    // One read of at most size bytes (repeated only when interrupted before any byte), count set to the
    // bytes read. On a regular file a count below size means the file ended there.
    IoResult readOnce(void *data, int64_t size, int64_t &count);
    IoResult close();
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Replaces the file at path with size bytes of data so that it is either wholly the new contents or
// left as it was: the data goes to a new file beside the target, is flushed to disk and then renamed
// over it, keeping the target's permission bits. A target that exists but may not be written fails
// like an open, as does a folder that may not be written.
enum class SaveStage { Done, Open, Write };
struct SaveResult {
    SaveStage failedAt = SaveStage::Done;
    int err = 0;
    bool ok() const { return failedAt == SaveStage::Done; }
};
SaveResult SaveWholeFile(const QString &path, const void *data, int64_t size);

IoResult RemoveFile(const QString &path);

// Test seam: the next write through this layer fails with err (0 clears it).
void InjectWriteFault(int err);

} // namespace platform
