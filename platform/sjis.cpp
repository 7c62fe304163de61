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
