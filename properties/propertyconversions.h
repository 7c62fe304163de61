#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct SnackHeader;

// The text forms of the property panel: how a control's text becomes a header value and back.
// No widget here; the panel's handlers read a control, convert, and store.

// Largest text of a length-prefixed text field, in Shift-JIS bytes.
constexpr int kTextAreaBytes = 255;
// Bytes of the info code that hold characters; a fifth zero byte follows.
constexpr int kInfoCodeChars = 4;

// Integer conversion with a default: leading blanks, an optional sign and decimal digits give their
// value; any other text (empty, a trailing blank, a fraction, hexadecimal, a value outside the signed
// 32-bit range) gives the fallback.
int IntOrDefault(const QString &text, int fallback);
// The same conversion, with none where IntOrDefault gives its fallback.
std::optional<int> IntOf(const QString &text);

// Low 16 and low 8 bits: the value modulo 65536 or 256, so -1 gives 0xFFFF or 0xFF.
constexpr uint16_t Low16(int value) {
    return static_cast<uint16_t>(value);
}
constexpr uint8_t Low8(int value) {
    return static_cast<uint8_t>(value);
}

// Three numbers of a date "y/m/d" or a time "h:m:s": each part through the integer conversion with
// default 0, taken modulo 65536. Missing parts are 0; an empty part is 0 but still counts as a part;
// a delimiter at the very end only ends the last number; everything after the third part is ignored.
std::array<uint16_t, 3> SplitThreeNumbers(const QString &text, QChar delimiter);

// Calories from their text. The empty text is 0. Otherwise the text must be a decimal floating-point
// number (leading and trailing blanks, optional sign, digits with "." as the separator, optional
// exponent); ok is false for anything else. The number is truncated toward zero to 64 bits and its
// low 32 bits are the value; a number outside the 64-bit range gives 0.
struct CaloriesResult {
    bool ok;
    uint32_t value;
};
CaloriesResult CaloriesOf(const QString &text);

// A memo's text (lines separated by "\n") as the Shift-JIS bytes of its field: lines joined by CR LF,
// cut to its longest prefix of whole characters of at most 255 bytes (a CR LF pair is one character).
QByteArray MemoTextToBytes(const QString &memoText);
// The stored bytes of a text field as a memo shows them: CR LF pairs become line breaks.
QString BytesToMemoText(const QByteArray &bytes);
// Whether every character of a text has a Shift-JIS form (the conversion stores 0xFC 0xFC for one that
// has none).
bool IsCp932Text(const QString &text);
// Bytes a control's text takes when stored, before any cut: Shift-JIS, each line break as CR LF.
int StoredByteCount(const QString &text);

// The info code's five bytes from the edit's text: its first whole characters of at most four bytes,
// then zero bytes.
std::array<char, 5> InfoCodeBytes(const QString &text);

// The texts the panel shows for header fields: the info code (its first four bytes, ending early at a
// zero byte), the opened date "year/month/day" and time "hour:minute:second" in unsigned decimal.
QString InfoCodeText(const SnackHeader &header);
QString OpenedDateText(const SnackHeader &header);
QString OpenedTimeText(const SnackHeader &header);

// What an edit put into a text: the characters of current between the head and the tail it shares
// with previous.
struct TextRange {
    int position;
    int length;
};
TextRange InsertedRange(const QString &previous, const QString &current);
// How many characters of the inserted range, from its start and in whole characters, can stay so
// that the text takes at most maxBytes when stored. A head and tail already over the limit keep
// none of the insertion.
int FittingInsertionLength(const QString &current, TextRange inserted, int maxBytes);
// The inserted range of current without the characters that have no Shift-JIS code: those would be
// stored as something else. removed gets the characters taken out.
QString WithoutUncodedCharacters(const QString &current, TextRange inserted, QString &removed);
// Whether the inserted range of current fits whole: its characters that have a Shift-JIS code, with
// the text around them, take at most maxBytes when stored. An input method's conversion is a word:
// it goes in whole or not at all.
bool InsertionFits(const QString &current, TextRange inserted, int maxBytes);
