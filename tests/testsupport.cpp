/*
 * Builds snack file bytes, moves them to and from disk, and runs the windows over temporary
 * folders. Program points the temporary, settings and data folders at its own before it makes a
 * window, so the order in its constructor matters.
 */
#include "tests/testsupport.h"

#include "app/tfmain.h"
#include "browse/tfdir.h"
#include "pictures/tfpicture.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "platform/settingsformat.h"
#include "platform/sjis.h"
#include "properties/tfoyatsuname.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <ftw.h>

namespace fixture {
QByteArray NewDocument() {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}

// The pictures are appended as given, without padding or a size check, so the length is
// kHeaderSize plus theirs.
QByteArray WithPictures(const QByteArray &picture1, const QByteArray &picture2) {
    return NewDocument().left(kHeaderSize) + picture1 + picture2;
}

QByteArray Named(const QString &name) {
    QByteArray bytes = NewDocument();
    StoreBytes(HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())).name, ToCp932(name));
    return bytes;
}

// A failed check returns from this function only; the caller runs on, with the test already marked
// failed.
void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool WriteNativeFile(const QByteArray &path, const QByteArray &bytes) {
    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    // Closed even after a short write, and its result counts: buffered bytes may fail only when
    // flushed here.
    return std::fclose(file) == 0 && written;
}

// A file that cannot be opened reads like an empty one.
QByteArray ReadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace fixture

TestFolder::~TestFolder() {
    if (!isValid())
        return;
    // FTW_DEPTH hands over a folder after its contents, as remove() takes only empty folders;
    // FTW_PHYS removes a link itself and leaves its target alone.
    const auto remove = [](const char *path, const struct stat *, int, struct FTW *) {
        return ::remove(path);
    };
    ::nftw(QFile::encodeName(path()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
}

Program::Program() : m_messages(std::make_unique<MessageRecorder>()) {
    platform::SetPrivateTempFolder(m_private.path());
    // Settings go to a folder of the test's own, never the user's.
    platform::SetPlainSettingsFolder(m_private.filePath(QStringLiteral("config")));
    // So does the desktop's list of recently used files.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    // The main window comes first because the other three are given its pointer.
    m_main = std::make_unique<TFMain>();
    m_dir = std::make_unique<TFDir>(m_main.get());
    m_picture = std::make_unique<TFPicture>(m_main.get());
    m_name = std::make_unique<TFOyatsuName>(m_main.get());
    m_main->SetWindows(m_dir.get(), m_picture.get(), m_name.get());
}

Program::~Program() {
    // The main window goes last, and m_private outlives them all.
    m_name.reset();
    m_picture.reset();
    m_dir.reset();
    m_main.reset();
    platform::SetPrivateTempFolder(QString());
}

bool Drop(QWidget *widget, const QUrl &url) {
    QMimeData data;
    data.setUrls({url});
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // A refused enter ends the drag, so the widget sees no drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    QCoreApplication::sendPostedEvents();
    return drop.isAccepted();
}

// A "#" in the path stays part of the file name instead of starting a URL fragment.
bool Drop(QWidget *widget, const QString &path) {
    return Drop(widget, QUrl::fromLocalFile(path));
}
