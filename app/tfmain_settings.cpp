#include "app/tfmain.h"

#include "app/settingskeys.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/privatetemp.h"
#include "platform/savefile.h"
#include "platform/settingsformat.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {
const QString kDebugCaption = QStringLiteral("デバッグモード");

// A value's text; nothing when it is missing or is no plain text (a serialized value).
std::optional<QString> StoredText(const QSettings *store, const QString &key) {
    return store ? platform::PlainSettingsText(store->value(key)) : std::nullopt;
}

// A text value, empty when missing or no plain text.
QString TextValue(const QSettings *store, const QString &key) {
    return StoredText(store, key).value_or(QString());
}

// A 32-bit integer value; false when it is missing or is no such number.
bool IntValue(const QSettings *store, const QString &key, int &number) {
    const std::optional<QString> text = StoredText(store, key);
    if (!text)
        return false;
    // Through the text, so that a number beyond 32 bits is refused rather than cut.
    bool ok = false;
    const qlonglong wide = text->toLongLong(&ok);
    if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    number = static_cast<int>(wide);
    return true;
}
// Whether the settings file is missing or a regular file. Anything else (a FIFO, a folder, a device) is
// never opened: a FIFO would block the start until some writer came. The organisation's own file,
// which the settings read as well, tells where the program's file lies without opening it.
QString SettingsFilePath() {
    const QSettings organisation(platform::PlainSettingsFormat(), QSettings::UserScope,
                                 settings::kOrganization, QString());
    return QFileInfo(organisation.fileName()).absolutePath() + QLatin1Char('/') + settings::kOrganization +
           QLatin1Char('/') + settings::kApplication + QStringLiteral(".conf");
}

bool SettingsFileIsOrdinary() {
    struct stat st;
    return ::stat(QFile::encodeName(SettingsFilePath()).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

// The settings file is saved like every file the program writes, through its crash-safe writer (the
// writers' lock, a read-only file refused): QSettings puts the values into a copy of the file in the
// private folder, and the copy's bytes replace the file. False when any of it fails.
bool SaveSettings(const std::function<void(QSettings &)> &fill) {
    constexpr int64_t kLargestSettings = 1 << 20;
    const QString target = SettingsFilePath();
    QByteArray bytes;
    if (!platform::ReadRegularFile(QFile::encodeName(target), kLargestSettings, bytes).ok)
        bytes.clear();
    const QString privateFolder = platform::PrivateTempFolder();
    QTemporaryFile copy((privateFolder.isEmpty() ? QDir::tempPath() : privateFolder) +
                        QStringLiteral("/settings-XXXXXX.conf"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return false;
    copy.close();
    const QString copyPath = copy.fileName();
    bool filled = false;
    {
        // The copy is read in the same plain format: nothing in the file is decoded as a Qt type.
        QSettings values(copyPath, platform::PlainSettingsFormat());
        fill(values);
        values.sync();
        filled = values.status() == QSettings::NoError;
    }
    filled = filled && platform::ReadRegularFile(QFile::encodeName(copyPath), kLargestSettings, bytes).ok;
    return filled && QDir().mkpath(QFileInfo(target).absolutePath()) &&
           platform::SaveWholeFile(QFile::encodeName(target), bytes.constData(), bytes.size()).ok();
}

// The top-left corner that puts a window of the given size on the screen nearest to where it was
// stored: a position saved with another screen layout would show it where nobody can see it.
QPoint OnScreen(QPoint topLeft, QSize size) {
    const QPoint centre = topLeft + QPoint(size.width() / 2, size.height() / 2);
    QScreen *nearest = QGuiApplication::screenAt(centre);
    int best = std::numeric_limits<int>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (nearest)
            break;
        const QRect area = screen->geometry();
        const int dx = std::max({area.left() - centre.x(), 0, centre.x() - area.right()});
        const int dy = std::max({area.top() - centre.y(), 0, centre.y() - area.bottom()});
        if (dx + dy < best) {
            best = dx + dy;
            nearest = screen;
        }
    }
    if (!nearest)
        return topLeft;
    const QRect area = nearest->availableGeometry();
    return {std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()))};
}

// The gallery's layout as stored; what is missing or no such value takes its default.
GalleryLayout ReadGalleryLayout(const QSettings *store) {
    GalleryLayout layout;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (IntValue(store, settings::kGalleryLeftKey, left) && IntValue(store, settings::kGalleryTopKey, top) &&
        IntValue(store, settings::kGalleryWidthKey, width) &&
        IntValue(store, settings::kGalleryHeightKey, height) && width > 0 && height > 0)
        layout.geometry = QRect(left, top, width, height);
    int number = 0;
    layout.pictureSize = IntValue(store, settings::kGalleryPictureSizeKey, number)
                             ? number
                             : settings::kDefaultGalleryPictureSize;
    if (IntValue(store, settings::kGallerySortKey, number) && number >= int(GalleryModel::Sort::FileName) &&
        number <= int(GalleryModel::Sort::Opened))
        layout.sort = static_cast<GalleryModel::Sort>(number);
    layout.descending = IntValue(store, settings::kGalleryDescendingKey, number) && number == 1;
    if (IntValue(store, settings::kGalleryCaptionKey, number) &&
        number == int(GalleryModel::Caption::FileName))
        layout.caption = GalleryModel::Caption::FileName;
    return layout;
}

// A gallery never placed (never opened, nothing stored) leaves its place and size as they are stored.
void WriteGalleryLayout(QSettings &values, const GalleryLayout &layout) {
    if (!layout.geometry.isEmpty()) {
        values.setValue(settings::kGalleryLeftKey, layout.geometry.left());
        values.setValue(settings::kGalleryTopKey, layout.geometry.top());
        values.setValue(settings::kGalleryWidthKey, layout.geometry.width());
        values.setValue(settings::kGalleryHeightKey, layout.geometry.height());
    }
    values.setValue(settings::kGalleryPictureSizeKey, layout.pictureSize);
    values.setValue(settings::kGallerySortKey, int(layout.sort));
    values.setValue(settings::kGalleryDescendingKey, layout.descending ? 1 : 0);
    values.setValue(settings::kGalleryCaptionKey, int(layout.caption));
}
} // namespace

