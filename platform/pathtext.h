#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Paths as the windows carry them. A folder or file path travels through fields, lists and settings as
// text, yet names the system's bytes, which need not be UTF-8: a folder copied from Windows media keeps
// its Shift-JIS name. The text is the bytes decoded as UTF-8 with every byte that is no UTF-8 carried as
// the lone surrogate U+DC80 + the byte (FromUtf8Carrying), so the text gives back exactly the bytes it was
// made from. A UTF-8 path is its plain text.
namespace platform {

// The carrying text of a path given as the system's bytes.
QString PathText(QByteArrayView bytes);
// The system's bytes of a carrying text: carried bytes as themselves, every other character as UTF-8.
QByteArray PathBytes(QStringView text);
// Whether the text carries any byte that is no UTF-8 (so that Qt's file classes cannot name it).
bool CarriesBytes(QStringView text);
// The path for the eye, part by part: UTF-8 where the part's bytes are UTF-8, else Shift-JIS
// (ShownFileName).
QString ShownPath(QStringView text);
// The carrying text of path made absolute (a relative path is taken from the process's current folder)
// and clean: no "." or ".." parts, no doubled or trailing "/".
QString AbsolutePathText(const QByteArray &path);
// The folder part of an absolute carrying text: everything before the last "/", "/" for a path at the
// root.
QString ParentPathText(const QString &path);
// The last part of a carrying text, after its last "/".
QString PathNameText(const QString &path);

} // namespace platform
