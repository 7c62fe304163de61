#pragma once

#include <QStringList>

#include <cstdio>

// tastrell-cli: the subcommands over the core library, apart from main() so that tests and the
// benchmark run them in-process. Output is UTF-8.

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1; // a file is not sound, or could not be read or written
constexpr int kExitUsage = 2;   // the command line itself is wrong

// Runs one command line (arguments[0] is the program's name) and returns its exit status.
int RunCli(const QStringList &arguments, FILE *out, FILE *err);

// The check subcommand on its own: each path a snack file or a folder searched for *.pac files.
int RunCheck(const QStringList &paths, bool recursive, FILE *out, FILE *err);
