// ScanFolder(Redraw), which reads every snack file of the folder in full and makes the icons of the
// eight visible rows, and the command line's check of the same folder, beside their floor: opening and
// reading the same files in a plain loop.
#include "app/tfmain.h"
#include "cli/clicommands.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A folder of count snack files named like a user's ("おやつ00001.pac"), made once per count.
struct SnackFolder {
    QTemporaryDir dir;
    std::vector<QByteArray> paths; // native paths, for the floor
};

const SnackFolder &FolderOf(int count) {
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
    }
    return *folder;
}

// Resident memory of the process, in KiB.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_ScanFolderRedraw(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    QTemporaryDir privateFolder;
    platform::SetPrivateTempFolder(privateFolder.path());
    MessageRecorder messages;
    TFMain window;
    window.SetRunModes(true, false);
    window.ui->ComboBox1->setEditText(folder.dir.path());
    window.ScanFolder(ScanMode::Restart);
    if (window.EntryCount != state.range(0) + 1 || !messages.entries().isEmpty()) {
        state.SkipWithError("the folder did not list as made");
        return;
    }
    // Scrolled to the middle: entries are read before, in and after the eight rows.
    window.ui->ScrollBar0->setValue(window.ui->ScrollBar0->maximum() / 2);
    window.ScanFolder(ScanMode::Redraw);
    const long before = ResidentKiB();
    for (auto _ : state)
        window.ScanFolder(ScanMode::Redraw);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
    state.counters["RSS_growth_KiB"] = static_cast<double>(ResidentKiB() - before);
    platform::SetPrivateTempFolder(QString());
}

// The floor: every file opened and read whole into one buffer, nothing else.
void BM_Floor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    for (auto _ : state) {
        for (const QByteArray &path : folder.paths) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != kNewDocumentSize)
                std::abort();
            ::close(fd);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

// The floor with the folder listed first, as any scan without a cache must: the names read and
// sorted by their bytes, then every file opened and read whole.
void BM_FloorListed(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    const QByteArray native = QFile::encodeName(folder.dir.path());
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR *dir = ::opendir(native.constData());
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const std::string &name : names) {
            const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != kNewDocumentSize)
                std::abort();
            ::close(fd);
        }
        ::close(dirFd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

// tastrell-cli check over the folder: listed, every file read and checked, one line a file written.
void BM_CheckFolder(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    for (auto _ : state) {
        if (RunCheck({folder.dir.path()}, false, sink, sink) != kExitOk) {
            state.SkipWithError("the folder did not check as sound");
            break;
        }
    }
    std::fclose(sink);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Floor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderRedraw)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckFolder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The window is made but never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
