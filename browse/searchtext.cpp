#include "browse/searchtext.h"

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
} // namespace

QString FoldForSearch(QStringView text) {
    // Qt checks first whether the text is already in the form asked for, which most Japanese text is.
    QString folded = text.toString().normalized(QString::NormalizationForm_KC);
    for (QChar &c : folded)
        c = QChar(FoldedChar(c.unicode()));
    // Case folding last: it may change a character NFKC gave.
    return folded.toCaseFolded();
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
