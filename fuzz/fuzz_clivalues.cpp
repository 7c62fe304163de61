// libFuzzer target: the values and names tastrell-cli takes on its command line. The first byte picks an
// option of set, the rest is its value, as the system's bytes; the same bytes are a name to show and a
// command line to parse (words split at zero bytes).
#include "cli/cliargs.h"
#include "cli/clioutput.h"
#include "cli/clivalues.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {
// Undoes TerminalText: the escapes back to the bytes a name was.
QByteArray Unescape(const QString &shown) {
    QByteArray bytes;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) != QLatin1Char('\\')) {
            const qsizetype length = shown.at(i).isHighSurrogate() ? 2 : 1;
            bytes += shown.mid(i, length).toUtf8();
            i += length - 1;
            continue;
        }
        if (++i >= shown.size())
            abort();
        const char16_t c = shown.at(i).unicode();
        if (c == u'\\')
            bytes += '\\';
        else if (c == u'n')
            bytes += '\n';
        else if (c == u'r')
            bytes += '\r';
        else if (c == u't')
            bytes += '\t';
        else if (c == u'e')
            bytes += '\x1b';
        else if (c == u'x') {
            bool ok = false;
            bytes += char(shown.mid(i + 1, 2).toUInt(&ok, 16));
            if (!ok)
                abort();
            i += 2;
        } else if (c == u'u') {
            bool ok = false;
            const char16_t code = char16_t(shown.mid(i + 1, 4).toUInt(&ok, 16));
            if (!ok)
                abort();
            bytes += QString(QChar(code)).toUtf8();
            i += 4;
        } else {
            abort();
        }
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    const std::vector<cli::SetOption> &options = cli::SetOptions();
    const cli::SetOption &option = options[data[0] % options.size()];

    // A value is taken, with a change that keeps the header's texts within their areas, or refused with
    // a reason.
    const cli::Change change = cli::SetValueChange(QByteArray(option.name), bytes);
    if (bool(change.store) == !change.error.isEmpty())
        abort();
    // Only a text may be empty: an empty number, code or date is an unset variable, never 0.
    const bool isText = qstrcmp(option.name, "name") == 0 || qstrcmp(option.name, "comment") == 0 ||
                        qstrcmp(option.name, "rights") == 0 || qstrcmp(option.name, "info-code") == 0;
    if (!isText && change.store && bytes.trimmed().isEmpty())
        abort();
    if (change.store) {
        std::array<uint8_t, kHeaderSize> header = TemplateHeader();
        change.store(HeaderOf(header.data()));
        const SnackHeader &h = HeaderOf(header.data());
        for (const LengthText *text : {&h.name, &h.comment, &h.rights})
            if (CutCp932(ShownBytes(*text), 255) != ShownBytes(*text))
                abort();
        if (h.infoCode[4] != 0)
            abort();
    }

    // A name shown on a terminal: one line, no control character, and exactly its bytes again.
    const QString shown = cli::TerminalPath(bytes);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() <= 0x9F) ||
            c.isSurrogate())
            abort();
    }
    if (Unescape(shown) != bytes)
        abort();

    // A header text: exact means its bytes again; in JSON, a valid string whatever it carries.
    bool exact = false;
    const QString text = FromCp932Carrying(bytes, &exact);
    if (exact && ToCp932(text) != bytes)
        abort();
    QByteArray json = "[";
    cli::AppendJsonString(json, text);
    json += "]";
    QJsonParseError parsed;
    const QJsonArray array = QJsonDocument::fromJson(json, &parsed).array();
    if (parsed.error != QJsonParseError::NoError || array.size() != 1)
        abort();
    // Shift-JIS has no character beyond the first plane: every surrogate in the text is a carried byte.
    QString expected = text;
    for (QChar &c : expected)
        if (c.isSurrogate()) {
            if (!IsCarriedByte(c))
                abort();
            c = QChar(0xFFFD);
        }
    if (array.at(0).toString() != expected)
        abort();

    // The same bytes as a command line of set.
    std::vector<cli::OptionSpec> specs = {{"help", 'h', false}, {"picture", 0, true}};
    for (const cli::SetOption &o : options)
        specs.push_back({o.name, 0, true, qstrcmp(o.name, "opened") == 0});
    cli::Arguments arguments;
    cli::ParseArguments(bytes.split('\0'), specs, arguments);
    return 0;
}
