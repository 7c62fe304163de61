#include "app/tfmain.h"

#include "app/settingskeys.h"
#include "platform/messagebox.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <limits>

namespace {
const QString kDebugCaption = QStringLiteral("デバッグモード");

// A text value, empty when missing. The native format on this platform reads a hand-written text
// holding ", " back as a list; it is joined again rather than lost.
QString TextValue(const QSettings &store, const QString &key) {
    const QVariant value = store.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// A 32-bit integer value; false when it is missing or is no such number.
bool IntValue(const QSettings &store, const QString &key, int &number) {
    const QVariant value = store.value(key);
    if (!value.isValid())
        return false;
    // Through the text, so that a number beyond 32 bits is refused rather than cut.
    bool ok = false;
    const qlonglong wide = value.toString().toLongLong(&ok);
    if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    number = static_cast<int>(wide);
    return true;
}
} // namespace

void TFMain::TransferSettings(bool write) {
    if (m_noRegistry)
        return;
    QSettings store(settings::kOrganization, settings::kApplication);
    if (store.status() != QSettings::NoError || (write && !store.isWritable())) {
        if (m_debug)
            ShowMessage(QStringLiteral("レジストリキーオープンエラー"), kDebugCaption, MsgIcon::Error);
        return;
    }

    if (write) {
        for (int i = 0; i < settings::kFolderCount; ++i)
            store.setValue(settings::FolderKey(i),
                           i < ui->ComboBox1->count() ? ui->ComboBox1->itemText(i) : QString());
        store.setValue(settings::kPictureFolderKey, m_pictureFolder);
        store.setValue(settings::kTopKey, y());
        store.setValue(settings::kLeftKey, x());
        // The values reach the file together or not at all, so a failure keeps all the old ones.
        store.sync();
        if (store.status() != QSettings::NoError && m_debug)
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
        move(left, top);
    } else {
        move(settings::kDefaultLeft, settings::kDefaultTop);
        if (m_debug)
            ShowMessage(QStringLiteral("レジストリ読み込みエラー"), kDebugCaption, MsgIcon::Error);
    }
    const QString folder = folderText();
    m_saveFolder = folder.isEmpty() ? QDir::currentPath() : QFileInfo(folder).absoluteFilePath();
    if (SaveDialog1)
        SaveDialog1->setDirectory(m_saveFolder);
}
