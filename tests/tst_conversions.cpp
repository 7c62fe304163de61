/*
 * Checks the program's conversions between text and stored forms: numbers, code page 932 text,
 * byte-limited memo and code fields, and file paths whose bytes may not be UTF-8. Most tests are
 * tables: a data function fills named rows, and its test fetches one row, calls the conversion and
 * compares. Where a conversion has an inverse, the tests run both directions, so that bytes read
 * into text come back the same or are reported as not exact. The tests share no state and can run
 * in any order; the settings test borrows the rows of the path test.
 */
#include "platform/pathtext.h"
#include "platform/settingsformat.h"
#include "platform/sjis.h"
#include "properties/propertyconversions.h"

#include <QTest>

#include <unistd.h>

using Three = std::array<uint16_t, 3>;
// Makes the array usable as a column type of a test table. The alias is needed because the comma
// in std::array<uint16_t, 3> would split the macro's argument in two.
Q_DECLARE_METATYPE(Three)

class TestConversions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the tests by these private slots. A slot whose name ends in _data is not a
    // test: it runs first to fill the table, and the slot of the same name without the suffix then
    // runs once per row. A renamed test must therefore be renamed together with its data slot.
    void intOrDefault_data();
    void intOrDefault();
    void cp932Text();
    void cp932SingleBytes_data();
    void cp932SingleBytes();
    void cp932Pairs_data();
    void cp932Pairs();
    void cp932EveryPair();
    void cp932LoneLeadByte();
    void lowBits();
    void splitThreeNumbers_data();
    void splitThreeNumbers();
    void calories_data();
    void calories();
    void memoTextToBytes_data();
    void memoTextToBytes();
    void bytesToMemoText();
    void infoCode_data();
    void infoCode();
    void insertionFits_data();
    void insertionFits();
    void pathText_data();
    void pathText();
    void pathTextInSettings_data();
    void pathTextInSettings();
    void absolutePathText_data();
    void absolutePathText();
};

void TestConversions::intOrDefault_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("expected");
    QTest::newRow("digits") << QStringLiteral("123") << 7 << 123;
    QTest::newRow("leading blanks") << QStringLiteral("  42") << 7 << 42;
    QTest::newRow("plus") << QStringLiteral("+5") << 7 << 5;
    QTest::newRow("minus") << QStringLiteral("-1") << 7 << -1;
    // Written as a subtraction because 2147483648 does not fit int: a plain -2147483648 would have
    // a wider type, and a row's value must have exactly the type of its column.
    QTest::newRow("smallest int") << QStringLiteral("-2147483648") << 7 << -2147483647 - 1;
    QTest::newRow("largest int") << QStringLiteral("2147483647") << 7 << 2147483647;
    // One past the largest int. The fallback 7 is expected, neither a clamped 2147483647 nor a
    // value wrapped round to the negative end.
    QTest::newRow("above int") << QStringLiteral("2147483648") << 7 << 7;
    QTest::newRow("below int") << QStringLiteral("-2147483649") << 7 << 7;
    QTest::newRow("many digits") << QStringLiteral("99999999999999999999") << 7 << 7;
    QTest::newRow("empty") << QString() << 7 << 7;
    QTest::newRow("blank only") << QStringLiteral("  ") << 7 << 7;
    QTest::newRow("sign only") << QStringLiteral("-") << 4 << 4;
    // Blanks are accepted in front of a number but not after it: "  42" gives 42, while "12 " is
    // no number and gives the fallback.
    QTest::newRow("trailing blank") << QStringLiteral("12 ") << 7 << 7;
    QTest::newRow("fraction") << QStringLiteral("1.5") << 7 << 7;
    QTest::newRow("letters") << QStringLiteral("abc") << 1 << 1;
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << 0 << 0;
    QTest::newRow("two signs") << QStringLiteral("--3") << 0 << 0;
    QTest::newRow("blank after sign") << QStringLiteral("- 3") << 0 << 0;
    // These are Unicode digits; a parser that went by digit value would return 12 here instead of
    // the fallback 0.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << 0 << 0;
}

