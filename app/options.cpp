#include "app/options.h"

#include "platform/fileio.h"

#include <QFile>

RunModes ParseOptions(const QByteArray &tail) {
    RunModes modes;
    bool inGroup = false;
    for (const char c : tail) {
        if (!inGroup) {
            inGroup = c == '-';
            continue;
        }
        if (c == 'r')
            modes.noRegistry = true;
        else if (c == 'd')
            modes.debug = true;
        else if (c == ' ')
            inGroup = false;
    }
    return modes;
}

namespace {
bool IsOptionWord(const QByteArray &argument) {
    return argument.startsWith('-');
}

bool NamesExistingPath(const QByteArray &argument) {
    return !argument.isEmpty() && !IsOptionWord(argument) && platform::PathExists(argument);
}
} // namespace

StartRequest ParseCommandLine(const QList<QByteArray> &given, const QList<QByteArray> &left) {
    StartRequest request;
    for (const QByteArray &argument : left) {
        if (!argument.isEmpty() && !IsOptionWord(argument)) {
            request.path = argument;
            break;
        }
    }
    QByteArray tail;
    bool first = true;
    for (const QByteArray &argument : given) {
        if (NamesExistingPath(argument))
            continue;
        if (!first)
            tail += ' ';
        tail += argument;
        first = false;
    }
    request.modes = ParseOptions(tail);
    return request;
}
