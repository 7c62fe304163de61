/*
 * Turns header fields and stored CP932 bytes into text for the property controls, parses the
 * users' text back into numbers and bytes, and works out how much of an edit fits a byte limit.
 * Lengths are counted as stored, so a line break weighs two bytes (CR LF) although the text holds
 * a single LF. For an edit, InsertedRange first finds what changed, WithoutUncodedCharacters then
 * drops what CP932 cannot hold, and FittingInsertionLength measures what remains against the
 * limit. The functions share no state beyond constants.
 */
#include "properties/propertyconversions.h"

#include "platform/sjis.h"
#include "snackfile/snackheader.h"

#include <cstring>

#include <QList>

#include <cmath>
#include <limits>

namespace {
// QChar::isDigit would also accept full-width digits, whose value IntOf cannot get by subtracting
// '0'.
bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

const QString kLineBreak = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");

// Characters (a surrogate pair is one) in a text, each with the bytes it takes when stored.
int StoredBytesOfChar(QStringView character) {
    if (character.size() == 1 && character.front() == QLatin1Char('\n'))
        return 2;
    return static_cast<int>(ToCp932(character.toString()).size());
}

// Counts UTF-16 units: 2 for a complete surrogate pair, 1 for anything else, an unpaired surrogate
// included.
int CharLengthAt(const QString &text, int index) {
    if (index + 1 < text.size() && text.at(index).isHighSurrogate() && text.at(index + 1).isLowSurrogate())
        return 2;
    return 1;
}
} // namespace

int IntOrDefault(const QString &text, int fallback) {
    return IntOf(text).value_or(fallback);
}