void TestConversions::intOrDefault() {
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(int, expected);
    QCOMPARE(IntOrDefault(text, fallback), expected);
    // No row's number equals its fallback, so a number is exactly a result other than the fallback.
    QCOMPARE(IntOf(text).has_value(), expected != fallback);
    // Ties the two functions together: for "-" with fallback 4, IntOf holds nothing and value_or
    // gives 4, the same as IntOrDefault.
    QCOMPARE(IntOf(text).value_or(fallback), expected);
}

void TestConversions::cp932Text() {
    // Empty text passes, as it holds no character that lacks a code.
    QVERIFY(IsCp932Text(QString()));
    QVERIFY(IsCp932Text(QStringLiteral("ケーキ～ab\n①")));
    // The emoji lies beyond the basic plane and takes two UTF-16 units, so this also covers
    // surrogates; the next line's é is a single unit that the code page lacks.
    QVERIFY(!IsCp932Text(QStringLiteral("a😀b")));
    QVERIFY(!IsCp932Text(QStringLiteral("café")));
}

namespace {
// Pads to two digits, so that lead 0x81 and trail 0x40 label a failure as "8140".
QString Hex2(int byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}
} // namespace

// Every byte on its own, as Windows' code page 932 maps it: below 0x80 the character of that value
// (0x1A, 0x1C and 0x7F included), 0x80 U+0080, 0xA0 and 0xFD to 0xFF the private use characters
// U+F8F0 to U+F8F3, 0xA1 to 0xDF the half-width katakana; a lead byte alone is no character.
void TestConversions::cp932SingleBytes_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("character"); // -1: a lead byte, no character alone
    for (int byte = 0; byte < 0x100; ++byte) {
        // Stays -1 for the bytes no branch below takes, 0x81 to 0x9F and 0xE0 to 0xFC, which are
        // the lead bytes.
        int character = -1;
        // The katakana keep their order in both sets, so one offset maps them: 0xB9 is 0x18 past
        // 0xA1 and gives 0xFF61 + 0x18 = 0xFF79.
        if (byte < 0x80)
            character = byte;
        else if (byte == 0x80)
            character = 0x0080;
        else if (byte == 0xA0)
            character = 0xF8F0;
        else if (byte >= 0xA1 && byte <= 0xDF)
            character = 0xFF61 + (byte - 0xA1);
        else if (byte >= 0xFD)
            character = 0xF8F1 + (byte - 0xFD);
        QTest::addRow("%02x", byte) << byte << character;
    }
}

void TestConversions::cp932SingleBytes() {
    QFETCH(int, byte);
    QFETCH(int, character);
    // Built by count and value, not from a C string, so that byte 0 too makes an array of one
    // byte.
    const QByteArray bytes(1, char(byte));
    // Starts false, so the check for an exact text further down passes only if the call itself
    // sets it.
    bool exact = false;
    const QString carried = FromCp932Carrying(bytes, &exact);
    // For a lead byte alone the two readers differ: FromCp932 gives U+FFFD and loses the value,
    // while FromCp932Carrying gives kCarriedByteBase plus the byte, from which the byte can be
    // recovered. There is no character to write back, so the row ends here.
    if (character < 0) {
        QCOMPARE(FromCp932(bytes), QString(QChar(0xFFFD)));
        QCOMPARE(carried, QString(QChar(char16_t(kCarriedByteBase + byte))));
        QVERIFY(!exact);
        return;
    }
    const QString text{QChar(char16_t(character))};
    QCOMPARE(FromCp932(bytes), text);
    QCOMPARE(carried, text);
    QVERIFY(exact);
    QCOMPARE(ToCp932(text), bytes);
    QVERIFY(HasCp932Code(char32_t(character)));
    // Between other characters too: no byte changes its neighbours or is changed by them.
    const QByteArray framed = QByteArray("A") + bytes + QByteArray("\x82\xa0") + 'B';
    // For byte 0xB1 the framed bytes are 41 B1 82 A0 42 and must read as A, ｱ, あ, B. A reader that
    // took 0xB1 for the start of a pair would swallow 0x82 and spoil the rest.
    QCOMPARE(FromCp932(framed), QStringLiteral("A") + text + QStringLiteral("あB"));
    QCOMPARE(ToCp932(QStringLiteral("A") + text + QStringLiteral("あB")), framed);
}

