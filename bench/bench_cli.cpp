// tastrell-cli over a collection, in-process: info --json of every file against check -r of their
// folder, and extract of every file's picture to a new folder, each file on disk when the run ends.
// Output goes to /dev/null.
#include "bench/benchcli.h"
#include "bench/benchsupport.h"
#include "cli/clicommands.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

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

BENCHMARK(BM_CheckRecursive)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Info)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

TASTRELL_BENCHMARK_MAIN(QCoreApplication)
