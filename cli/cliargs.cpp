/*
 * Sorts command-line words into option values and operands by a table of option specs. One pass
 * goes from left to right: a word is either an operand or is looked up in the table, and an option
 * that takes a value may use up the words after it. The first mistake ends the pass, and out then
 * still holds what was gathered before it.
 */
#include "cli/cliargs.h"

#include "cli/clioutput.h"

#include <QRegularExpression>

namespace cli {

namespace {
// The pointer returned points into specs, so it holds only while that vector is unchanged.
const OptionSpec *FindLong(const std::vector<OptionSpec> &specs, QByteArrayView name) {
    for (const OptionSpec &spec : specs)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

const OptionSpec *FindShort(const std::vector<OptionSpec> &specs, char letter) {
    for (const OptionSpec &spec : specs)
        if (spec.shortName != 0 && spec.shortName == letter)
            return &spec;
    return nullptr;
}

// Tests the shape alone: "9:05" and "9:05:00" match, but so does "99:99".
bool IsTime(const QByteArray &word) {
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{1,2}(:\\d{1,2})?$"));
    return time.match(QString::fromLatin1(word)).hasMatch();
}

QString Shown(const QByteArray &word) {
    return TerminalPath(word);
}
} // namespace

QString ParseArguments(const QList<QByteArray> &words, const std::vector<OptionSpec> &specs, Arguments &out) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &word = words.at(i);
        // Tested before "--", so a second "--" after the first is an operand.
        if (optionsEnded || word == "-" || !word.startsWith('-')) {
            out.operands.append(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name", "--name=value", "-x", or a long name after one dash.
        const bool doubleDash = word.startsWith("--");
        QByteArray name = word.mid(doubleDash ? 2 : 1);
        QByteArray inlineValue;
        bool hasInlineValue = false;
        // The first '=' splits the word: "--name=a=b" gives the value "a=b". "--name=" gives an
        // empty value, which only hasInlineValue tells from none.
        if (const qsizetype eq = name.indexOf('='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name.truncate(eq);
            hasInlineValue = true;
        }
        const OptionSpec *spec = nullptr;
        if (!doubleDash && name.size() == 1)
            spec = FindShort(specs, name.at(0));
        // Letters are not bundled: "-ab" is looked up as the long name "ab".
        if (!spec)
            spec = FindLong(specs, name);
        if (!spec)
            return QStringLiteral("%1 というオプションはありません").arg(Shown(word));
        const QString shownName = QStringLiteral("--%1").arg(QLatin1String(spec->name));
        if (!spec->takesValue) {
            if (hasInlineValue)
                return QStringLiteral("%1 は値をとりません").arg(shownName);
            // A flag given twice is as much a mistake as a value given twice: "--json --json" is a
            // script that means something else.
            if (out.values.contains(QByteArray(spec->name)))
                return QStringLiteral("%1 が二度指定されています").arg(shownName);
            out.values.insert(QByteArray(spec->name), QByteArray());
            continue;
        }
        QByteArray value;
        if (hasInlineValue) {
            value = inlineValue;
        } else {
            if (i + 1 >= words.size())
                return QStringLiteral("%1 の値がありません").arg(shownName);
            // The next word is taken even if it starts with a dash; advancing i keeps it from
            // being parsed again.
            value = words.at(++i);
        }
        // "--opened 1999/1/5 9:05:00": the time after the date is the same option's value.
        if (spec->joinsTime && !hasInlineValue && i + 1 < words.size() && IsTime(words.at(i + 1)) &&
            !value.contains(' ') && !value.contains('T'))
            value += ' ' + words.at(++i);
        // Values are keyed by long name, so "-x" followed by its long form is caught too.
        if (out.values.contains(QByteArray(spec->name)))
            return QStringLiteral("%1 が二度指定されています").arg(shownName);
        out.values.insert(QByteArray(spec->name), value);
    }
    return QString();
}

} // namespace cli
