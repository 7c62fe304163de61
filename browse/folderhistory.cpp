/*
 * Builds the new history in a copy, leaving the caller's list as it was.
 */
#include "browse/folderhistory.h"

namespace history {

QStringList AddFolder(const QStringList &items, const QString &folder) {
    QStringList result = items;
    const qsizetype found = result.indexOf(folder);
    if (found >= 0)
        result.removeAt(found);
    result.prepend(folder);
    // A new folder makes eight items nine: the oldest goes.
    while (result.size() > kHistorySize)
        result.removeLast();
    return result;
}

} // namespace history
