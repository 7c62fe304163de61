#include "platform/sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <array>
#include <memory>

namespace {
// ICU knows code page 932 under this name; it maps the Windows extensions (NEC and IBM rows, the
// wave dash as U+FF5E) the way the files were written.
constexpr const char kCodecName[] = "windows-932";

bool IsCp932TrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The character of a byte that stands alone, as Windows maps it. ICU's table follows the IBM PC
// convention for the control bytes (0x1A is U+001C, 0x1C is U+007F, 0x7F is U+001A) and has no
// character for 0x80, 0xA0 and 0xFD to 0xFF; Windows maps every byte below 0x80 to itself, 0x80 to
// U+0080 and the others to the private use characters U+F8F0 to U+F8F3. For a byte that is no lead
// byte.
char16_t SingleByteChar(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte == 0x80)
        return 0x0080;
    if (byte == 0xA0)
        return 0xF8F0;
    if (byte >= 0xFD)
        return char16_t(0xF8F1 + (byte - 0xFD));
    return char16_t(0xFF61 + (byte - 0xA1)); // half-width katakana, A1 to DF
}

// The byte a character is stored as where ICU's encoder would store another (or none), -1 elsewhere.
int SingleByteOf(char16_t c) {
    switch (c) {
    case 0x1A:
    case 0x1C:
    case 0x7F:
    case 0x80:
        return c;
    case 0xF8F0:
        return 0xA0;
    case 0xF8F1:
    case 0xF8F2:
    case 0xF8F3:
        return 0xFD + (c - 0xF8F1);
    default:
        return -1;
    }
}

// The characters of every lead byte and trail byte pair, 0 for a pair without one; made once from
// ICU's table, whose pairs are Windows' own.
class PairTable {
public:
    PairTable() : m_chars(std::make_unique<std::array<char16_t, kLeads * 256>>()) {
        m_chars->fill(0);
        QStringDecoder decoder(kCodecName);
        if (!decoder.isValid())
            decoder = QStringDecoder("Shift_JIS");
        // Every pair in one call, each on a line of its own: a line feed is never a trail byte.
        QByteArray all;
        all.reserve(kLeads * 256 * 3);
        for (int lead = 0; lead < 256; ++lead)
            for (int trail = 0; trail < 256; ++trail)
                if (IsCp932LeadByte(uchar(lead)) && IsCp932TrailByte(uchar(trail)))
                    all.append(char(lead)).append(char(trail)).append('\n');
        const QStringList lines = QString(decoder.decode(all)).split(QLatin1Char('\n'));
        qsizetype line = 0;
        for (int lead = 0; lead < 256; ++lead) {
            for (int trail = 0; trail < 256; ++trail) {
                if (!IsCp932LeadByte(uchar(lead)) || !IsCp932TrailByte(uchar(trail)))
                    continue;
                const QString c = line < lines.size() ? lines.at(line++) : QString();
                // ICU's stand-ins for a pair it has no character for.
                if (c.size() == 1 && c.at(0) != QChar(0xFFFD) && c.at(0) != QChar(0x1A))
                    (*m_chars)[index(uchar(lead), uchar(trail))] = c.at(0).unicode();
            }
        }
    }
    char16_t at(unsigned char lead, unsigned char trail) const { return (*m_chars)[index(lead, trail)]; }

private:
    static constexpr int kLeads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
    static int index(unsigned char lead, unsigned char trail) {
        return (lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1)) * 256 + trail;
    }
    std::unique_ptr<std::array<char16_t, kLeads * 256>> m_chars;
};

const PairTable &Pairs() {
    static const PairTable table;
    return table;
}

// Shift-JIS bytes decoded character by character. A byte, or a pair, without a character is U+FFFD,
// or carried (carry); *clean tells that nothing was.
QString DecodeCp932(QByteArrayView bytes, bool carry, bool *clean) {
    const PairTable &pairs = Pairs();
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    const auto undecodable = [&](qsizetype from, qsizetype count) {
        *clean = false;
        if (!carry) {
            text += QChar(0xFFFD);
            return;
        }
        for (qsizetype i = from; i < from + count; ++i)
            text += QChar(char16_t(kCarriedByteBase + p[i]));
    };
    *clean = true;
    for (qsizetype i = 0; i < size;) {
        if (!IsCp932LeadByte(p[i])) {
            text += QChar(SingleByteChar(p[i]));
            ++i;
        } else if (i + 1 < size && IsCp932TrailByte(p[i + 1])) {
            // A pair Windows has no character for is still one unit: both bytes go together.
            if (const char16_t pair = pairs.at(p[i], p[i + 1]))
                text += QChar(pair);
            else
                undecodable(i, 2);
            i += 2;
        } else {
            undecodable(i, 1);
            ++i;
        }
    }
    return text;
}
} // namespace

QString FromCp932(const QByteArray &bytes) {
    bool clean = true;
    return DecodeCp932(bytes, false, &clean);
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
    // One encoder a thread, reset before each run of characters: ICU encodes every character but the
    // single bytes it maps otherwise, which are stored here between the runs.
    thread_local QStringEncoder encoder = [] {
        QStringEncoder made(kCodecName);
        return made.isValid() ? std::move(made) : QStringEncoder("Shift_JIS");
    }();
    QByteArray bytes;
    qsizetype runFrom = 0;
    const auto encodeRun = [&](qsizetype upTo) {
        if (upTo <= runFrom)
            return;
        encoder.resetState();
        bytes += QByteArray(encoder.encode(QStringView(windowsForms).sliced(runFrom, upTo - runFrom)));
    };
    for (qsizetype i = 0; i < windowsForms.size(); ++i) {
        const int own = SingleByteOf(windowsForms.at(i).unicode());
        if (own < 0)
            continue;
        encodeRun(i);
        bytes += char(own);
        runFrom = i + 1;
    }
    encodeRun(windowsForms.size());
    return bytes;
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
    bool clean = true;
    const QString text = DecodeCp932(bytes, true, &clean);
    // Exact when every byte decoded and the text encodes back to them: the NEC and IBM duplicates
    // decode to characters that are stored as the other code.
    if (exact)
        *exact = clean && ToCp932(text) == bytes;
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