// Pairs whose mapping Windows fixes: the common ones, the NEC and IBM rows (a character both rows
// have is stored as Windows stores it), the user-defined area, and pairs with no character.
void TestConversions::cp932Pairs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("character");     // -1: no character
    QTest::addColumn<QByteArray>("stored"); // the bytes the character is stored as
    QTest::newRow("ideographic space") << QByteArray("\x81\x40") << 0x3000 << QByteArray("\x81\x40");
    QTest::newRow("full-width backslash") << QByteArray("\x81\x5f") << 0xFF3C << QByteArray("\x81\x5f");
    QTest::newRow("wave dash as Windows") << QByteArray("\x81\x60") << 0xFF5E << QByteArray("\x81\x60");
    QTest::newRow("first kanji") << QByteArray("\x88\x9f") << 0x4E9C << QByteArray("\x88\x9f");
    // Two pairs share this character: 87 90 reads as U+2252, but writing U+2252 gives 81 E0.
    // Reading and writing back therefore changes the bytes, and the test expects exact to be
    // false.
    QTest::newRow("NEC row duplicate") << QByteArray("\x87\x90") << 0x2252 << QByteArray("\x81\xe0");
    QTest::newRow("NEC-selected IBM kanji") << QByteArray("\xed\x40") << 0x7E8A << QByteArray("\xfa\x5c");
    QTest::newRow("IBM kanji") << QByteArray("\xfa\x5c") << 0x7E8A << QByteArray("\xfa\x5c");
    QTest::newRow("IBM not sign") << QByteArray("\xfa\x54") << 0xFFE2 << QByteArray("\x81\xca");
    QTest::newRow("last IBM kanji") << QByteArray("\xfc\x4b") << 0x9ED1 << QByteArray("\xfc\x4b");
    QTest::newRow("user-defined first") << QByteArray("\xf0\x40") << 0xE000 << QByteArray("\xf0\x40");
    // The area has 10 lead bytes, 0xF0 to 0xF9, with 188 trail bytes each, 1880 characters in all,
    // so the last one is 0xE000 + 1879 = 0xE757.
    QTest::newRow("user-defined last") << QByteArray("\xf9\xfc") << 0xE757 << QByteArray("\xf9\xfc");
    // The stored column is left empty in the rows without a character, as the test returns before
    // it compares that column.
    QTest::newRow("none after the symbols") << QByteArray("\x81\xad") << -1 << QByteArray();
    QTest::newRow("none, ASCII trail") << QByteArray("\x85\x40") << -1 << QByteArray();
    QTest::newRow("none after the IBM rows") << QByteArray("\xfc\x4c") << -1 << QByteArray();
}

void TestConversions::cp932Pairs() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, character);
    QFETCH(QByteArray, stored);
    // Starts true, the opposite of the single-byte test, so that a pair with no character shows
    // the call clearing it.
    bool exact = true;
    const QString carried = FromCp932Carrying(bytes, &exact);
    if (character < 0) {
        // One unit, as Windows reads it: both bytes are shown as bytes, the trail byte is no character.
        QCOMPARE(FromCp932(bytes), QString(QChar(0xFFFD)));
        // The uchar casts matter where char is signed: 0x81 would otherwise be -127 and give a
        // character below the base.
        QCOMPARE(carried, QString(QChar(char16_t(kCarriedByteBase + uchar(bytes[0])))) +
                              QChar(char16_t(kCarriedByteBase + uchar(bytes[1]))));
        QVERIFY(!exact);
        return;
    }
    const QString text{QChar(char16_t(character))};
    QCOMPARE(FromCp932(bytes), text);
    QCOMPARE(carried, text);
    QCOMPARE(ToCp932(text), stored);
    // Exact means that writing the text back gives the same bytes, not merely that each byte was
    // readable: ED 40 has a character, yet is stored as FA 5C and so is not exact.
    QCOMPARE(exact, stored == bytes);
}

