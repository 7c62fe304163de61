#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The command line of tastrell-cli taken as the system's bytes: paths stay bytes, so that any name the
// system holds can be named, and only option values that are texts are decoded.

namespace cli {

struct OptionSpec {
    const char *name;       // long name without "--"
    char shortName;         // a letter for "-x", or 0
    bool takesValue;        // "--name VALUE" or "--name=VALUE"
    bool joinsTime = false; // a following word that is a time ("9:05:00") belongs to the value
};

struct Arguments {
    QHash<QByteArray, QByteArray> values; // options given, by long name (flags with an empty value)
    QList<QByteArray> operands;           // files and folders, in order; "-" is one too
    bool has(const char *name) const { return values.contains(QByteArray(name)); }
    QByteArray value(const char *name) const { return values.value(QByteArray(name)); }
};

// Parses the words after the command. Options and operands may be mixed; "--" ends the options; "-" is
// an operand. A long option may be written with one dash ("-json"), as it always could. Returns the
// Japanese message of the first mistake, or an empty text.
QString ParseArguments(const QList<QByteArray> &words, const std::vector<OptionSpec> &specs, Arguments &out);

} // namespace cli
