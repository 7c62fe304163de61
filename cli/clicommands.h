#pragma once

#include <QByteArray>
#include <QList>

#include <cstdio>

// tastrell-cli: the subcommands over the core library, apart from main() so that tests and the
// benchmarks run them in-process. Arguments are the system's bytes; output is UTF-8.

// Exit statuses, the same for every subcommand.
constexpr int kExitOk = 0; // everything done; every file looked at is sound
constexpr int kExitProblem =
    1;                        // a file is not sound, or a file, folder or output could not be read or written
constexpr int kExitUsage = 2; // the command line is wrong or a value is refused: nothing was done

// Runs one command line (arguments[0] is the program's name) and returns its exit status. "-" reads the
// in stream or writes the out stream.
int RunCli(const QList<QByteArray> &arguments, FILE *out, FILE *err, FILE *in = stdin);
