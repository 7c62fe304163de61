#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>

// What tastrell-cli writes: a stream that remembers its first failed write, the escape of texts for a
// terminal line, and a JSON writer. Everything written is UTF-8.

namespace cli {

// A stdio stream written through, with the errno of the first write or flush that failed.
class Sink {
public:
    explicit Sink(FILE *stream) : m_stream(stream) {}
    void write(QByteArrayView bytes);
    void write(const QByteArray &bytes) { write(QByteArrayView(bytes)); }
    void write(const QString &text) { write(QByteArrayView(text.toUtf8())); }
    // Flushes what is buffered; false when any write so far failed.
    bool finish();
    bool failed() const { return m_err != 0; }
    int err() const { return m_err; }
    FILE *stream() const { return m_stream; }

private:
    FILE *m_stream;
    int m_err = 0;
};

// A text for one line of a terminal: every character that could move the cursor, change the terminal or
// hide what follows is written as an escape, so that a name or text never spans lines or fakes another.
// A backslash is "\\"; line feed, carriage return, tab and escape are "\n", "\r", "\t", "\e"; other
// control characters (U+0000 to U+001F, U+007F) and every byte that no character decodes from are
// "\xHH" (the byte); the C1 controls (U+0080 to U+009F), the line and paragraph separators and the
// bidirectional controls are "\uHHHH". Everything else is itself.
QString TerminalText(const QString &text);

// A path given as the system's bytes, for a terminal line: UTF-8 where it decodes, escaped as above
// where it does not.
QString TerminalPath(QByteArrayView path);
// Appends the same line text to out as UTF-8 bytes: the path's own bytes where it is UTF-8 that needs no
// escape, with no text made on the way (a check writes one such line a file).
void AppendTerminalPath(QByteArray &out, QByteArrayView path);

// The system's message for an errno value, in the language of the locale's messages where the system
// has it, as UTF-8.
QString SystemMessage(int err);
// The errno value's symbolic name ("ENOENT"), or "errno N" when it has none.
QByteArray ErrnoName(int err);

// Bytes as lower-case hexadecimal digits, two a byte.
QByteArray Hex(QByteArrayView bytes);

// A JSON document written as it goes, two spaces a level, one member or element a line.
class JsonWriter {
public:
    explicit JsonWriter(QByteArray &out) : m_out(out) {}
    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    // The name of the next member of the open object.
    void key(const char *name);
    // A string: control characters, the line and paragraph separators and the bidirectional controls
    // as \u escapes; a byte carried in the text (no character) as U+FFFD.
    void string(const QString &text);
    void latin1(const char *text);
    void number(int64_t value);
    void boolean(bool value);
    void null();
    // The hexadecimal bytes as a string, or null.
    void hexOrNull(QByteArrayView bytes, bool isNull);
    // Depth of open arrays and objects.
    int depth() const { return m_depth; }

private:
    void beforeValue();
    void indent();
    void open(char bracket);
    void close(char bracket);
    QByteArray &m_out;
    int m_depth = 0;
    bool m_first = true;     // nothing yet in the open array or object
    bool m_afterKey = false; // a member's name was written, its value comes next
};

// A JSON string literal, quotes included, escaped as JsonWriter::string escapes it.
void AppendJsonString(QByteArray &out, const QString &text);

} // namespace cli
