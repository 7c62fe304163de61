/*
 * Turns texts, paths, bytes and JSON into UTF-8 output and keeps the first error of each stream.
 * Text takes one of two roads, TerminalText for terminal lines or AppendJsonString for JSON, and
 * both ask IsInvisibleControl which characters must be spelled out. JsonWriter appends to a byte
 * array its caller owns and works out commas and indentation from its depth and two flags. Its
 * calls must therefore nest properly, and each key must be followed by exactly one value.
 */
#include "cli/clioutput.h"

#include "platform/sjis.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <libintl.h>

namespace cli {

void Sink::write(QByteArrayView bytes) {
    // After a failure nothing more is tried: a reader that went away stays away, and the batch goes on
    // without a failed system call for every line.
    if (bytes.isEmpty() || m_err != 0)
        return;
    // Cleared because fwrite need not set errno when it falls short. EIO then stands in, since
    // m_err must not stay 0 after a failure.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, static_cast<size_t>(bytes.size()), m_stream) !=
        static_cast<size_t>(bytes.size()))
        m_err = errno != 0 ? errno : EIO;
}

// The flush is tried even after a failed write, but m_err keeps the earlier error.
bool Sink::finish() {
    errno = 0;
    if (std::fflush(m_stream) != 0 && m_err == 0)
        m_err = errno != 0 ? errno : EIO;
    // Catches an error mark on the stream that neither a write here nor the flush reported.
    if (std::ferror(m_stream) && m_err == 0)
        m_err = EIO;
    return m_err == 0;
}

namespace {
const char kHexDigits[] = "0123456789abcdef";

// Characters that reorder or hide the text around them, or end a line for some terminals and editors.
bool IsInvisibleControl(char16_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendHexByte(QString &out, const char *prefix, unsigned byte) {
    out += QLatin1String(prefix);
    out += QLatin1Char(kHexDigits[(byte >> 4) & 0xF]);
    out += QLatin1Char(kHexDigits[byte & 0xF]);
}

void AppendU16(QString &out, char16_t c) {
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(kHexDigits[(c >> shift) & 0xF]);
}
} // namespace

QString TerminalText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Tested ahead of the other cases, so that the original byte is shown and not the code
        // unit that carries it.
        if (IsCarriedByte(text.at(i))) {
            AppendHexByte(out, "\\x", c - kCarriedByteBase);
        } else if (c == u'\\') {
            // Doubled so that a name holding a real backslash and "n" cannot be taken for one
            // holding a line feed.
            out += QLatin1String("\\\\");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == 0x1B) {
            // Ahead of the general control range, which would print it as \x1b.
            out += QLatin1String("\\e");
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexByte(out, "\\x", c);
        } else if (IsInvisibleControl(c)) {
            AppendU16(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            // Takes the low half together with the high one. Otherwise the next round would meet
            // it alone and escape it.
            out += text.at(++i);
        } else if (QChar::isSurrogate(c)) {
            AppendU16(out, c);
        } else {
            out += text.at(i);
        }
    }
    return out;
}

QString TerminalPath(QByteArrayView path) {
    return TerminalText(FromUtf8Carrying(path));
}

namespace {
// The code point of the UTF-8 sequence at p (at most left bytes), and its length; 0 when the bytes are
// no shortest form of a scalar value.
int DecodeUtf8(const unsigned char *p, qsizetype left, char32_t &c) {
    const unsigned char b = p[0];
    int length = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences start at 0xC2. C3 A9
    // gives 3, then 3 * 64 + 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length bytes from p.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms that the first byte lets through: E0 80 AF comes to 0x2F, below the
    // least value of 0x800. c has been changed by then, so it counts only when the result is not
    // 0.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// Whether a character of a decoded path is written as itself by TerminalText, and comes out of the
// decoding of a path unchanged (a byte order mark and the noncharacters are left to the whole road).
bool PlainPathCharacter(char32_t c) {
    // Must refuse every character that TerminalText escapes. One missing here would reach the
    // terminal raw through AppendTerminalPath.
    if (c < 0x80)
        return c >= 0x20 && c != 0x7F && c != u'\\';
    if (c <= 0xFFFF && IsInvisibleControl(char16_t(c)))
        return false;
    // The mask ignores the lowest bit and so matches the last two code points of each plane, such
    // as U+FFFE and U+1FFFF.
    return c != 0xFEFF && !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE;
}
} // namespace

void AppendTerminalPath(QByteArray &out, QByteArrayView path) {
    const auto *p = reinterpret_cast<const unsigned char *>(path.data());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = p[i];
        int length = 1;
        // ASCII skips the decoder and keeps length 1. The first character that is not plain sends
        // the whole path through TerminalPath. Nothing has been appended by then, so no part of it
        // appears twice.
        if ((c >= 0x80 && (length = DecodeUtf8(p + i, size - i, c)) == 0) || !PlainPathCharacter(c)) {
            out += TerminalPath(path).toUtf8();
            return;
        }
        i += length;
    }
    out += path;
}

