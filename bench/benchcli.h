#pragma once

// What the benchmarks of tastrell-cli's commands share: a command line run in-process, as the program
// runs it, its output thrown away.
#include "cli/clicommands.h"

#include <QByteArray>
#include <QList>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace bench {

// Runs the command line once per iteration, its output to /dev/null; a run that does not succeed stops
// the benchmark. The counter files/s takes the benchmark's first argument as the files of one run.
inline void RunEach(benchmark::State &state, const QList<QByteArray> &arguments) {
    FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    for (auto _ : state) {
        if (RunCli(arguments, sink, sink) != kExitOk) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    std::fclose(sink);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}

} // namespace bench