// Every lead byte with every trail byte: a pair is one character or none; its character is stored as a
// pair that reads back as the same character, and the text is exact only when that pair is the same.
void TestConversions::cp932EveryPair() {
    // Counts the pairs that have a character. Without the check after the loops, a decoder that
    // answered U+FFFD to everything would pass, since each such pair takes the early way out.
    int characters = 0;
    // The range also spans the half-width katakana, 0xA1 to 0xDF, which are characters of one
    // byte; the test on the lead byte is there to leave such values out.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932LeadByte(uchar(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F lies inside the range but is no trail byte: 83 7F reads as two characters, as
            // the lone lead byte test shows, and would fail the size check below.
            if (trail == 0x7F)
                continue;
            const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
            const QString text = FromCp932(pair);
            bool exact = true;
            const QString carried = FromCp932Carrying(pair, &exact);
            // Kept in a variable because the messages below take a bare pointer into its data,
            // which must outlive each check.
            const QByteArray where = Hex2(lead).toLatin1() + Hex2(trail).toLatin1();
            // Holds for a pair without a character as well: FromCp932 gives one U+FFFD for both
            // bytes, not one for each.
            QVERIFY2(text.size() == 1, where.constData());
            if (text.at(0) == QChar(0xFFFD)) {
                QVERIFY2(!exact && carried.size() == 2 && IsCarriedByte(carried.at(0)) &&
                             IsCarriedByte(carried.at(1)),
                         where.constData());
                continue;
            }
            ++characters;
            QVERIFY2(carried == text, where.constData());
            const QByteArray stored = ToCp932(text);
            // A character read from two bytes must not be written as a single byte, or the length
            // of a field that is read and saved would change.
            QVERIFY2(stored.size() == 2 && IsCp932LeadByte(uchar(stored[0])), where.constData());
            QVERIFY2(FromCp932(stored) == text, where.constData());
            QVERIFY2(exact == (stored == pair), where.constData());
            // In a text, with the control bytes around it.
            const QByteArray framed = QByteArray("\x1a") + pair + QByteArray("\x7f");
            QVERIFY2(FromCp932(framed) == QChar(0x1A) + text + QChar(0x7F), where.constData());
        }
    }
    // JIS X 0208's 6879 characters and the user-defined area's 1880 are all there, and more.
    QVERIFY(characters > 6879 + 1880);
}

// A lead byte that no trail byte follows is no character, and the byte after it is itself.
void TestConversions::cp932LoneLeadByte() {
    // 0x1A is below 0x40, where trail bytes begin, so it survives as a character of its own. In 85
    // 40, by contrast, the second byte is a possible trail byte and is taken together with the
    // lead.
    QCOMPARE(FromCp932(QByteArray("\x83\x1a")), QString(QChar(0xFFFD)) + QChar(0x1A));
    QCOMPARE(FromCp932(QByteArray("A\x83")), QStringLiteral("A") + QChar(0xFFFD));
    bool exact = true;
    QCOMPARE(FromCp932Carrying(QByteArray("\x83\x7f"), &exact),
             QString(QChar(char16_t(kCarriedByteBase + 0x83))) + QChar(0x7F));
    QVERIFY(!exact);
}

void TestConversions::lowBits() {
    // Negative numbers wrap as in two's complement: -1 gives 0xFFFF, and -65535 is -65536 + 1,
    // which leaves 1. Nothing is clamped: 300 becomes 300 - 256 = 44.
    QCOMPARE(Low16(-1), uint16_t(0xFFFF));
    QCOMPARE(Low16(65536 + 3), uint16_t(3));
    QCOMPARE(Low16(-65535), uint16_t(1));
    QCOMPARE(Low8(300), uint8_t(44));
    QCOMPARE(Low8(-1), uint8_t(255));
}