// Blanks are skipped in front only: "  -12" gives -12, while "12 ", "", "+" and "1.5" give no
// value.
std::optional<int> IntOf(const QString &text) {
    const std::optional<int> fallback;
    const int size = static_cast<int>(text.size());
    int i = 0;
    while (i < size && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == size)
        return fallback;
    // One more than the largest int, the magnitude of the smallest.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int>::max()) + 1;
    int64_t magnitude = 0;
    for (; i < size; ++i) {
        if (!IsAsciiDigit(text.at(i)))
            return fallback;
        magnitude = magnitude * 10 + (text.at(i).unicode() - '0');
        // Checked after each digit, so that the 64-bit magnitude cannot overflow however long the
        // text is. 2147483648 still passes here, because it is valid after a minus sign; the check
        // below refuses it without one.
        if (magnitude > kLimit)
            return fallback;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

QString InfoCodeText(const SnackHeader &header) {
    // strnlen stops at kInfoCodeChars, so a code that fills the field needs no terminating zero.
    return FromCp932(QByteArray(header.infoCode, static_cast<int>(strnlen(header.infoCode, kInfoCodeChars))));
}

QString OpenedDateText(const SnackHeader &header) {
    return QStringLiteral("%1/%2/%3").arg(header.openedYear).arg(header.openedMonth).arg(header.openedDay);
}

QString OpenedTimeText(const SnackHeader &header) {
    return QStringLiteral("%1:%2:%3")
        .arg(header.openedHour)
        .arg(header.openedMinute)
        .arg(header.openedSecond);
}

// "2024/3/5" gives {2024, 3, 5}. A piece that is empty or no integer gives 0 but keeps its place,
// so "/5" gives {0, 5, 0}; whatever follows the third piece is ignored.
std::array<uint16_t, 3> SplitThreeNumbers(const QString &text, QChar delimiter) {
    std::array<uint16_t, 3> values = {0, 0, 0};
    const int length = static_cast<int>(text.size());
    int start = 0;
    int n = 0;
    for (int b = 0; b < length && n < 3; ++b) {
        const bool isDelimiter = text.at(b) == delimiter;
        const bool isLast = b == length - 1;
        if (!isDelimiter && !isLast)
            continue;
        // A last piece of one character starts and ends at b, so b == start holds for it as for an
        // empty piece; isLast keeps the "5" of "2024/3/5" from being lost.
        if (b != start || isLast) {
            const QString token = isDelimiter ? text.mid(start, b - start) : text.mid(start);
            values[static_cast<size_t>(n)] = Low16(IntOrDefault(token, 0));
        }
        start = b + 1;
        ++n;
    }
    return values;
}

// The result's flag is false only for a malformed text, such as "abc", "1e" or blanks alone. An
// empty text and a number out of range both count as valid, with the value 0.
CaloriesResult CaloriesOf(const QString &text) {
    if (text.isEmpty())
        return {true, 0};
    // Check the form first: the number parser would also take "inf" and "nan", which are no numbers here.
    const int size = static_cast<int>(text.size());
    int i = 0;
    const auto skipBlanks = [&] {
        while (i < size && text.at(i) == QLatin1Char(' '))
            ++i;
    };
    const auto skipDigits = [&] {
        const int from = i;
        while (i < size && IsAsciiDigit(text.at(i)))
            ++i;
        return i - from;
    };
    skipBlanks();
    if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // Digits are counted over both sides of the point, so "5." and ".5" pass and "." does not.
    int digits = skipDigits();
    if (i < size && text.at(i) == QLatin1Char('.')) {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return {false, 0};
    if (i < size && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        if (skipDigits() == 0)
            return {false, 0};
    }
    skipBlanks();
    if (i != size)
        return {false, 0};

    // QString::toDouble always reads "." as the decimal separator, whatever the user's locale.
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok) // out of the double's range
        return {true, 0};
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Converting a double outside the int64_t range is undefined behaviour, so this must come
    // before the cast.
    if (!std::isfinite(number) || number >= kTwoTo63 || number < -kTwoTo63)
        return {true, 0};
    const auto whole = static_cast<int64_t>(number); // truncates toward zero
    // Only the low 32 bits stay: "-1" gives 4294967295 and "4294967297.9" gives 1.
    return {true, static_cast<uint32_t>(static_cast<uint64_t>(whole))};
}

// Expects line breaks as a bare LF; they are widened before the cut, so that kTextAreaBytes limits
// the bytes really stored.
QByteArray MemoTextToBytes(const QString &memoText) {
    QString joined = memoText;
    joined.replace(kLineBreak, kCrLf);
    const QByteArray bytes = ToCp932(joined);
    QByteArray cut = CutCp932(bytes, kTextAreaBytes);
    // Nor inside a line break: a CR without its LF would be a stray character.
    if (cut.size() < bytes.size() && cut.endsWith('\r') && bytes.at(cut.size()) == '\n')
        cut.chop(1);
    return cut;
}

// Only CR LF pairs become line breaks; a lone CR or LF in the bytes passes through unchanged.
QString BytesToMemoText(const QByteArray &bytes) {
    QString text = FromCp932(bytes);
    text.replace(kCrLf, kLineBreak);
    return text;
}

// A character that converts to the bytes FC FC counts as having no code. Surrogate pairs are
// converted whole, since half a pair is no character.
bool IsCp932Text(const QString &text) {
    const QByteArray substitute("\xFC\xFC");
    for (int i = 0; i < text.size();) {
        const int length = CharLengthAt(text, i);
        if (ToCp932(text.mid(i, length)) == substitute)
            return false;
        i += length;
    }
    return true;
}

// Counts what MemoTextToBytes would produce before its cut: "a\nb" takes 4 bytes.
int StoredByteCount(const QString &text) {
    QString joined = text;
    joined.replace(kLineBreak, kCrLf);
    return static_cast<int>(ToCp932(joined).size());
}

// A short code leaves zeros behind it. The loop does not check the array's bound, so
// kInfoCodeChars must not exceed 5.
std::array<char, 5> InfoCodeBytes(const QString &text) {
    std::array<char, 5> bytes = {0, 0, 0, 0, 0};
    const QByteArray code = CutCp932(ToCp932(text), kInfoCodeChars);
    for (int i = 0; i < code.size(); ++i)
        bytes[static_cast<size_t>(i)] = code.at(i);
    return bytes;
}

// Strips the common start and end of both texts; what is left of current is the insertion. "abc"
// to "aXYc" gives position 1, length 2, and a pure deletion gives length 0. Among equal characters
// the place is ambiguous and the latest is taken: "aa" to "aaa" gives position 2.
TextRange InsertedRange(const QString &previous, const QString &current) {
    const int shorter = static_cast<int>(std::min(previous.size(), current.size()));
    int head = 0;
    while (head < shorter && previous.at(head) == current.at(head))
        ++head;
    // Never split a surrogate pair between the head and the insertion.
    if (head > 0 && current.at(head - 1).isHighSurrogate())
        --head;
    int tail = 0;
    // Bounded by shorter - head, so that head and tail never claim the same character twice.
    while (tail < shorter - head &&
           previous.at(previous.size() - 1 - tail) == current.at(current.size() - 1 - tail))
        ++tail;
    // A tail starting with a low surrogate gives it back, so that the insertion holds the whole
    // pair.
    if (tail > 0 && current.at(current.size() - tail).isLowSurrogate())
        --tail;
    return {head, static_cast<int>(current.size()) - head - tail};
}

// Returns only the kept part of the insertion, not the whole text; removed collects the rest in
// order.
QString WithoutUncodedCharacters(const QString &current, TextRange inserted, QString &removed) {
    QString kept;
    removed.clear();
    for (int at = inserted.position; at < inserted.position + inserted.length;) {
        const int charLength = CharLengthAt(current, at);
        const QString character = current.mid(at, charLength);
        const QList<uint> codePoints = character.toUcs4();
        const bool coded = character == kLineBreak ||
                           (!codePoints.isEmpty() && HasCp932Code(static_cast<char32_t>(codePoints.front())));
        (coded ? kept : removed).append(character);
        at += charLength;
    }
    return kept;
}

// Returns UTF-16 units, not bytes. With a limit of 10 and 7 bytes around the insertion, two
// double-byte characters have 3 bytes left: the first fits, the second does not, and the result is
// 1. If the surrounding text alone exceeds the limit, the budget is negative and nothing is kept.
int FittingInsertionLength(const QString &current, TextRange inserted, int maxBytes) {
    int budget = maxBytes - StoredByteCount(current.left(inserted.position)) -
                 StoredByteCount(current.mid(inserted.position + inserted.length));
    int kept = 0;
    while (kept < inserted.length) {
        const int at = inserted.position + kept;
        const int charLength = std::min(CharLengthAt(current, at), inserted.length - kept);
        const int bytes = StoredBytesOfChar(QStringView(current).mid(at, charLength));
        if (bytes > budget)
            break;
        budget -= bytes;
        kept += charLength;
    }
    return kept;
}

// Characters without a code are left out of the measurement, so they alone never make an insertion
// fail; one made up entirely of them fits.
bool InsertionFits(const QString &current, TextRange inserted, int maxBytes) {
    QString removed;
    const QString kept = WithoutUncodedCharacters(current, inserted, removed);
    return FittingInsertionLength(
               current.left(inserted.position) + kept + current.mid(inserted.position + inserted.length),
               {inserted.position, static_cast<int>(kept.size())}, maxBytes) == kept.size();
}
