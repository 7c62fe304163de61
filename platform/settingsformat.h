#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

// The settings file's format: the INI layout Qt's native format writes on this platform (so that files
// written by earlier versions read back, and the other way round), but every value read is kept as the
// raw text of its line. Qt's own reader turns "@Variant(...)" and its kin into serialized Qt types as the
// file is read, trusting lengths written in the text; here nothing in the file is ever decoded but the
// plain texts and numbers the program stores.
namespace platform {

// The format to open the settings with: QSettings(PlainSettingsFormat(), QSettings::UserScope, ...).
// It lives where the native format does; tests point it elsewhere with SetPlainSettingsFolder.
QSettings::Format PlainSettingsFormat();
void SetPlainSettingsFolder(const QString &folder);

// The text a value read through PlainSettingsFormat stands for: quotes and escapes resolved, a list
// ("a, b") joined with ", ", "@@" at the start read as "@". Nothing when the value is missing or is
// written as a serialized type ("@Variant(...)", "@ByteArray(...)", any other "@" form). A value set
// through the same QSettings is taken as it is.
std::optional<QString> PlainSettingsText(const QVariant &stored);

// The raw bytes of one value as Qt's INI writer would put them on a line: UTF-8, control characters
// and quotes escaped, quoted when the text holds ',', ';' or '=' or starts or ends with a blank, and a
// leading '@' doubled. Half a surrogate pair (a path's carried byte, platform/pathtext.h) is written as
// its "\x" escape, so the text reads back exactly.
QByteArray EscapedSettingsText(const QString &text);

} // namespace platform
