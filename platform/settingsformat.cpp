#include "platform/settingsformat.h"

#include <QIODevice>
#include <QStringList>

namespace platform {
namespace {

const QString kGeneral = QStringLiteral("General");

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// The logical lines of an INI text, each without its comment: a line ends at a line break outside
// quotes; a backslash keeps the next character (a line break too) in the line; ';' starts a comment,
// the whole line when it comes first, else the rest of the line outside quotes.
QList<QByteArray> LogicalLines(const QByteArray &data) {
    QList<QByteArray> lines;
    QByteArray line;
    bool inQuotes = false;
    bool comment = false;
    const auto endLine = [&] {
        if (!line.trimmed().isEmpty())
            lines.append(line);
        line.clear();
        inQuotes = false;
        comment = false;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (comment) {
            if (c == '\n' || c == '\r')
                endLine();
            continue;
        }
        if (c == '\\' && i + 1 < data.size()) {
            line += c;
            line += data.at(++i);
            continue;
        }
        if ((c == '\n' || c == '\r') && !inQuotes) {
            endLine();
            continue;
        }
        if (c == ';' && !inQuotes) {
            comment = true;
            continue;
        }
        if (c == '"')
            inQuotes = !inQuotes;
        line += c;
    }
    endLine();
    return lines;
}

bool IsHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The items of a value's text: quotes and escapes resolved, unquoted blanks around each item dropped,
// items split at unquoted commas.
QStringList UnescapedItems(const QString &raw) {
    QStringList items;
    QString item;
    // How much of item is kept even if it ends in blanks: what was quoted or escaped.
    qsizetype kept = 0;
    bool inQuotes = false;
    const auto endItem = [&] {
        qsizetype end = item.size();
        while (end > kept && item.at(end - 1).isSpace())
            --end;
        items.append(item.left(end));
        item.clear();
        kept = 0;
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar e = raw.at(++i);
            switch (e.unicode()) {
            case 'a':
                item += QChar(0x07);
                break;
            case 'b':
                item += QChar(0x08);
                break;
            case 'f':
                item += QChar(0x0C);
                break;
            case 'n':
                item += QChar(0x0A);
                break;
            case 'r':
                item += QChar(0x0D);
                break;
            case 't':
                item += QChar(0x09);
                break;
            case 'v':
                item += QChar(0x0B);
                break;
            case '\n':
            case '\r':
                // A line continued on the next one.
                if (i + 1 < raw.size() && (raw.at(i + 1) == u'\n' || raw.at(i + 1) == u'\r') &&
                    raw.at(i + 1) != e)
                    ++i;
                break;
            case 'x': {
                char16_t unit = 0;
                while (i + 1 < raw.size() && IsHex(raw.at(i + 1)))
                    unit = char16_t(unit * 16 + QStringView(raw).mid(++i, 1).toUInt(nullptr, 16));
                item += QChar(unit);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    char16_t unit = char16_t(e.unicode() - u'0');
                    while (i + 1 < raw.size() && raw.at(i + 1) >= u'0' && raw.at(i + 1) <= u'7')
                        unit = char16_t(unit * 8 + (raw.at(++i).unicode() - u'0'));
                    item += QChar(unit);
                } else {
                    item += e;
                }
            }
            kept = item.size();
            continue;
        }
        if (c == u'"') {
            inQuotes = !inQuotes;
            kept = item.size();
            continue;
        }
        if (!inQuotes && c == u',') {
            endItem();
            continue;
        }
        if (!inQuotes && c.isSpace() && item.size() == kept && kept == 0)
            continue;
        item += c;
        if (inQuotes)
            kept = item.size();
    }
    endItem();
    return items;
}

bool ReadPlain(QIODevice &device, QSettings::SettingsMap &map) {
    const QByteArray data = device.readAll();
    QString section;
    for (const QByteArray &line : LogicalLines(data)) {
        qsizetype start = 0;
        while (start < line.size() && IsBlank(line.at(start)))
            ++start;
        if (line.at(start) == '[') {
            const qsizetype close = line.indexOf(']', start);
            section = QString::fromUtf8(line.mid(start + 1, close < 0 ? -1 : close - start - 1)).trimmed();
            if (section.compare(kGeneral, Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = QString::fromUtf8(line.mid(start, equals - start)).trimmed();
        if (key.isEmpty())
            continue;
        // The value stays the bytes of its line; PlainSettingsText reads them when asked.
        map.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                   line.mid(equals + 1).trimmed());
    }
    return true;
}

QByteArray ValueLine(const QVariant &value) {
    // What was read and never set again is written back as it stood.
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return EscapedSettingsText(value.toString());
}

bool WritePlain(QIODevice &device, const QSettings::SettingsMap &map) {
    // Keys of the top level first, under [General], then each other section.
    QMap<QString, QList<QPair<QString, QByteArray>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].append({it.key().mid(slash + 1), ValueLine(it.value())});
    }
    QByteArray text;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + (it.key().isEmpty() ? kGeneral : it.key()).toUtf8() + "]\n";
        for (const auto &[key, value] : it.value())
            text += key.toUtf8() + '=' + value + '\n';
    }
    return device.write(text) == text.size();
}

} // namespace

QSettings::Format PlainSettingsFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadPlain, WritePlain);
    return format;
}

void SetPlainSettingsFolder(const QString &folder) {
    QSettings::setPath(PlainSettingsFormat(), QSettings::UserScope, folder);
}

std::optional<QString> PlainSettingsText(const QVariant &stored) {
    if (!stored.isValid())
        return std::nullopt;
    // Only what was read from the file is raw; a value set in this process (and kept by QSettings'
    // cache of the file) is the plain value already.
    if (stored.typeId() != QMetaType::QByteArray)
        return stored.toString();
    QStringList items = UnescapedItems(QString::fromUtf8(stored.toByteArray()));
    for (QString &item : items) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (!item.startsWith(QStringLiteral("@@")))
            return std::nullopt;
        item.remove(0, 1);
    }
    return items.join(QStringLiteral(", "));
}

QByteArray EscapedSettingsText(const QString &text) {
    QByteArray out;
    bool quote = false;
    // After a numeric escape a hex digit would be read as part of it, so it is escaped too.
    bool escapeHexDigit = false;
    if (text.startsWith(QLatin1Char('@')))
        out += '@';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u';' || c == u',' || c == u'=')
            quote = true;
        if (escapeHexDigit && IsHex(QChar(c))) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case 0x07:
            out += "\\a";
            break;
        case 0x08:
            out += "\\b";
            break;
        case 0x0C:
            out += "\\f";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0D:
            out += "\\r";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0B:
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeHexDigit = true;
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // Half a pair has no UTF-8: a path's byte that is no UTF-8 is carried as one, and the
                // escape keeps it.
                out += "\\x" + QByteArray::number(c, 16);
                escapeHexDigit = true;
            } else {
                out += QString(QChar(c)).toUtf8();
            }
        }
    }
    if (quote || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')))
        out = '"' + out + '"';
    return out;
}

} // namespace platform
