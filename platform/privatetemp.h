#pragma once

#include <QString>

// The program's private folder for temporary files, made at start-up and removed at exit, so that
// the temporary bitmap files never land in (or overwrite a file of) the user's folders.
namespace platform {
void SetPrivateTempFolder(const QString &folder);
QString PrivateTempFolder();
// Path of a file of the private folder; empty when there is none.
QString PrivateTempPath(const QString &fileName);
} // namespace platform
