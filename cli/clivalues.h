#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct SnackHeader;

// The values of "tastrell-cli set": each option's text checked and turned into a change of the header
// through the property panel's conversions, stricter than the panel where it would store something else
// than what was typed.

namespace cli {

using Store = std::function<void(SnackHeader &)>;
struct Change {
    Store store;   // set when the value is taken
    QString error; // why not, in Japanese, when it is refused
};

struct SetOption {
    const char *name;      // long option name
    const char *valueName; // for the help
};
// Every header option of set, in the order the help lists them (--picture is not among them).
const std::vector<SetOption> &SetOptions();

// The change an option's value makes; the value is the command line's bytes, read as UTF-8.
Change SetValueChange(const QByteArray &option, const QByteArray &value);

} // namespace cli
