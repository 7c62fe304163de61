#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The one conversion between the program's Unicode texts and the Shift-JIS (code page 932) bytes of
// snack files, byte for byte as Windows converts them: every byte below 0x80 is that character, 0x80
// is U+0080, 0xA0 and 0xFD to 0xFF are U+F8F0 to U+F8F3. A lead byte without a trail byte, or a pair
// Windows has no character for, is U+FFFD.
QString FromCp932(const QByteArray &bytes);
// Characters with no Shift-JIS code come out as FC FC, which is no character: store only texts for
// which HasCp932Code holds. The marks that Linux input methods give in their Unicode forms (〜 − — ‖ ¢
// £ ¬ ¥) are stored as the codes Windows programs store for them.
QByteArray ToCp932(const QString &text);
// Whether a character (a code point) has a Shift-JIS code.
bool HasCp932Code(char32_t character);
// The longest prefix of Shift-JIS bytes of at most maxBytes that does not end inside a double-byte
// character.
QByteArray CutCp932(const QByteArray &bytes, int maxBytes);
// True when the byte starts a double-byte Shift-JIS character.
bool IsCp932LeadByte(unsigned char byte);

// A file name or path as the system gave it, for the eye, part by part: UTF-8 where the bytes are UTF-8, else
// Shift-JIS, as the names of files copied from Windows media often are. Opening, saving and deleting use the
// bytes.
QString ShownFileName(const QByteArray &bytes);

// Texts that keep every byte they were decoded from. A byte that no character decodes from is carried
// as the lone low surrogate U+DC80 + the byte (no decoding ever yields one), so that whoever shows the
// text can show that byte as a byte. exact, when given, tells whether the text is exactly the bytes:
// no byte was carried, and the text encodes back to the same bytes.
constexpr char16_t kCarriedByteBase = 0xDC80;
// For a character that is not the second half of a surrogate pair (a UTF-8 text's characters beyond
// the first plane use the same range there).
inline bool IsCarriedByte(QChar c) {
    return c.unicode() >= kCarriedByteBase && c.unicode() <= kCarriedByteBase + 0xFF;
}
// Shift-JIS (code page 932) bytes; both bytes of a pair without a character are carried, as is a lead
// byte without a trail byte.
QString FromCp932Carrying(QByteArrayView bytes, bool *exact = nullptr);
// UTF-8 bytes, as file names on this system are meant to be.
QString FromUtf8Carrying(QByteArrayView bytes, bool *exact = nullptr);
