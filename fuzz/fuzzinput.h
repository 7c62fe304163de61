#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Puts a fuzz input in a new file at path, replacing what was there (emptying a file that holds data
// makes some file systems flush it to disk); a harness that cannot write its own scratch file stops at
// once rather than test nothing.
inline void WriteFuzzInput(const QString &path, const uint8_t *data, size_t size) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        abort();
}

// Makes the harness's application object (QCoreApplication, or a widget application on the offscreen
// platform), once for the whole run, with the harness's name as its only argument.
template <class Application> void StartFuzzApplication(const char *name) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static QByteArray program(name);
    static char *argv[] = {program.data(), nullptr};
    new Application(argc, argv);
}
