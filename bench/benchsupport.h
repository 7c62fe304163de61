#pragma once

// What the benchmarks share: folders of snack files made once per count, and the process's memory.
#include "platform/sjis.h"
#include "snackfile/snackheader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace bench {

// A folder of count snack files named like a user's ("おやつ00001.pac"), made once per count.
struct SnackFolder {
    QTemporaryDir dir;
    std::vector<QByteArray> paths; // native paths, for the floor
};

inline const SnackFolder &FolderOf(int count) {
    static std::map<int, std::unique_ptr<SnackFolder>> folders;
    std::unique_ptr<SnackFolder> &folder = folders[count];
    if (!folder) {
        folder = std::make_unique<SnackFolder>();
        std::vector<uint8_t> bytes(kNewDocumentSize);
        for (int i = 0; i < count; ++i) {
            CopyNewDocument(bytes.data());
            StoreBytes(HeaderOf(bytes.data()).name, ToCp932(QStringLiteral("おやつ%1").arg(i)));
            const QString path =
                folder->dir.filePath(QStringLiteral("おやつ%1.pac").arg(i, 5, 10, QLatin1Char('0')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(bytes.data()),
                                                               kNewDocumentSize) != kNewDocumentSize)
                std::abort();
            folder->paths.push_back(QFile::encodeName(path));
        }
        // Written out before anything is timed: the kernel's writeback of the new files would otherwise
        // run during the first measurements, whichever they are.
        const int fd = ::open(QFile::encodeName(folder->dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::syncfs(fd) != 0)
            std::abort();
        ::close(fd);
    }
    return *folder;
}

// CPU time given as rusage gives it, in ms.
inline double Ms(const timeval &t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// Resident memory of the process, in KiB.
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace bench
