#include "cli/clivalues.h"

#include "platform/sjis.h"
#include "properties/propertyconversions.h"
#include "snackfile/snackheader.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <array>
#include <cmath>
#include <cstring>

namespace cli {

namespace {
Change Refuse(const QString &error) {
    return {Store(), error};
}

// A text option's value as typed: a line break typed as CR LF is one line break, as a lone LF is; the
// memo's conversion then stores each as CR LF. A lone CR stays a CR.
QString TypedText(const QString &value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A text the memo would take whole: Shift-JIS, at most 255 bytes stored.
Change TextChange(const QString &value, LengthText SnackHeader::*field) {
    const QString text = TypedText(value);
    if (!IsCp932Text(text))
        return Refuse(QStringLiteral("Shift-JIS にない文字があります"));
    const int bytes = StoredByteCount(text);
    if (bytes > kTextAreaBytes)
        return Refuse(QStringLiteral("%1バイトあります（255バイトまで）").arg(bytes));
    const QByteArray stored = MemoTextToBytes(text);
    return {[field, stored](SnackHeader &h) { StoreBytes(h.*field, stored); }, QString()};
}

// The info code: at most 4 Shift-JIS bytes, stored with zero bytes after them up to the fifth.
Change InfoCodeChange(const QString &value) {
    if (!IsCp932Text(value) || value.contains(QChar(0)))
        return Refuse(QStringLiteral("Shift-JIS にない文字があります"));
    const int bytes = static_cast<int>(ToCp932(value).size());
    if (bytes > kInfoCodeChars)
        return Refuse(QStringLiteral("%1バイトあります（4バイトまで）").arg(bytes));
    const std::array<char, 5> code = InfoCodeBytes(value);
    return {[code](SnackHeader &h) { std::memcpy(h.infoCode, code.data(), code.size()); }, QString()};
}

// The 16-bit fields lie at odd offsets of the packed header: stored by offset, never through a pointer.
Change NumberChange(const QString &value, std::size_t offset) {
    const std::optional<int> number = IntOf(value);
    if (!number || *number < 0 || *number > 65535)
        return Refuse(QStringLiteral("0～65535 の数を指定してください"));
    const uint16_t stored = Low16(*number);
    return {[offset, stored](SnackHeader &h) { StoreUint16At(h, offset, stored); }, QString()};
}

int KindCodeOfName(const QString &name) {
    for (int item = 0; item < kKindCount; ++item)
        if (name == QString::fromUtf8(kKindTable[item].text))
            return KindCodeOfItem(item);
    return -1;
}
int SoundCodeOfName(const QString &name) {
    for (int item = 0; item < int(kSoundNames.size()); ++item)
        if (name == QString::fromUtf8(kSoundNames[item]))
            return item;
    return -1;
}

// A list item by its text, or a code of 0 to 255, as typed into the list's edit field.
Change CodeChange(const QString &value, int (*itemCode)(const QString &), uint8_t SnackHeader::*field,
                  const QString &what) {
    int code = itemCode(value);
    if (code < 0) {
        const std::optional<int> number = IntOf(value);
        if (!number || *number < 0 || *number > 255)
            return Refuse(QStringLiteral("%1の名前か 0～255 の数を指定してください").arg(what));
        code = *number;
    }
    return {[field, code](SnackHeader &h) { h.*field = Low8(code); }, QString()};
}

// A count, or the no-limit words: the option's own word, the panel's wording, and that wording with the
// stored number as info shows it ("∞（無限） (32768)"), which stores that number.
Change CountChange(const QString &value, const QStringList &noLimitWords, std::size_t offset) {
    uint16_t count = kNoLimit;
    static const QRegularExpression shown(QStringLiteral("^(.+) \\((\\d{5})\\)$"));
    const QRegularExpressionMatch match = shown.match(value);
    if (match.hasMatch() && noLimitWords.contains(match.captured(1))) {
        const std::optional<int> number = IntOf(match.captured(2));
        if (!number || !IsNoLimit(Low16(*number)) || *number > 65535)
            return Refuse(
                QStringLiteral("%1 は無制限を表す数（32768～65535）ではありません").arg(match.captured(2)));
        count = Low16(*number);
    } else if (!noLimitWords.contains(value)) {
        const std::optional<int> number = IntOf(value);
        if (!number || *number < 0 || *number > 32767)
            return Refuse(QStringLiteral("0～32767 の数か %1 を指定してください").arg(noLimitWords.first()));
        count = Low16(*number);
    }
    return {[offset, count](SnackHeader &h) { StoreUint16At(h, offset, count); }, QString()};
}

// Calories as the panel converts them (a fraction is cut off, a negative number wraps), but only numbers
// that 32 bits hold: the panel would store another number, or 0, for the others.
Change CaloriesChange(const QString &value) {
    // The panel stores 0 for an empty field; on a command line an empty value is rather an unset
    // variable ("--calories $UNSET") than a wish for 0, and would zero every file named.
    const CaloriesResult calories = CaloriesOf(value);
    if (!calories.ok || value.trimmed().isEmpty())
        return Refuse(QStringLiteral("'%1' は浮動小数点数ではありません").arg(value));
    // The C locale's form whatever the user's locale; a number too large for a double does not convert.
    bool converted = true;
    const double number = value.toLatin1().toDouble(&converted);
    const double whole = std::trunc(number);
    if (!converted || !std::isfinite(whole) || whole < -2147483648.0 || whole > 4294967295.0)
        return Refuse(QStringLiteral("%1 は範囲外です（-2147483648～4294967295）").arg(value));
    return {[calories](SnackHeader &h) { h.calories = calories.value; }, QString()};
}

// "year/month/day hour:minute:second", "year-month-day", "year-month-dayThour:minute:second" (ISO 8601
// without a zone), the time left out or without seconds; info's form with the weekday between
// ("1999/12/24 金 (5) 18:30:0"); or "unopened". The date must be a real one from year 1 on: the weekday
// is the date's own.
Change OpenedChange(const QString &value) {
    if (value == QStringLiteral("unopened") || value == QStringLiteral("未開封")) {
        return {[](SnackHeader &h) {
                    h.openedYear = h.openedMonth = h.openedDay = 0;
                    h.openedHour = h.openedMinute = h.openedSecond = 0;
                    h.openedWeekday = 0;
                },
                QString()};
    }
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,4})([/-])(\\d{1,2})\\2(\\d{1,2})"
                       "(?: +([日月火水木金土])(?: *\\((\\d{1,3})\\))?)?"
                       "(?:(?: +|T)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch match = form.match(value.trimmed());
    if (!match.hasMatch())
        return Refuse(
            QStringLiteral("\"年/月/日 時:分:秒\"、\"年-月-日T時:分:秒\" か unopened を指定してください"));
    const auto number = [&match](int group) { return static_cast<uint16_t>(match.captured(group).toUInt()); };
    const std::array<uint16_t, 3> date = {number(1), number(3), number(4)};
    const std::array<uint16_t, 3> time = {number(7), number(8), number(9)};
    const QDate day(date[0], date[1], date[2]);
    if (date[0] == 0 || !day.isValid() || !QTime::isValid(time[0], time[1], time[2]))
        return Refuse(QStringLiteral("%1 はない日時です").arg(value));
    // Qt counts Monday as 1 and Sunday as 7; the stored weekday counts Sunday as 0.
    const uint8_t weekday = Low8(day.dayOfWeek() % 7);
    const QString weekdayName = QString::fromUtf8(kWeekdayNames[weekday]);
    if ((!match.captured(5).isEmpty() && match.captured(5) != weekdayName) ||
        (!match.captured(6).isEmpty() && match.captured(6).toInt() != weekday))
        return Refuse(QStringLiteral("曜日が日付と合いません（%1/%2/%3 は%4曜日）")
                          .arg(date[0])
                          .arg(date[1])
                          .arg(date[2])
                          .arg(weekdayName));
    return {[date, time, weekday](SnackHeader &h) {
                h.openedYear = date[0];
                h.openedMonth = date[1];
                h.openedDay = date[2];
                h.openedHour = time[0];
                h.openedMinute = time[1];
                h.openedSecond = time[2];
                h.openedWeekday = weekday;
            },
            QString()};
}
} // namespace

