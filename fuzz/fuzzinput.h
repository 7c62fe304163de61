#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Puts a fuzz input in the file at path, replacing what was there; a harness that cannot write its own
// scratch file stops at once rather than test nothing.
inline void WriteFuzzInput(const QString &path, const uint8_t *data, size_t size) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        abort();
}
