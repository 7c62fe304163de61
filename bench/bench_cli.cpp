// tastrell-cli over a collection, in-process: info --json of every file against check -r of their
// folder, extract of every file's picture to a new folder, each file on disk when the run ends, and set
// on every file of a folder beside the plain durable save of each. Output goes to /dev/null.
#include "bench/benchcli.h"
#include "bench/benchsupport.h"
#include "cli/clicommands.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using bench::FolderOf;
using bench::RunEach;
using bench::SnackFolder;

QList<QByteArray> Command(std::initializer_list<QByteArray> words, const SnackFolder &folder) {
    QList<QByteArray> arguments = words;
    for (const QByteArray &path : folder.paths)
        arguments.append(path);
    return arguments;
}

void BM_CheckRecursive(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    RunEach(state, {"tastrell-cli", "check", "-r", QFile::encodeName(folder.path())});
}

void BM_InfoJson(benchmark::State &state) {
    RunEach(state, Command({"tastrell-cli", "info", "--json"}, FolderOf(static_cast<int>(state.range(0)))));
}

void BM_Info(benchmark::State &state) {
    RunEach(state, Command({"tastrell-cli", "info"}, FolderOf(static_cast<int>(state.range(0)))));
}

// Every iteration writes into a new, empty folder beside the snack files (the same file system); making
// and removing it is not timed.
void BM_Extract(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    const bool bmp = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<QTemporaryDir>(folder.path() + QStringLiteral("-out-XXXXXX"));
        QList<QByteArray> arguments = Command({"tastrell-cli", "extract"}, folder);
        arguments.append({"--out", QFile::encodeName(out->path())});
        if (bmp)
            arguments.append("--bmp");
        state.ResumeTiming();
        const int status = RunCli(arguments, sink, sink);
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
        if (status != kExitOk) {
            state.SkipWithError("extract failed");
            break;
        }
    }
    std::fclose(sink);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

// The floor of a save that survives a crash, each file from begin to end in a plain loop: a new file
// beside it written and flushed, renamed over it, and the folder flushed. False when a call fails.
bool SaveAsFloor(const SnackFolder &folder, const std::vector<QByteArray> &contents, size_t begin,
                 size_t end) {
    const QByteArray dir = QFile::encodeName(folder.dir.path());
    const QByteArray temp = dir + "/.floor-temp";
    for (size_t i = begin; i < end; ++i) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray &bytes = contents[i];
        const bool written =
            ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || ::rename(temp.constData(), folder.paths[i].constData()) != 0)
            return false;
        const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0 || ::fsync(dirFd) != 0)
            return false;
        ::close(dirFd);
    }
    return true;
}

double CpuMs() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return bench::Ms(usage.ru_utime) + bench::Ms(usage.ru_stime);
}

// set --calories on every file of a folder of range(0) files, beside the floor over the same files. The
// two take turns every range(1) files (set on those files in one command, then the floor on them, or
// the other way round, in turn): on a shared machine the speed of flushes drifts over seconds, far more
// than between two neighbouring turns, so the ratio of the summed times is steadier than that of two
// runs apart. An iteration is one pass over every file. The counters are the median and the extremes of
// the ratio of set to the floor in wall time, the median in CPU time, and the medians of the floor and
// of set in ms; the time shown is set's mean. The records of the saves go to a state folder of the
// benchmark's own.
void BM_SetOverFloor(benchmark::State &state) {
    const SnackFolder &folder = FolderOf(static_cast<int>(state.range(0)));
    const size_t turn = static_cast<size_t>(state.range(1));
    QTemporaryDir stateHome(folder.dir.path() + QStringLiteral("-state-XXXXXX"));
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    FILE *sink = std::fopen("/dev/null", "w");
    std::vector<QByteArray> contents;
    for (const QByteArray &path : folder.paths) {
        QFile file(QFile::decodeName(path));
        contents.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, cpuRatios, floors, sets;
    int calories = 0;
    size_t turns = 0;
    for (auto _ : state) {
        std::chrono::duration<double> floorTime{}, setTime{};
        double floorCpu = 0, setCpu = 0;
        bool ok = sink != nullptr;
        ++calories;
        for (size_t begin = 0; ok && begin < folder.paths.size(); begin += turn) {
            const size_t end = std::min(begin + turn, folder.paths.size());
            QList<QByteArray> arguments{"tastrell-cli", "set", "--calories", QByteArray::number(calories)};
            for (size_t i = begin; i < end; ++i)
                arguments.append(folder.paths[i]);
            const bool floorFirst = turns++ % 2 == 0;
            for (int half = 0; half < 2; ++half) {
                const Clock::time_point start = Clock::now();
                const double cpuStart = CpuMs();
                if ((half == 0) == floorFirst) {
                    ok = ok && SaveAsFloor(folder, contents, begin, end);
                    floorTime += Clock::now() - start;
                    floorCpu += CpuMs() - cpuStart;
                } else {
                    ok = ok && RunCli(arguments, sink, sink) == kExitOk;
                    setTime += Clock::now() - start;
                    setCpu += CpuMs() - cpuStart;
                }
            }
        }
        if (!ok) {
            state.SkipWithError("a save failed");
            break;
        }
        state.SetIterationTime(setTime.count());
        ratios.push_back(setTime / floorTime);
        cpuRatios.push_back(setCpu / std::max(floorCpu, 1.0));
        floors.push_back(floorTime.count() * 1e3);
        sets.push_back(setTime.count() * 1e3);
    }
    if (sink)
        std::fclose(sink);
    if (savedState.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", savedState);
    for (std::vector<double> *values : {&ratios, &cpuRatios, &floors, &sets})
        std::sort(values->begin(), values->end());
    if (!ratios.empty()) {
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["ratio_max"] = ratios.back();
        state.counters["cpu_ratio_median"] = cpuRatios[cpuRatios.size() / 2];
        state.counters["floor_ms_median"] = floors[floors.size() / 2];
        state.counters["set_ms_median"] = sets[sets.size() / 2];
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CheckRecursive)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Info)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SetOverFloor)
    ->Args({1000, 100})
    ->Args({10000, 500})
    ->Args({10000, 10000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QCoreApplication)
