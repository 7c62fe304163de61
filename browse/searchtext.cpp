#include "browse/searchtext.h"

#include "platform/sjis.h"

#include <string>
#include <vector>

namespace {
constexpr char16_t kHiraganaFirst = 0x3041; // ぁ
constexpr char16_t kHiraganaLast = 0x3096;  // ゖ
constexpr char16_t kHiraganaIterationMark = 0x309D;
constexpr char16_t kHiraganaVoicedIterationMark = 0x309E;
constexpr char16_t kKatakanaOffset = 0x60; // ァ - ぁ

char16_t FoldedChar(char16_t c) {
    if (c >= kHiraganaFirst && c <= kHiraganaLast)
        return c + kKatakanaOffset;
    switch (c) {
    case kHiraganaIterationMark:
    case kHiraganaVoicedIterationMark:
        return c + kKatakanaOffset;
    case 0x301C: // wave dash
        return u'~';
    case 0x2212: // minus sign
        return u'-';
    default:
        return c;
    }
}

// Folded characters as they are gathered.
using Chars = std::u16string;

// The whole fold, normalization over the text as one.
QString FoldWhole(QStringView text) {
    // Qt checks first whether the text is already in the form asked for, which most Japanese text is.
    QString folded = text.toString().normalized(QString::NormalizationForm_KC);
    for (QChar &c : folded)
        c = QChar(FoldedChar(c.unicode()));
    // Case folding last: it may change a character NFKC gave.
    return folded.toCaseFolded();
}

// Whether a character in a text, or in what one character folds to, can join a neighbour under
// normalization: marks (every character of a combining class but 0 is one, as are the vowel signs
// that compose with the letter before them), Hangul jamo (which compose into syllables), and halves of
// surrogate pairs.
bool Joins(QChar c) {
    const char16_t u = c.unicode();
    return c.isMark() || c.combiningClass() != 0 || (u >= 0x1100 && u <= 0x11FF) || c.isSurrogate();
}

// What each character of the first plane folds to alone, filled as characters are met: 0 not looked
// up yet; kJoins for a character that can join a neighbour; kOne with the character in the high half;
// kSeveral with the length and the place in m_several.
class FoldTable {
public:
    // Appends what c folds to; false, and nothing appended, when c can join a neighbour.
    bool append(char16_t c, Chars &out) {
        uint32_t entry = m_entries[c];
        if (entry == 0)
            entry = m_entries[c] = lookUp(c);
        switch (entry & kKindMask) {
        case kOne:
            out.push_back(char16_t(entry >> 16));
            return true;
        case kSeveral:
            out.append(m_several, entry >> 8, (entry >> 2) & 0x3F);
            return true;
        default:
            return false;
        }
    }

private:
    static constexpr uint32_t kJoins = 1, kOne = 2, kSeveral = 3, kKindMask = 3;

    uint32_t lookUp(char16_t c) {
        if (Joins(QChar(c)))
            return kJoins;
        const QString folded = FoldWhole(QStringView(&c, 1));
        for (const QChar f : folded)
            if (Joins(f))
                return kJoins;
        if (folded.size() == 1)
            return uint32_t(folded[0].unicode()) << 16 | kOne;
        // Unicode's longest compatibility form is 18 characters; the length field holds 63.
        if (folded.size() > 0x3F || m_several.size() + folded.size() > (1 << 24))
            return kJoins;
        const auto at = uint32_t(m_several.size());
        m_several.append(reinterpret_cast<const char16_t *>(folded.constData()), size_t(folded.size()));
        return at << 8 | uint32_t(folded.size()) << 2 | kSeveral;
    }

    std::vector<uint32_t> m_entries = std::vector<uint32_t>(0x10000, 0);
    Chars m_several; // the folded forms longer than a character, one after another
};

// The fold of one character of the first plane appended to out; false, and nothing appended, when it
// can join a neighbour.
bool AppendFoldedChar(char16_t u, Chars &out) {
    if (u < 0x80) {
        // ASCII is its own compatibility form; only its capitals fold.
        out.push_back(u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u);
        return true;
    }
    // One table a thread: it is filled as it is read.
    thread_local FoldTable table;
    return table.append(u, out);
}

// What each Shift-JIS code decodes to alone, filled as codes are met: 0 not looked up yet, kNoChar
// for a code that does not decode to one character of its own (a byte that starts no character, a
// pair with no character, a character the decoder gives as a replacement).
class Cp932Table {
public:
    static constexpr char16_t kNoChar = 0xFFFF;

