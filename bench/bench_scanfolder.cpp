// ScanFolder(Redraw) beside its floor, opening and reading the same files in a plain loop: a scan that
// starts from nothing (the cache of the folder emptied first), and a scan at a later step, which
// checks the cache against the disk, reads the eight visible rows and makes their icons; and the
// command line's check of the same folder.
#include "app/tfmain.h"
#include "bench/benchcli.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using bench::FolderOf;
using bench::ResidentKiB;
using bench::SnackFolder;

// A window over a folder of the benchmark's, listed from the top, then scrolled to the middle: entries
// are read before, in and after the eight rows. The messages of its scans are recorded, none shown.
struct ListedWindow : bench::MainWindow {
    explicit ListedWindow(const SnackFolder &folder) : MainWindow(folder.path()) {
        window->ScanFolder(ScanMode::Restart);
        window->ui->ScrollBar0->setValue(window->ui->ScrollBar0->maximum() / 2);
    }
    // Whether every file listed, the new-snack entry first, and no message came.
    bool listedAsMade(int64_t files) const {
        return window->EntryCount == files + 1 && messages.entries().isEmpty();
    }
};

void BM_ScanFolderRedraw(benchmark::State &state) {
    ListedWindow listed(FolderOf(static_cast<int>(state.range(0))));
    TFMain &window = *listed.window;
    if (!listed.listedAsMade(state.range(0))) {
        state.SkipWithError("the folder did not list as made");
        return;
    }
    window.ScanFolder(ScanMode::Redraw);
    const long before = ResidentKiB();
    for (auto _ : state)
        window.ScanFolder(ScanMode::Redraw);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
    state.counters["RSS_growth_KiB"] = static_cast<double>(ResidentKiB() - before);
}

void BM_ScanFolderCold(benchmark::State &state) {
    ListedWindow listed(FolderOf(static_cast<int>(state.range(0))));
    TFMain &window = *listed.window;
    for (auto _ : state) {
        window.snackFolder().clear();
        window.ScanFolder(ScanMode::Redraw);
    }
    if (!listed.listedAsMade(state.range(0)))
        state.SkipWithError("the folder did not list as made");
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

// The floor: every file opened and read whole into one buffer, nothing else.
void ReadAsFloor(const SnackFolder &folder, std::vector<uint8_t> &buffer) {
    for (const QByteArray &path : folder.paths) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != kNewDocumentSize)
            std::abort();
        ::close(fd);
    }
    benchmark::DoNotOptimize(buffer.data());
}

void BM_Floor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    for (auto _ : state)
        ReadAsFloor(folder, buffer);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

// The floor with the folder listed first, as any scan without a cache must: the names read and
// sorted by their bytes, then every file opened and read whole.
void BM_FloorListed(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    const QByteArray native = QFile::encodeName(folder.path());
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

// The floor and a scan from nothing, timed back to back in each iteration: on a shared machine the
// speed of the system calls drifts over seconds and minutes, far more than within one pair, so the ratio
// of each pair is steadier than the ratio of two benchmarks run apart. The counters are the median and
// the least of those ratios; the time shown is the scan's. Where the folder's changes are notified, the
// scan leaves its files' stamps to the idle event loop: with_stamps is the scan and those stamps
// together, against the same floor.
void BM_ScanOverFloor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    ListedWindow listed(folder);
    TFMain &window = *listed.window;
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    std::vector<double> ratios, withStamps;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ReadAsFloor(folder, buffer);
        const Clock::time_point floorDone = Clock::now();
        window.snackFolder().clear();
        window.ScanFolder(ScanMode::Redraw);
        const Clock::time_point scanDone = Clock::now();
        window.snackFolder().stampPending(std::numeric_limits<int>::max());
        const Clock::time_point stamped = Clock::now();
        const std::chrono::duration<double> floorTime = floorDone - start;
        const std::chrono::duration<double> scanTime = scanDone - floorDone;
        state.SetIterationTime(scanTime.count());
        ratios.push_back(scanTime / floorTime);
        withStamps.push_back((stamped - floorDone) / floorTime);
    }
    if (!listed.listedAsMade(state.range(0)))
        state.SkipWithError("the folder did not list as made");
    std::sort(ratios.begin(), ratios.end());
    std::sort(withStamps.begin(), withStamps.end());
    if (!ratios.empty()) {
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["with_stamps_median"] = withStamps[withStamps.size() / 2];
    }
}

// tastrell-cli check over the folder: listed, every file read and checked, one line a file written.
void BM_CheckFolder(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    bench::RunEach(state, {"tastrell-cli", "check", QFile::encodeName(folder.path())});
}

BENCHMARK(BM_Floor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderCold)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOverFloor)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderRedraw)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckFolder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
