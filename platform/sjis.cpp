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
    QStringDecoder decoder(kCodecName);
    if (!decoder.isValid())
        decoder = QStringDecoder("Shift_JIS");
    return decoder.decode(bytes);
}

QByteArray ToCp932(const QString &text) {
    QStringEncoder encoder(kCodecName);
    if (!encoder.isValid())
        encoder = QStringEncoder("Shift_JIS");
    return encoder.encode(text);
}

QString ShownFileName(const QByteArray &bytes) {
    // Each part of a path on its own: a Shift-JIS name in a UTF-8 folder. "/" is never the second byte
    // of a Shift-JIS character, so the parts split cleanly.
    QStringList shown;
    for (const QByteArray &part : bytes.split('/')) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(part);
        shown.append(utf8.hasError() ? FromCp932(part) : text);
    }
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