void TFMain::RestoreGallery(TFGallery &gallery) const {
    gallery.Restore(m_galleryLayout);
    const QRect &stored = m_galleryLayout.geometry;
    if (stored.isEmpty())
        return;
    // No larger than the screen it goes to, and on it.
    QSize size = stored.size();
    if (const QScreen *screen = QGuiApplication::screenAt(OnScreen(stored.topLeft(), size)))
        size = size.boundedTo(screen->availableGeometry().size());
    gallery.resize(size);
    gallery.move(OnScreen(stored.topLeft(), gallery.size()));
}

void TFMain::TransferSettings(bool write) {
    if (m_noRegistry)
        return;
    const bool ordinary = SettingsFileIsOrdinary();
    std::unique_ptr<QSettings> opened;
    if (ordinary)
        opened = std::make_unique<QSettings>(platform::PlainSettingsFormat(), QSettings::UserScope,
                                             settings::kOrganization, settings::kApplication);
    // A malformed file still gives the values it holds; only a file that cannot be read gives none.
    const bool usable = opened && opened->status() != QSettings::AccessError;
    if (!usable || (write && !opened->isWritable())) {
        if (m_debug)
            ShowMessage(QStringLiteral("レジストリキーオープンエラー"), kDebugCaption, MsgIcon::Error);
        if (write)
            return;
        // What cannot be read takes its default, as on a first run.
        opened.reset();
    }
    // Without a store every value is missing.
    const QSettings *store = opened.get();

    if (write) {
        // The values reach the file together or not at all, so a failure keeps all the old ones.
        const bool saved = SaveSettings([this](QSettings &values) {
            for (int i = 0; i < settings::kFolderCount; ++i)
                values.setValue(settings::FolderKey(i),
                                i < ui->ComboBox1->count() ? historyFolder(i) : QString());
            values.setValue(settings::kPictureFolderKey, m_pictureFolder);
            values.setValue(settings::kTopKey, y());
            values.setValue(settings::kLeftKey, x());
            WriteGalleryLayout(values, m_gallery ? m_gallery->Kept() : m_galleryLayout);
        });
        if (!saved && m_debug)
            ShowMessage(QStringLiteral("レジストリ書き込みエラー"), kDebugCaption, MsgIcon::Error);
        return;
    }

    // Oldest first: each folder goes to the head, so "Dir0" ends there and the stored order comes back.
    for (int i = settings::kFolderCount - 1; i >= 0; --i)
        AddFolderToHistory(TextValue(store, settings::FolderKey(i)));
    m_pictureFolder = TextValue(store, settings::kPictureFolderKey);
    int top = 0;
    int left = 0;
    if (IntValue(store, settings::kTopKey, top) && IntValue(store, settings::kLeftKey, left)) {
        move(OnScreen(QPoint(left, top), size()));
    } else {
        move(settings::kDefaultLeft, settings::kDefaultTop);
        if (m_debug && opened)
            ShowMessage(QStringLiteral("レジストリ読み込みエラー"), kDebugCaption, MsgIcon::Error);
    }
    m_galleryLayout = ReadGalleryLayout(store);
    if (m_gallery)
        RestoreGallery(*m_gallery);
    const QString folder = folderText();
    // An archive listed as the folder saves beside itself.
    const QByteArray listed = platform::PathBytes(folder);
    bool isFolder = true;
    const bool isFile = platform::PathExists(listed, &isFolder) && !isFolder;
    const QString absolute = platform::AbsolutePathText(listed);
    m_saveFolder = folder.isEmpty() ? QDir::currentPath()
                   : isFile         ? platform::ParentPathText(absolute)
                                    : absolute;
    if (SaveDialog1)
        SaveDialog1->setDirectory(m_saveFolder);
}
