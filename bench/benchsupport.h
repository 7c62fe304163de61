#pragma once

// What the benchmarks share: folders of snack files made once per count, the process's memory, and main().
#include "platform/sjis.h"
#include "snackfile/snackheader.h"

#include <QDir>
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

// A folder of count snack files named like a user's ("おやつ00001.pac"), made once per count. Where
// TASTRELL_BENCH_FOLDERS names a folder, the snack folders are made there ("snacks<count>") and kept, so
// that runs taking turns (two builds, or a run at another load) read the very same files and spend no
// time making them; a folder found there with the files already in it is used as it is.
struct SnackFolder {
    QTemporaryDir dir;
    std::vector<QByteArray> paths; // native paths, for the floor
    QString kept;                  // the kept folder, when there is one
    QString path() const { return kept.isEmpty() ? dir.path() : kept; }
    QString filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }
};

inline const SnackFolder &FolderOf(int count) {
    static std::map<int, std::unique_ptr<SnackFolder>> folders;
    std::unique_ptr<SnackFolder> &folder = folders[count];
    if (!folder) {
        folder = std::make_unique<SnackFolder>();
        const QString root = qEnvironmentVariable("TASTRELL_BENCH_FOLDERS");
        if (!root.isEmpty()) {
            folder->kept = root + QStringLiteral("/snacks%1").arg(count);
            QDir().mkpath(folder->kept);
        }
        const QString done = folder->filePath(QStringLiteral(".complete"));
        const bool made = !folder->kept.isEmpty() && QFile::exists(done);
        std::vector<uint8_t> bytes(kNewDocumentSize);
        for (int i = 0; i < count; ++i) {
            const QString path =
                folder->filePath(QStringLiteral("おやつ%1.pac").arg(i, 5, 10, QLatin1Char('0')));
            folder->paths.push_back(QFile::encodeName(path));
            if (made)
                continue;
            CopyNewDocument(bytes.data());
            StoreBytes(HeaderOf(bytes.data()).name, ToCp932(QStringLiteral("おやつ%1").arg(i)));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(bytes.data()),
                                                               kNewDocumentSize) != kNewDocumentSize)
                std::abort();
        }
        // Written out before anything is timed: the kernel's writeback of the new files would otherwise
        // run during the first measurements, whichever they are.
        const int fd = ::open(QFile::encodeName(folder->path()).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::syncfs(fd) != 0)
            std::abort();
        ::close(fd);
        if (!folder->kept.isEmpty() && !made)
            QFile(done).open(QIODevice::WriteOnly);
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

// A benchmark program's main(): the application App (QApplication where windows are made, on the
// offscreen platform unless QT_QPA_PLATFORM names another, so that no display is needed; QCoreApplication
// where none is), then Google Benchmark's run of the benchmarks the command line asks for, as its own
// BENCHMARK_MAIN() does. A macro, so that the programs that time without Google Benchmark need not
// include it.
#define TASTRELL_BENCHMARK_MAIN(App)                                                                         \
    int main(int argc, char **argv) {                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        App app(argc, argv);                                                                                 \
        benchmark::Initialize(&argc, argv);                                                                  \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                              \
            return 1;                                                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
