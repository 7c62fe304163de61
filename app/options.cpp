#include "app/options.h"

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
