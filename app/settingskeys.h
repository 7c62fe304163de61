#pragma once

#include <QString>

// The per-user settings: where they live, the names of their values and what a missing value gives.
namespace settings {

// QSettings(platform::PlainSettingsFormat(), QSettings::UserScope, kOrganization, kApplication):
// Quillby/Tastrell２．０.conf in the user's configuration folder, laid out as Qt's native format lays it
// out here, its values read as plain texts and numbers only. The application part is the main window's
// caption.
inline const QString kOrganization = QStringLiteral("Quillby");
inline const QString kApplication = QStringLiteral("Tastrell２．０");

// One folder of the folder history each, "Dir0" the most recent; an empty text past the last item.
constexpr int kFolderCount = 8;
inline QString FolderKey(int index) {
    return QStringLiteral("Dir%1").arg(index);
}
// The folder last used by the picture editor's file dialogs; missing: empty.
inline const QString kPictureFolderKey = QStringLiteral("Bmp");
// The main window's top and left edges in screen pixels; when either is missing or no 32-bit integer,
// both take their defaults.
inline const QString kTopKey = QStringLiteral("Top");
inline const QString kLeftKey = QStringLiteral("Left");
constexpr int kDefaultTop = 100;
constexpr int kDefaultLeft = 100;

} // namespace settings
