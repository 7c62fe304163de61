#include "platform/sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace {
// ICU knows code page 932 under this name; it maps the Windows extensions (NEC and IBM rows, the
// wave dash as U+FF5E) the way the files were written.
constexpr const char kCodecName[] = "windows-932";
} // namespace

QString FromCp932(const QByteArray &bytes) {
    // One decoder a thread, made once: making one looks the codec up by its name among ICU's aliases,
    // which costs more than decoding a snack's name. Each text is decoded from a fresh state.
    thread_local QStringDecoder decoder = [] {
        QStringDecoder made(kCodecName);
        return made.isValid() ? std::move(made) : QStringDecoder("Shift_JIS");
    }();
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray ToCp932(const QString &text) {
    QString windowsForms = text;
    for (QChar &c : windowsForms) {
        switch (c.unicode()) {
        case 0x301C:
            c = QChar(0xFF5E);
            break; // wave dash → fullwidth tilde, 81 60
        case 0x2212:
            c = QChar(0xFF0D);
            break; // minus sign → fullwidth hyphen-minus, 81 7C
        case 0x2014:
            c = QChar(0x2015);
            break; // em dash → horizontal bar, 81 5C
        case 0x2016:
            c = QChar(0x2225);
            break; // double vertical line → parallel to, 81 61
        case 0x00A2:
            c = QChar(0xFFE0);
            break; // cent sign → fullwidth cent, 81 91
        case 0x00A3:
            c = QChar(0xFFE1);
            break; // pound sign → fullwidth pound, 81 92
        case 0x00AC:
            c = QChar(0xFFE2);
            break; // not sign → fullwidth not, 81 CA
        case 0x00A5:
            c = QLatin1Char('\\');
            break; // yen sign → 5C, the yen of Japanese Windows fonts
        default:
            break;
        }
    }
    QStringEncoder encoder(kCodecName);
    if (!encoder.isValid())
        encoder = QStringEncoder("Shift_JIS");
    return encoder.encode(windowsForms);
}

bool HasCp932Code(char32_t character) {
    if (character == 0)
        return true;
    const QString text = QString::fromUcs4(&character, 1);
    const QByteArray bytes = ToCp932(text);
    // The encoder's stand-in for a character it has no code for.
    if (bytes.isEmpty() || bytes == QByteArrayLiteral("\xFC\xFC") || bytes == QByteArrayLiteral("?"))
        return character == U'?';
    return true;
}

QString ShownFileName(const QByteArray &bytes) {
    const auto shownPart = [](const QByteArray &part) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(part);
        return utf8.hasError() ? FromCp932(part) : text;
    };
    // A bare name, the common case, is one part.
    if (!bytes.contains('/'))
        return shownPart(bytes);
    // Each part of a path on its own: a Shift-JIS name in a UTF-8 folder. "/" is never the second byte
    // of a Shift-JIS character, so the parts split cleanly.
    QStringList shown;
    for (const QByteArray &part : bytes.split('/'))
        shown.append(shownPart(part));
    return shown.join(QLatin1Char('/'));
}

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

QByteArray CutCp932(const QByteArray &bytes, int maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes;
    int end = 0;
    while (end < maxBytes) {
        const int step = IsCp932LeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        if (end + step > maxBytes)
            break;
        end += step;
    }
    return bytes.left(end);
}

namespace {
bool IsCp932TrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Whether one character's bytes decode to a character: the decoder's stand-ins (U+FFFD, and SUB for a
// byte that is not SUB itself) say they do not.
bool DecodesAlone(const QByteArray &unit, const QString &decoded) {
    if (decoded.isEmpty() || decoded.contains(QChar(0xFFFD)))
        return false;
    return !(decoded.contains(QChar(0x1A)) && unit != QByteArrayLiteral("\x1A"));
}

// Bytes of the UTF-8 sequence that starts at p (left bytes remain), 0 when none does: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
int Utf8SequenceLength(const unsigned char *p, qsizetype left) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}
} // namespace

QString FromCp932Carrying(QByteArrayView bytes, bool *exact) {
    // A tool decodes thousands of texts: one converter each way for the thread, reset before each use,
    // rather than one looked up by name for every text. Decoded texts hold none of the marks ToCp932
    // maps, so the plain encoder tells the same.
    thread_local QStringDecoder decoder(kCodecName);
    thread_local QStringEncoder encoder(kCodecName);
    decoder.resetState();
    encoder.resetState();
    const QString decoded = decoder.decode(bytes);
    // The bytes again tells that the text is exact: a byte the decoder could not take came out as a
    // stand-in, which encodes to other bytes. (The converters' error flags outlive a reset.)
    if (QByteArray(encoder.encode(decoded)) == bytes) {
        if (exact)
            *exact = true;
        return decoded;
    }
    if (exact)
        *exact = false;
    // Character by character: a lead byte with a trail byte, or one byte; what does not decode is carried.
    QString text;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const bool pair = IsCp932LeadByte(p[i]) && i + 1 < size && IsCp932TrailByte(p[i + 1]);
        if (pair) {
            const QByteArray unit(reinterpret_cast<const char *>(p + i), 2);
            const QString c = FromCp932(unit);
            if (DecodesAlone(unit, c)) {
                text += c;
                i += 2;
                continue;
            }
        }
        const QByteArray unit(1, static_cast<char>(p[i]));
        const QString c = IsCp932LeadByte(p[i]) ? QString() : FromCp932(unit);
        if (DecodesAlone(unit, c))
            text += c;
        else
            text += QChar(char16_t(kCarriedByteBase + p[i]));
        ++i;
    }
    return text;
}

QString FromUtf8Carrying(QByteArrayView bytes, bool *exact) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(bytes);
    if (!utf8.hasError() && decoded.toUtf8() == bytes) {
        if (exact)
            *exact = true;
        return decoded;
    }
    if (exact)
        *exact = false;
    QString text;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (const int length = Utf8SequenceLength(p + i, size - i); length > 0) {
            text += QString::fromUtf8(reinterpret_cast<const char *>(p + i), length);
            i += length;
        } else {
            text += QChar(char16_t(kCarriedByteBase + p[i]));
            ++i;
        }
    }
    return text;
}
