#pragma once

// Files as if they had not been read since the machine started: for the tests and benchmarks of reading a
// folder whose pages are not in memory.
#include <QByteArray>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pagecache {

// Drops the pages of the file at path (the system's bytes) from memory; no privilege is needed, but the
// file must have been written out. Whether its first page is out of memory now, as the file's mapping
// tells without reading anything (a read that must not wait would start one).
inline bool Drop(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool dropped = false;
    if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) {
        void *mapped = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
        unsigned char inMemory = 1;
        dropped = mapped != MAP_FAILED && ::mincore(mapped, 1, &inMemory) == 0 && !(inMemory & 1);
        if (mapped != MAP_FAILED)
            ::munmap(mapped, 1);
    }
    ::close(fd);
    return dropped;
}

} // namespace pagecache
