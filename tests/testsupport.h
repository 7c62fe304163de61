#pragma once

#include "snackfile/snackheader.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TFMain;
class TFDir;
class TFPicture;
class TFOyatsuName;
class MessageRecorder;
class QUrl;
class QWidget;

// How long a test waits for something that comes by itself (a listed folder, a closed dialog): long
// enough for a machine under load and a sanitizer build; a wait ends as soon as its condition holds.
constexpr int kPatienceMs = 60000;

// Snack file bytes for tests, built from the new-document template.
namespace fixture {
// The new document: template header, template picture twice (3572 bytes).
QByteArray NewDocument();
// A document with the template header and the given two pictures.
QByteArray WithPictures(const QByteArray &picture1, const QByteArray &picture2);
// A snack with the given name (UTF-8, stored as Shift-JIS) and the template pictures.
QByteArray Named(const QString &name);
void WriteFile(const QString &path, const QByteArray &bytes);
// The same for a path given as the system's bytes, which may name a file no QString can (a Shift-JIS
// name copied raw from Windows media); false on failure.
bool WriteNativeFile(const QByteArray &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
} // namespace fixture

// A drag of the given URL, or local path, onto widget: enter, then, when the widget takes it, the drop
// and the work the drop leaves for after the drag. Whether the widget took the drag.
bool Drop(QWidget *widget, const QUrl &url);
bool Drop(QWidget *widget, const QString &path);

// A test's temporary folder, removed whole at the end: also the names that are not UTF-8 (Shift-JIS
// copied from Windows media), which QTemporaryDir's own removal goes past.
class TestFolder : public QTemporaryDir {
public:
    ~TestFolder();
};

// The four long-lived windows as the program makes them, over a folder of the test's own, with the
// private temporary folder and settings pointed into it and every message box recorded.
class Program {
public:
    Program();
    ~Program();
    QString folder() const { return m_folder.path(); }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    // The data folder the program is given (XDG_DATA_HOME), for the recently used list.
    QString dataHome() const { return m_private.filePath(QStringLiteral("data")); }
    TFMain &main() { return *m_main; }
    TFDir &dir() { return *m_dir; }
    TFPicture &picture() { return *m_picture; }
    TFOyatsuName &name() { return *m_name; }
    MessageRecorder &messages() { return *m_messages; }

private:
    TestFolder m_folder;
    TestFolder m_private;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TFMain> m_main;
    std::unique_ptr<TFDir> m_dir;
    std::unique_ptr<TFPicture> m_picture;
    std::unique_ptr<TFOyatsuName> m_name;
};
