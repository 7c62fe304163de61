#pragma once

#include <QByteArray>

// The run modes given on the command line.
struct RunModes {
    bool noRegistry = false; // -r: settings neither read nor written
    bool debug = false;      // -d: diagnostic message boxes
};

// Scans the command-line tail byte by byte: '-' opens an option group, a blank closes it; inside a
// group 'r' and 'd' set their mode and every other byte is ignored. Modes are only ever set.
RunModes ParseOptions(const QByteArray &tail);
