// ScanFolder(Redraw) beside its floor, opening and reading the same files in a plain loop: a scan that
// starts from nothing (the cache of the folder emptied first), also of a folder whose pages are not in
// memory, and a scan at a later step, which checks the cache against the disk, reads the eight visible
// rows and makes their icons; and the command line's check of the same folder.
#include "app/tfmain.h"
#include "bench/benchcli.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "tests/pagecache.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::FolderOf;
using bench::ResidentKiB;
using bench::SnackFolder;

// A window over a folder of the benchmark's, listed from the top, then scrolled to the middle: entries
// are read before, in and after the eight rows. The messages of its scans are recorded, none shown.
struct ListedWindow : bench::MainWindow {
    explicit ListedWindow(const SnackFolder &folder) : MainWindow(folder.path()) {
        window->ScanFolder(ScanMode::Restart);
        window->findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))
            ->setValue(window->findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->maximum() / 2);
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

// The process's CPU time (every thread, user and system), in seconds.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A moment, on the wall clock and in the process's CPU time.
struct Mark {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
};

// Ratios of pairs, each a run timed right after its floor: the median and the least, of wall and of CPU
// time, as counters named after what, and the median of each pair's floor in ms.
struct PairRatios {
    std::vector<double> wall, cpu, floorWall, floorCpu;
    // The floor from start to floorDone, the run from floorDone to done; the run's wall seconds.
    double add(const Mark &start, const Mark &floorDone, const Mark &done) {
        const double floorWallSeconds = std::chrono::duration<double>(floorDone.wall - start.wall).count();
        const double wallSeconds = std::chrono::duration<double>(done.wall - floorDone.wall).count();
        wall.push_back(wallSeconds / floorWallSeconds);
        cpu.push_back((done.cpu - floorDone.cpu) / (floorDone.cpu - start.cpu));
        floorWall.push_back(floorWallSeconds * 1e3);
        floorCpu.push_back((floorDone.cpu - start.cpu) * 1e3);
        return wallSeconds;
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    void report(benchmark::State &state, const std::string &what) const {
        if (wall.empty())
            return;
        state.counters[what + "_wall_median"] = Median(wall);
        state.counters[what + "_wall_min"] = *std::min_element(wall.begin(), wall.end());
        state.counters[what + "_cpu_median"] = Median(cpu);
        state.counters[what + "_cpu_min"] = *std::min_element(cpu.begin(), cpu.end());
        state.counters["floor_wall_ms"] = Median(floorWall);
        state.counters["floor_cpu_ms"] = Median(floorCpu);
    }
};

// The floor and a scan from nothing, timed back to back in each iteration: on a shared machine the
// speed of the system calls drifts over seconds and minutes, far more than within one pair, so the ratio
// of each pair is steadier than the ratio of two benchmarks run apart; and the CPU time of each, which
// leaves out the time others had the processor, steadier than its wall time on a loaded machine. The
// counters are the median and the least of those ratios; the time shown is the scan's. Where the
// folder's changes are notified, the scan leaves its files' stamps to the idle event loop: with_stamps
// is the scan and those stamps together, against the same floor.
void BM_ScanOverFloor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    ListedWindow listed(folder);
    TFMain &window = *listed.window;
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    PairRatios scan, withStamps;
    for (auto _ : state) {
        const Mark start;
        ReadAsFloor(folder, buffer);
        const Mark floorDone;
        window.snackFolder().clear();
        window.ScanFolder(ScanMode::Redraw);
        const Mark scanDone;
        window.snackFolder().stampPending(std::numeric_limits<int>::max());
        state.SetIterationTime(scan.add(start, floorDone, scanDone));
        withStamps.add(start, floorDone, Mark());
    }
    if (!listed.listedAsMade(state.range(0)))
        state.SkipWithError("the folder did not list as made");
    withStamps.report(state, "with_stamps");
    scan.report(state, "ratio");
}

// tastrell-cli check over the folder: listed, every file read and checked, one line a file written.
void BM_CheckFolder(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    bench::RunEach(state, {"tastrell-cli", "check", QFile::encodeName(folder.path())});
}

// The check timed right after its floor in each iteration, as BM_ScanOverFloor times the scan.
void BM_CheckOverFloor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    const QList<QByteArray> arguments = {"tastrell-cli", "check", QFile::encodeName(folder.path())};
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    PairRatios check;
    for (auto _ : state) {
        const Mark start;
        ReadAsFloor(folder, buffer);
        const Mark floorDone;
        if (RunCli(arguments, sink, sink) != kExitOk) {
            state.SkipWithError("the command failed");
            break;
        }
        state.SetIterationTime(check.add(start, floorDone, Mark()));
    }
    std::fclose(sink);
    check.report(state, "ratio");
}

// Drops every file's pages from memory (the files were written out when made), as if the folder had not
// been read since the machine started. Whether it took for every file.
bool Evict(const SnackFolder &folder) {
    bool evicted = true;
    for (const QByteArray &path : folder.paths)
        evicted = pagecache::Drop(path) && evicted;
    return evicted;
}

// A folder not read since the machine started: the list's scan from nothing (its first screen and the
// whole count), and the floor, every file opened and read whole by one thread, each of the same folder
// with every file's pages dropped from memory first. The pairs take turns at going first; the counters
// are the median and the least of floor ÷ scan (how many times faster the scan is), and the median of
// each in ms. Wall time: the time of a cold read is the disk's.
void BM_ColdScanOverFloor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    ListedWindow listed(folder);
    TFMain &window = *listed.window;
    window.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setValue(0);
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    std::vector<double> speedups, floors, scans;
    for (auto _ : state) {
        double floorSeconds = 0;
        double scanSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool floorNow = (turn == 0) == (speedups.size() % 2 == 0);
            if (!floorNow)
                window.snackFolder().clear();
            if (!Evict(folder)) {
                state.SkipWithError("the files' pages stay in memory here (a folder in memory?)");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            if (floorNow)
                ReadAsFloor(folder, buffer);
            else
                window.ScanFolder(ScanMode::Redraw);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (floorNow ? floorSeconds : scanSeconds) = seconds;
            if (!floorNow)
                window.snackFolder().stampPending(std::numeric_limits<int>::max());
        }
        state.SetIterationTime(scanSeconds);
        speedups.push_back(floorSeconds / scanSeconds);
        floors.push_back(floorSeconds * 1e3);
        scans.push_back(scanSeconds * 1e3);
    }
    if (!listed.listedAsMade(state.range(0)))
        state.SkipWithError("the folder did not list as made");
    state.counters["speedup_median"] = PairRatios::Median(speedups);
    state.counters["speedup_min"] = *std::min_element(speedups.begin(), speedups.end());
    state.counters["floor_ms"] = PairRatios::Median(floors);
    state.counters["scan_ms"] = PairRatios::Median(scans);
}

BENCHMARK(BM_Floor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderCold)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderRedraw)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckFolder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The benchmarks of pairs: enough pairs for a median at every count, whatever the load.
void Pairs(benchmark::internal::Benchmark *b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ScanOverFloor)->Apply(Pairs);
BENCHMARK(BM_CheckOverFloor)->Apply(Pairs);
BENCHMARK(BM_ColdScanOverFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
