#pragma once

#include <QString>
#include <QStringList>

// The folder history behind the folder field: the folders used most recently, the most recent first.
namespace history {

constexpr int kHistorySize = 8;

// The history after folder is used: folder moves to the head (or enters there when new), the items
// before it move down by one and items past the eighth are dropped. Texts are compared exactly, byte
// for byte: another letter case or a trailing "/" is another folder, and an empty text is a folder
// like any other.
QStringList AddFolder(const QStringList &items, const QString &folder);

} // namespace history