void TestConversions::splitThreeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<Three>("expected");
    // Converted to QChar here because that is the column's type; a QLatin1Char put straight into a
    // row would not match it.
    const QChar slash = QLatin1Char('/');
    const QChar colon = QLatin1Char(':');
    QTest::newRow("full date") << QStringLiteral("1999/12/28") << slash << Three{1999, 12, 28};
    QTest::newRow("two parts") << QStringLiteral("2000/1") << slash << Three{2000, 1, 0};
    // Two delimiters in a row enclose an empty part that counts as 0. If they were merged, 5 would
    // move into the second place.
    QTest::newRow("empty middle") << QStringLiteral("2000//5") << slash << Three{2000, 0, 5};
    QTest::newRow("leading delimiter") << QStringLiteral("/12/28") << slash << Three{0, 12, 28};
    QTest::newRow("delimiter at the end") << QStringLiteral("1999/12/") << slash << Three{1999, 12, 0};
    QTest::newRow("one part and delimiter") << QStringLiteral("1999/") << slash << Three{1999, 0, 0};
    QTest::newRow("fourth part ignored") << QStringLiteral("1999/12/28/7") << slash << Three{1999, 12, 28};
    QTest::newRow("one number") << QStringLiteral("7") << slash << Three{7, 0, 0};
    QTest::newRow("delimiter alone") << QStringLiteral("/") << slash << Three{0, 0, 0};
    QTest::newRow("not a number") << QStringLiteral("ab/3") << slash << Three{0, 3, 0};
    // Each part is cut to its low 16 bits, as Low16 does: -1 becomes 0xFFFF, and 70000 in the next
    // row becomes 70000 - 65536 = 4464.
    QTest::newRow("negative part") << QStringLiteral("-1/2/3") << slash << Three{0xFFFF, 2, 3};
    QTest::newRow("over 16 bits") << QStringLiteral("70000/1/1") << slash << Three{70000 - 65536, 1, 1};
    QTest::newRow("full time") << QStringLiteral("23:59:59") << colon << Three{23, 59, 59};
    QTest::newRow("time with colon at the end") << QStringLiteral("12:30:") << colon << Three{12, 30, 0};
    // With the colon as delimiter the whole of "12/30" is one part, and it is no number, so it
    // counts as 0; the leading digits 12 are not picked out of it.
    QTest::newRow("other delimiter is text") << QStringLiteral("12/30") << colon << Three{0, 0, 0};
}

void TestConversions::splitThreeNumbers() {
    QFETCH(QString, text);
    QFETCH(QChar, delimiter);
    QFETCH(Three, expected);
    QCOMPARE(SplitThreeNumbers(text, delimiter), expected);
}

void TestConversions::calories_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("expected");
    QTest::newRow("whole") << QStringLiteral("250") << true << 250u;
    QTest::newRow("fraction truncated") << QStringLiteral("12.9") << true << 12u;
    // The fraction is dropped toward zero before the value is wrapped to 32 bits: -2.7 becomes -2,
    // and 4294967296 - 2 = 4294967294. Rounding down would give 4294967293.
    QTest::newRow("negative fraction toward zero") << QStringLiteral("-2.7") << true << 4294967294u;
    QTest::newRow("negative") << QStringLiteral("-5") << true << 4294967291u;
    // Empty text is accepted as 0, while the single blank further down is refused, although blanks
    // around a number are allowed.
    QTest::newRow("empty") << QString() << true << 0u;
    QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000u;
    QTest::newRow("signed exponent") << QStringLiteral("15E-1") << true << 1u;
    QTest::newRow("leading point") << QStringLiteral(".5") << true << 0u;
    QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5u;
    QTest::newRow("blanks around") << QStringLiteral(" 8 ") << true << 8u;
    QTest::newRow("low 32 bits") << QStringLiteral("4294967296") << true << 0u;
    QTest::newRow("low 32 bits plus one") << QStringLiteral("4294967297") << true << 1u;
    // 1e19 is above the signed 64-bit maximum of about 9.2e18 and gives 0, not its own low 32
    // bits, which would be 0x89E80000. The text still counts as a number, so ok stays true.
    QTest::newRow("outside 64 bits") << QStringLiteral("1e19") << true << 0u;
    // Too large even for a double, yet still accepted with value 0, whereas the word "inf" below
    // is refused: what counts is how the text is written, not whether its value is finite.
    QTest::newRow("outside double") << QStringLiteral("9e9999") << true << 0u;
    QTest::newRow("lone minus") << QStringLiteral("-") << false << 0u;
    QTest::newRow("lone point") << QStringLiteral(".") << false << 0u;
    QTest::newRow("blank") << QStringLiteral(" ") << false << 0u;
    QTest::newRow("comma separator") << QStringLiteral("1,5") << false << 0u;
    QTest::newRow("exponent without digits") << QStringLiteral("1e") << false << 0u;
    QTest::newRow("infinity") << QStringLiteral("inf") << false << 0u;
    QTest::newRow("not a number") << QStringLiteral("nan") << false << 0u;
    QTest::newRow("letters") << QStringLiteral("abc") << false << 0u;
}

