#pragma once

#include <QByteArray>
#include <QString>

// The one conversion between the program's Unicode texts and the Shift-JIS (code page 932) bytes of
// snack files.
QString FromCp932(const QByteArray &bytes);
QByteArray ToCp932(const QString &text);
// The longest prefix of Shift-JIS bytes of at most maxBytes that does not end inside a double-byte
// character.
QByteArray CutCp932(const QByteArray &bytes, int maxBytes);
// True when the byte starts a double-byte Shift-JIS character.
bool IsCp932LeadByte(unsigned char byte);