const std::vector<SetOption> &SetOptions() {
    static const std::vector<SetOption> options = {
        {"name", "TEXT"},          {"comment", "TEXT"},
        {"rights", "TEXT"},        {"info-code", "TEXT"},
        {"info-number1", "N"},     {"info-number2", "N"},
        {"info-number3", "N"},     {"info-number4", "N"},
        {"kind", "NAME|CODE"},     {"calories", "N"},
        {"sound", "NAME|CODE"},    {"remaining", "N|unlimited"},
        {"best-before", "N|none"}, {"opened", "DATE TIME|unopened"},
    };
    return options;
}

Change SetValueChange(const QByteArray &option, const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString value = utf8.decode(bytes);
    if (utf8.hasError())
        return Refuse(QStringLiteral("UTF-8 として読めない値です"));
    if (option == "name")
        return TextChange(value, &SnackHeader::name);
    if (option == "comment")
        return TextChange(value, &SnackHeader::comment);
    if (option == "rights")
        return TextChange(value, &SnackHeader::rights);
    if (option == "info-code")
        return InfoCodeChange(value);
    if (option == "info-number1")
        return NumberChange(value, offsetof(SnackHeader, infoNumber1));
    if (option == "info-number2")
        return NumberChange(value, offsetof(SnackHeader, infoNumber2));
    if (option == "info-number3")
        return NumberChange(value, offsetof(SnackHeader, infoNumber3));
    if (option == "info-number4")
        return NumberChange(value, offsetof(SnackHeader, infoNumber4));
    if (option == "kind")
        return CodeChange(value, KindCodeOfName, &SnackHeader::kind, QStringLiteral("種類"));
    if (option == "sound")
        return CodeChange(value, SoundCodeOfName, &SnackHeader::sound, QStringLiteral("効果音"));
    if (option == "calories")
        return CaloriesChange(value);
    if (option == "remaining")
        return CountChange(value,
                           {QStringLiteral("unlimited"), QStringLiteral("∞（無限）"), QStringLiteral("∞"),
                            QStringLiteral("無限")},
                           offsetof(SnackHeader, remaining));
    if (option == "best-before")
        return CountChange(value, {QStringLiteral("none"), QStringLiteral("期限なし")},
                           offsetof(SnackHeader, bestBefore));
    if (option == "opened")
        return OpenedChange(value);
    return Refuse(QStringLiteral("--%1 は値をとりません").arg(QString::fromLatin1(option)));
}

} // namespace cli