QString SystemMessage(int err) {
    // The system's messages in UTF-8 whatever the locale's own encoding, since everything is written so.
    static const bool utf8 = bind_textdomain_codeset("libc", "UTF-8") != nullptr;
    Q_UNUSED(utf8);
    char buffer[256];
    // The GNU form returns the message, which need not be in buffer, so the returned pointer is
    // the one to use.
    const char *text = strerror_r(err, buffer, sizeof buffer);
    return QString::fromUtf8(text);
}

QByteArray ErrnoName(int err) {
    if (const char *name = strerrorname_np(err))
        return QByteArray(name);
    return QByteArray("errno ") + QByteArray::number(err);
}

QByteArray Hex(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        out += kHexDigits[(static_cast<unsigned char>(b) >> 4) & 0xF];
        out += kHexDigits[static_cast<unsigned char>(b) & 0xF];
    }
    return out;
}

void AppendJsonString(QByteArray &out, const QString &text) {
    out += '"';
    // Runs of plain characters go through one conversion.
    qsizetype plainFrom = 0;
    // plainFrom is the first unit not yet in out. For a"b the quote flushes "a", moves plainFrom
    // to 2 and appends its escape, and the last flush adds "b".
    const auto flush = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out += QStringView(text).sliced(plainFrom, upTo - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char *escape = nullptr;
        switch (c) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            break;
        }
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // A whole pair stays in the plain run, and stepping over its low half keeps it from being
        // taken for a lone surrogate.
        if (pair) {
            ++i;
            continue;
        }
        const bool unicodeEscape = c < 0x20 || c == 0x7F || IsInvisibleControl(c) || QChar::isSurrogate(c);
        if (!escape && !unicodeEscape)
            continue;
        flush(i);
        plainFrom = i + 1;
        if (escape) {
            out += escape;
        } else {
            // A carried byte is no character: the text shows the replacement character for it.
            const char16_t shown = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(shown >> shift) & 0xF];
        }
    }
    flush(text.size());
    out += '"';
}

// key() comes through here as well, so the comma and new line go before a member's name and its
// value follows on the same line. At depth 0 there is nothing to separate.
void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_depth == 0)
        return;
    m_out += m_first ? "\n" : ",\n";
    m_first = false;
    indent();
}

void JsonWriter::indent() {
    static const QByteArray spaces(64, ' ');
    // Depth 40 needs 80 spaces, appended as 64 and 16.
    for (int left = m_depth * 2; left > 0; left -= int(spaces.size()))
        m_out += QByteArrayView(spaces).first(std::min<int>(left, int(spaces.size())));
}

void JsonWriter::open(char bracket) {
    // Before the depth grows, so that the bracket is placed as an element of the enclosing level.
    beforeValue();
    m_out += bracket;
    ++m_depth;
    m_first = true;
}

void JsonWriter::close(char bracket) {
    // Lowered first, so that the closing bracket lines up with the line that opened it. An empty
    // array or object closes on the same line.
    --m_depth;
    if (!m_first) {
        m_out += '\n';
        indent();
    }
    m_out += bracket;
    // The enclosing level now holds at least this element, so its next one needs a comma.
    m_first = false;
    if (m_depth == 0)
        m_out += '\n';
}

void JsonWriter::beginArray() {
    open('[');
}
void JsonWriter::endArray() {
    close(']');
}
void JsonWriter::beginObject() {
    open('{');
}
void JsonWriter::endObject() {
    close('}');
}

// The name is written unescaped, so it must not contain quotes, backslashes or control characters.
void JsonWriter::key(const char *name) {
    beforeValue();
    m_out += '"';
    m_out += name;
    m_out += "\": ";
    m_afterKey = true;
}

void JsonWriter::string(const QString &text) {
    beforeValue();
    AppendJsonString(m_out, text);
}

// The bytes go out unescaped and unconverted, so only ASCII that needs no escape keeps the output
// valid JSON in UTF-8.
void JsonWriter::latin1(const char *text) {
    beforeValue();
    m_out += '"';
    m_out += text;
    m_out += '"';
}

void JsonWriter::number(int64_t value) {
    beforeValue();
    // The longest int64_t takes 20 characters with its sign, so to_chars has room and its error is
    // not checked.
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    m_out.append(digits, written.ptr - digits);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    m_out += "null";
}

// The caller decides on null. Empty bytes with isNull false give an empty string.
void JsonWriter::hexOrNull(QByteArrayView bytes, bool isNull) {
    beforeValue();
    if (isNull) {
        m_out += "null";
        return;
    }
    m_out += '"';
    m_out += Hex(bytes);
    m_out += '"';
}

} // namespace cli