void TestConversions::calories() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint, expected);
    const CaloriesResult result = CaloriesOf(text);
    QCOMPARE(result.ok, ok);
    // The value is compared for accepted text alone; the 0u in the refused rows only fills the
    // column.
    if (ok)
        QCOMPARE(result.value, expected);
}

void TestConversions::memoTextToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << QStringLiteral("Cake") << QByteArray("Cake");
    QTest::newRow("lines joined by CR LF") << QStringLiteral("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("Japanese") << QStringLiteral("ケーキ") << ToCp932(QStringLiteral("ケーキ"));
    // The half-width forms take one byte each, 3 in all, where the full-width word of the row
    // above takes two bytes a character, 6 in all.
    QTest::newRow("half-width katakana, one byte each")
        << QStringLiteral("ｹｰｷ") << QByteArray("\xB9\xB0\xB7");
    QTest::newRow("exactly 255 bytes") << QString(255, QLatin1Char('x')) << QByteArray(255, 'x');
    QTest::newRow("cut by bytes") << QString(300, QLatin1Char('x')) << QByteArray(255, 'x');
    // 128 double-byte characters are 256 bytes; the 128th would end past byte 255.
    QTest::newRow("cut at a character boundary")
        << QString(128, QChar(0x3042)) << ToCp932(QString(127, QChar(0x3042)));
    // The line break becomes CR LF and would fill bytes 255 and 256. The CR alone would still fit,
    // but the two are kept or dropped together, and the y behind them goes too, as the text is cut
    // there and not closed up.
    QTest::newRow("CR LF counted in the cut")
        << QString(254, QLatin1Char('x')) + QStringLiteral("\ny") << QByteArray(254, 'x');
}

void TestConversions::memoTextToBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QByteArray bytes = MemoTextToBytes(text);
    QCOMPARE(bytes, expected);
    // States the limit apart from the expected bytes, so that a new row with a wrong, longer
    // expectation fails as well.
    QVERIFY(bytes.size() <= 255);
}

void TestConversions::bytesToMemoText() {
    QCOMPARE(BytesToMemoText(ToCp932(QStringLiteral("いちご\r\nみかん"))), QStringLiteral("いちご\nみかん"));
    // The line break counts as the two bytes it is stored as: 3 characters of two bytes, 2 for CR
    // LF and 3 more of two bytes are 6 + 2 + 6 = 14, though the text holds 7 characters.
    QCOMPARE(StoredByteCount(QStringLiteral("いちご\nみかん")), 14);
}

void TestConversions::infoCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // The length is passed explicitly because the literal contains zero bytes, at the first of
    // which a plain C string would end.
    QTest::newRow("two letters") << QStringLiteral("AB") << QByteArray("AB\0\0\0", 5);
    QTest::newRow("four letters") << QStringLiteral("NONE") << QByteArray("NONE\0", 5);
    QTest::newRow("empty") << QString() << QByteArray(5, '\0');
    QTest::newRow("two double-byte") << QStringLiteral("あい") << ToCp932(QStringLiteral("あい")) + '\0';
    // The a and あ take 3 bytes, and い would take the fourth and fifth. The fifth byte is zero in
    // all these rows, so い is dropped whole and two zeros follow.
    QTest::newRow("no half character")
        << QStringLiteral("aあい") << ToCp932(QStringLiteral("aあ")) + QByteArray(2, '\0');
}

void TestConversions::infoCode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const std::array<char, 5> bytes = InfoCodeBytes(text);
    QCOMPARE(QByteArray(bytes.data(), 5), expected);
}

