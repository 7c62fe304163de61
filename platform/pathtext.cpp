#include "platform/pathtext.h"

#include "platform/sjis.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace platform {

QString PathText(QByteArrayView bytes) {
    return FromUtf8Carrying(bytes);
}

QByteArray PathBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype end) {
        if (end > plainStart)
            bytes += text.mid(plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The second half of a pair lies in the same range as carried bytes: a pair is one character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (IsCarriedByte(c)) {
            flushPlain(i);
            bytes += char(c.unicode() - kCarriedByteBase);
            plainStart = i + 1;
        }
    }
    flushPlain(text.size());
    return bytes;
}

bool CarriesBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (IsCarriedByte(c))
            return true;
    }
    return false;
}

QString ShownPath(QStringView text) {
    return CarriesBytes(text) ? ShownFileName(PathBytes(text)) : text.toString();
}

QString AbsolutePathText(const QByteArray &path) {
    QByteArray absolute = path;
    if (!path.startsWith('/')) {
        // The current folder's own bytes: Qt's current path would lose a name that is no UTF-8.
        std::vector<char> buffer(PATH_MAX + 1);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE)
                return QDir::cleanPath(PathText(path));
            buffer.resize(buffer.size() * 2);
        }
        absolute = QByteArray(buffer.data()) + '/' + path;
    }
    // Carried bytes are never "/" or ".", so cleaning the text cleans the path.
    return QDir::cleanPath(PathText(absolute));
}

QString ParentPathText(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString PathNameText(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace platform
