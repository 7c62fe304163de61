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

// The gallery's window: its left and top edges (as "Left" and "Top" are the main window's) and its
// width and height, in screen pixels. When any of the four is missing, no 32-bit integer or a size below
// one pixel, the gallery opens at its first size where the system puts it.
inline const QString kGalleryLeftKey = QStringLiteral("GalleryLeft");
inline const QString kGalleryTopKey = QStringLiteral("GalleryTop");
inline const QString kGalleryWidthKey = QStringLiteral("GalleryWidth");
inline const QString kGalleryHeightKey = QStringLiteral("GalleryHeight");
// The gallery's picture size in pixels, 16 to 128 in steps of 16; otherwise the default.
inline const QString kGalleryPictureSizeKey = QStringLiteral("GalleryPictureSize");
constexpr int kDefaultGalleryPictureSize = 64;
// The gallery's order: 0 file name, 1 name, 2 kind, 3 calories, 4 opened date; otherwise 0.
inline const QString kGallerySortKey = QStringLiteral("GallerySort");
// 1 when the gallery's order is reversed ("逆順"), 0 when not; otherwise 0.
inline const QString kGalleryDescendingKey = QStringLiteral("GalleryDescending");
// What "絵の下" shows: 0 the snack's name, 1 its file name; otherwise 0.
inline const QString kGalleryCaptionKey = QStringLiteral("GalleryCaption");

} // namespace settings