    // The character of the single byte b, or of the pair lead, trail.
    char16_t single(uint8_t b) {
        const char bytes[1] = {char(b)};
        return lookUp(m_single[b], bytes, 1);
    }
    char16_t pair(uint8_t lead, uint8_t trail) {
        const char bytes[2] = {char(lead), char(trail)};
        return lookUp(m_pairs[size_t(lead) << 8 | trail], bytes, 2);
    }

private:
    static char16_t lookUp(char16_t &entry, const char *bytes, int size) {
        if (entry == 0) {
            const QString decoded = FromCp932(QByteArray(bytes, size));
            const char16_t c = decoded.size() == 1 ? decoded[0].unicode() : kNoChar;
            // The NUL character, like the replacements, goes the long way: 0 is "not looked up".
            entry = c == 0 || c == 0x1A || c == 0xFFFD || QChar::isSurrogate(c) ? kNoChar : c;
        }
        return entry;
    }

    char16_t m_single[256] = {};
    std::vector<char16_t> m_pairs = std::vector<char16_t>(0x10000, 0);
};

bool IsCp932Trail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The fast pass over Shift-JIS bytes; false, with out as it was, where a character needs the text
// around it.
bool AppendFoldedCp932(QByteArrayView bytes, Chars &out) {
    thread_local Cp932Table table;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    const size_t start = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c;
        if (IsCp932LeadByte(b[i])) {
            if (i + 1 >= n || !IsCp932Trail(b[i + 1])) {
                out.resize(start);
                return false;
            }
            c = table.pair(b[i], b[i + 1]);
            ++i;
        } else {
            c = table.single(b[i]);
        }
        if (c == Cp932Table::kNoChar || !AppendFoldedChar(c, out)) {
            out.resize(start);
            return false;
        }
    }
    return true;
}

// The fast pass over a file name that is UTF-8 of the first plane, with no byte order mark to start
// and no "/"; false, with out as it was, for any other.
bool AppendFoldedUtf8(QByteArrayView bytes, Chars &out) {
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    const size_t start = out.size();
    const auto continuation = [&](qsizetype i) { return i < n && (b[i] & 0xC0) == 0x80; };
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c;
        if (b[i] < 0x80) {
            c = b[i];
            if (c == u'/')
                break;
        } else if (b[i] >= 0xC2 && b[i] <= 0xDF && continuation(i + 1)) {
            c = char16_t((b[i] & 0x1F) << 6 | (b[i + 1] & 0x3F));
            i += 1;
        } else if (b[i] >= 0xE0 && b[i] <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            c = char16_t((b[i] & 0x0F) << 12 | (b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F));
            i += 2;
            // Overlong forms, surrogates, the byte order mark and the noncharacters are left to the
            // decoder, which knows what it makes of each.
            if (c < 0x800 || QChar::isSurrogate(c) || c == 0xFEFF || (c >= 0xFDD0 && c <= 0xFDEF) ||
                c >= 0xFFFE)
                break;
        } else {
            break;
        }
        if (!AppendFoldedChar(c, out))
            break;
        if (i + 1 == n)
            return true;
    }
    out.resize(start);
    return n == 0;
}
} // namespace

namespace {
// The characters folded so far, one buffer a thread, copied to the caller's text at the end.
Chars &Folding() {
    thread_local Chars chars;
    chars.clear();
    return chars;
}

void Append(const Chars &chars, QString &out) {
    out.append(QStringView(chars.data(), qsizetype(chars.size())));
}
} // namespace

void AppendFoldedForSearch(QStringView text, QString &out) {
    Chars &chars = Folding();
    for (const QChar c : text) {
        if (!AppendFoldedChar(c.unicode(), chars)) {
            out.append(FoldWhole(text));
            return;
        }
    }
    Append(chars, out);
}

void AppendFoldedCp932ForSearch(QByteArrayView bytes, QString &out) {
    Chars &chars = Folding();
    if (AppendFoldedCp932(bytes, chars))
        Append(chars, out);
    else
        AppendFoldedForSearch(FromCp932(bytes.toByteArray()), out);
}

void AppendFoldedFileNameForSearch(const QByteArray &name, QString &out) {
    Chars &chars = Folding();
    if (AppendFoldedUtf8(name, chars))
        Append(chars, out);
    else
        AppendFoldedForSearch(ShownFileName(name), out);
}

QString FoldForSearch(QStringView text) {
    QString folded;
    AppendFoldedForSearch(text, folded);
    return folded;
}

QStringList SearchWords(QStringView typed) {
    return FoldForSearch(typed).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool MatchesWords(QStringView foldedText, const QStringList &words) {
    for (const QString &word : words)
        if (!foldedText.contains(word))
            return false;
    return true;
}