void TestConversions::insertionFits_data() {
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("kept");
    // Whether the insertion fits whole, once its characters with no code are left out.
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << QStringLiteral("ab") << QStringLiteral("abc") << 3 << QStringLiteral("abc")
                          << true;
    QTest::newRow("typed past the limit")
        << QStringLiteral("abc") << QStringLiteral("abcd") << 3 << QStringLiteral("abc") << false;
    QTest::newRow("paste cut") << QString() << QStringLiteral("abcdef") << 4 << QStringLiteral("abcd")
                               << false;
    // The insertion is "bc" between a and d. Those two take 2 of the 3 bytes, leaving room for b
    // alone; the d behind the insertion was there before and is not what gets cut.
    QTest::newRow("paste in the middle")
        << QStringLiteral("ad") << QStringLiteral("abcd") << 3 << QStringLiteral("abd") << false;
    QTest::newRow("double-byte not split")
        << QStringLiteral("a") << QStringLiteral("aあい") << 4 << QStringLiteral("aあ") << false;
    QTest::newRow("double-byte fits exactly")
        << QStringLiteral("ab") << QStringLiteral("abあ") << 4 << QStringLiteral("abあ") << true;
    // "ab" leaves one byte, too few for CR LF. The c after the break would fit, but the insertion
    // is cut at its first character that does not.
    QTest::newRow("line break takes two")
        << QStringLiteral("ab") << QStringLiteral("ab\nc") << 3 << QStringLiteral("ab") << false;
    // Only the middle counts as inserted: the x at each end is common to both texts, which leaves
    // "yyyy". With 2 bytes taken by the ends, 3 of the 5 remain and one y is lost.
    QTest::newRow("replacing a selection")
        << QStringLiteral("xxxx") << QStringLiteral("xyyyyx") << 5 << QStringLiteral("xyyyx") << false;
    // The emoji has no code, so it is left out rather than found too long, and neither half of its
    // surrogate pair may stay behind. Nothing that could be stored was cut, hence true.
    QTest::newRow("surrogate pair kept whole")
        << QStringLiteral("a") << QStringLiteral("a😀") << 2 << QStringLiteral("a") << true;
    QTest::newRow("character with no code left out")
        << QStringLiteral("ab") << QStringLiteral("abé") << 3 << QStringLiteral("ab") << true;
}

void TestConversions::insertionFits() {
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(int, maxBytes);
    QFETCH(QString, kept);
    QFETCH(bool, whole);
    const TextRange inserted = InsertedRange(previous, current);
    const int keep = FittingInsertionLength(current, inserted, maxBytes);
    // Rebuilds the text with the insertion cut to its first keep units. For "ad" and "abcd" the
    // insertion is at 1 with length 2 and keep is 1: left(2) gives "ab", mid(3) gives "d".
    const QString result =
        current.left(inserted.position + keep) + current.mid(inserted.position + inserted.length);
    QCOMPARE(result, kept);
    // Asked separately because the kept length cannot tell: in the row with é nothing of the
    // insertion is kept, and it still counts as fitting whole.
    QCOMPARE(InsertionFits(current, inserted, maxBytes), whole);
}

void TestConversions::pathText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("carries");
    // Left empty where no fixed text is expected; such rows are still compared with ShownFileName
    // in the test.
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("/home/u/snacks") << false << QStringLiteral("/home/u/snacks");
    QTest::newRow("UTF-8") << QByteArray("/home/u/おやつ") << false << QStringLiteral("/home/u/おやつ");
    QTest::newRow("UTF-8 beyond the basic plane")
        << QByteArray("/\xF0\x9F\x8D\xAA/a") << false << QStringLiteral("/\U0001F36A/a");
    // プリン in Shift-JIS, as a folder copied from Windows media names itself; "v" is its own byte.
    QTest::newRow("Shift-JIS folder")
        << QByteArray("/media/\x83v\x83\x8a\x83\x93/x") << true << QStringLiteral("/media/プリン/x");
    // Two encodings in one path: neither a UTF-8 nor a Shift-JIS reading of the whole could show
    // both names, so the parts have to be read separately.
    QTest::newRow("Shift-JIS under a UTF-8 parent")
        << QByteArray("/おやつ/\x83\x50\x81\x5b\x83\x4c") << true << QStringLiteral("/おやつ/ケーキ");
    QTest::newRow("Shift-JIS beside a character beyond the basic plane")
        << QByteArray("/\xF0\x9F\x8D\xAA\x83v") << true << QString();
    // The literal is split before the b, a hexadecimal digit that would otherwise be read as part
    // of the escape \x80.
    QTest::newRow("bytes that are neither") << QByteArray("/a\xFF\xFE\x80"
                                                          "b")
                                            << true << QString();
    QTest::newRow("a lone lead byte at the end") << QByteArray("/a/\x83") << true << QString();
    // ED B2 83 follows the UTF-8 bit pattern for U+DC83, a surrogate, which UTF-8 forbids. It must
    // be kept as three raw bytes, or the path would not come back the same.
    QTest::newRow("a surrogate written as UTF-8") << QByteArray("/\xED\xB2\x83") << true << QString();
    QTest::newRow("empty") << QByteArray() << false << QString();
}

