#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The run modes given on the command line.
struct RunModes {
    bool noRegistry = false; // -r: settings neither read nor written
    bool debug = false;      // -d: diagnostic message boxes
};

// Scans the command-line tail byte by byte: '-' opens an option group, a blank closes it; inside a
// group 'r' and 'd' set their mode and every other byte is ignored. Modes are only ever set.
RunModes ParseOptions(const QByteArray &tail);

// What the command line asks for at start-up: the run modes and the file or folder to open.
struct StartRequest {
    RunModes modes;
    QByteArray path; // the first argument that is no option word, as the system's bytes; empty when none
};

// given: the program's arguments as typed, without the program's name; left: the same after Qt took out
// its own (-platform, -style, ...). The first word of left that does not start with '-' is the path to
// open. The option scan runs over the given arguments joined with blanks, less every argument that names
// an existing file or folder: a file named "my-red-snack.pac" turns no mode on.
StartRequest ParseCommandLine(const QList<QByteArray> &given, const QList<QByteArray> &left);

// What a command line asks to be told instead of starting the editor: "--help" or "-h" the help,
// "--version" the version. Only a whole argument counts; the help wins over the version.
enum class StartInfo { None, Help, Version };
StartInfo AskedForInfo(const QList<QByteArray> &given);

// The help, in Japanese and then English, as "tastrell --help" prints it.
QString StartHelpText();