void TestConversions::pathText() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, carries);
    QFETCH(QString, shown);
    const QString text = platform::PathText(bytes);
    // The rule the rest depends on: whatever the bytes are, the text made of them gives the same
    // bytes back, so the file can still be opened by it.
    QCOMPARE(platform::PathBytes(text), bytes);
    QCOMPARE(platform::CarriesBytes(text), carries);
    // A plain text is the path itself, for Qt's classes as for the eye.
    if (!carries)
        QCOMPARE(text, QString::fromUtf8(bytes));
    if (!shown.isEmpty())
        QCOMPARE(platform::ShownPath(text), shown);
    QCOMPARE(platform::ShownPath(text), ShownFileName(bytes));
    // The parts split where the bytes do.
    const qsizetype slash = bytes.lastIndexOf('/');
    // For /home/u/snacks the last slash is at 7, so the name is "snacks" and the parent "/home/u".
    // Without a slash the index is -1, and mid(0) is the whole path.
    QCOMPARE(platform::PathBytes(platform::PathNameText(text)), bytes.mid(slash + 1));
    // Leaves out paths directly under the root, where left(0) would be empty although the parent
    // is "/", and paths with no slash at all.
    if (slash > 0)
        QCOMPARE(platform::PathBytes(platform::ParentPathText(text)), bytes.left(slash));
}

void TestConversions::pathTextInSettings_data() {
    // Calls the other data function directly, so a path added there is tested in the settings file
    // too.
    pathText_data();
}

// A folder of the history is written to the settings file and read back byte for byte, also where its
// bytes are no UTF-8; a plain folder is written as before.
void TestConversions::pathTextInSettings() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, carries);
    const QString text = platform::PathText(bytes);
    const QByteArray line = platform::EscapedSettingsText(text);
    // The file stays UTF-8 text.
    QVERIFY(QString::fromUtf8(line).toUtf8() == line);
    if (!carries)
        QCOMPARE(line, bytes);
    const std::optional<QString> read = platform::PlainSettingsText(QVariant(line));
    // Must come before the dereference below, as reading an empty optional is undefined.
    QVERIFY(read.has_value());
    QCOMPARE(platform::PathBytes(*read), bytes);
    // Followed by a hex digit, an escape still ends where it should.
    const QString followed = text + QStringLiteral("be");
    const std::optional<QString> readFollowed =
        platform::PlainSettingsText(QVariant(platform::EscapedSettingsText(followed)));
    QVERIFY(readFollowed.has_value());
    // Both b and e are hexadecimal digits: an escape that ran on for as long as digits follow
    // would swallow them and change the last byte of the path.
    QCOMPARE(platform::PathBytes(*readFollowed), bytes + "be");
}

void TestConversions::absolutePathText_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("absolute"); // "@" stands for the current folder's bytes
    QTest::newRow("absolute, clean") << QByteArray("/a/\x83v") << QByteArray("/a/\x83v");
    // Cleaned without looking at the disk, as the folders need not exist: the dot goes, the
    // doubled slash becomes one, b and the .. after it cancel out, and the slash at the end is
    // dropped.
    QTest::newRow("dots and doubled slashes") << QByteArray("/a/./\x83v//b/../") << QByteArray("/a/\x83v");
    QTest::newRow("relative") << QByteArray("\x83v/x") << QByteArray("@/\x83v/x");
    QTest::newRow("current folder") << QByteArray(".") << QByteArray("@");
    QTest::newRow("root") << QByteArray("/") << QByteArray("/");
}

void TestConversions::absolutePathText() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, absolute);
    char current[4096];
    // getcwd returns null when the path does not fit the buffer; the test then stops here instead
    // of reading an unset array.
    QVERIFY(::getcwd(current, sizeof current));
    // With /home/u as the current folder, the relative row expects /home/u/ followed by the
    // unchanged bytes. For the root the mark is replaced by nothing, since "@/" would otherwise
    // turn into two slashes.
    absolute.replace("@", QByteArray(current) == "/" ? QByteArray() : QByteArray(current));
    QCOMPARE(platform::PathBytes(platform::AbsolutePathText(path)), absolute);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
