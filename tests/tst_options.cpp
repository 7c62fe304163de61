/*
 * Checks how start arguments become run modes, a path and a request for help or version, first by
 * calling the parsing functions directly and then by running the built program. Qt Test fills a
 * table from the slot ending in _data and runs the matching slot once a row, where QFETCH reads
 * the row's values by column name. The command line rows need real files, because a word that
 * names something on disk is kept out of the option scan, so that test writes them into m_dir
 * before it parses.
 */
#include "app/options.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList Words(std::initializer_list<const char *> words) {
    QStringList list;
    for (const char *word : words)
        list.append(QString::fromUtf8(word));
    return list;
}
} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void commandLine_data();
    void commandLine();
    void askedForInfo_data();
    void askedForInfo();
    void printedWithoutDisplay_data();
    void printedWithoutDisplay();

private:
    // Lives as long as the test object, so the rows share one folder; it is removed with its
    // contents when the object is destroyed.
    QTemporaryDir m_dir;
};

// The rule behind the rows: a dash opens a group, a blank closes it, and inside a group r and d
// switch their mode on while other characters are passed over.
void TestOptions::parse_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("noRegistry");
    QTest::addColumn<bool>("debug");
    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("-r") << QByteArray("-r") << true << false;
    QTest::newRow("-d") << QByteArray("-d") << false << true;
    QTest::newRow("one group, two letters") << QByteArray("-rd") << true << true;
    QTest::newRow("order does not matter") << QByteArray("-dr") << true << true;
    QTest::newRow("two groups") << QByteArray("-r -d") << true << true;
    // The tab leaves the group open, so the second dash is just a passed-over character and d
    // still counts.
    QTest::newRow("tab does not close a group") << QByteArray("-r\t-d") << true << true;
    QTest::newRow("blank closes the group") << QByteArray("-r d") << true << false;
    QTest::newRow("no dash") << QByteArray("r") << false << false;
    QTest::newRow("case-sensitive") << QByteArray("-R") << false << false;
    QTest::newRow("other letters ignored") << QByteArray("-x") << false << false;
    QTest::newRow("second dash ignored in group") << QByteArray("--d") << false << true;
    // The dash after "snack" opens a group: d sets debug, i is passed over, r sets noRegistry.
    QTest::newRow("dash inside a word") << QByteArray("snack-dir") << true << true;
    // Holds four r's, an even number, so a parser that toggled the mode instead of setting it
    // would end on false here.
    QTest::newRow("repeated option") << QByteArray("-r -r -rr") << true << false;
}

void TestOptions::parse() {
    QFETCH(QByteArray, tail);
    QFETCH(bool, noRegistry);
    QFETCH(bool, debug);
    const RunModes modes = ParseOptions(tail);
    QCOMPARE(modes.noRegistry, noRegistry);
    QCOMPARE(modes.debug, debug);
}

// Arguments name files in a folder of the test's own: "@" in a row stands for that folder.
void TestOptions::commandLine_data() {
    // "given" is the command line as typed and "left" what remains once Qt has taken its own
    // arguments. The modes come from the first, the path from the second: "-platform" sets
    // noRegistry by its r, yet "offscreen" is not taken for a path.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("noRegistry");
    QTest::addColumn<bool>("debug");
    const QStringList none;
    QTest::newRow("nothing") << none << none << QString() << false << false;
    QTest::newRow("snack file") << Words({"@/cake.pac"}) << Words({"@/cake.pac"})
                                << QStringLiteral("@/cake.pac") << false << false;
    // Scanned as text, "-dir" would set both modes; the folder exists, so it sets neither.
    QTest::newRow("folder") << Words({"@/sub-dir"}) << Words({"@/sub-dir"}) << QStringLiteral("@/sub-dir")
                            << false << false;
    QTest::newRow("existing file with -rd in its name")
        << Words({"@/my-red-snack.pac"}) << Words({"@/my-red-snack.pac"})
        << QStringLiteral("@/my-red-snack.pac") << false << false;
    QTest::newRow("options and a path")
        << Words({"-r", "@/my-red-snack.pac", "-d"}) << Words({"-r", "@/my-red-snack.pac", "-d"})
        << QStringLiteral("@/my-red-snack.pac") << true << true;
    // A word that names nothing is still a path (reported when the window opens) and stray text the
    // scan reads as it always did.
    QTest::newRow("missing path with -rd in its name") << Words({"@/gone-rd.pac"}) << Words({"@/gone-rd.pac"})
                                                       << QStringLiteral("@/gone-rd.pac") << true << true;
    QTest::newRow("first path wins") << Words({"@/cake.pac", "@/sub-dir"})
                                     << Words({"@/cake.pac", "@/sub-dir"}) << QStringLiteral("@/cake.pac")
                                     << false << false;
    // Qt's own arguments count in the scan, as typed, but their values are no path.
    QTest::newRow("Qt's arguments are no path")
        << Words({"-platform", "offscreen", "@/cake.pac"}) << Words({"@/cake.pac"})
        << QStringLiteral("@/cake.pac") << true << false;
}

void TestOptions::commandLine() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, left);
    QFETCH(QString, path);
    QFETCH(bool, noRegistry);
    QFETCH(bool, debug);
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    // mkpath also succeeds when the folder is already there, which matters because this runs again
    // for each row.
    QVERIFY(QDir(root).mkpath(QStringLiteral("sub-dir")));
    for (const char *name : {"cake.pac", "my-red-snack.pac"}) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Puts the test's folder in place of "@" and encodes the words as file names. The loop takes
    // each word by value because replace changes the string it is called on.
    const auto bytes = [&root](const QStringList &words) {
        QList<QByteArray> list;
        for (QString word : words)
            list.append(QFile::encodeName(word.replace(QLatin1Char('@'), root)));
        return list;
    };
    const StartRequest request = ParseCommandLine(bytes(given), bytes(left));
    QCOMPARE(request.path, QFile::encodeName(QString(path).replace(QLatin1Char('@'), root)));
    QCOMPARE(request.modes.noRegistry, noRegistry);
    QCOMPARE(request.modes.debug, debug);
}

// The enum travels as an int, so the table needs no meta-type for StartInfo.
void TestOptions::askedForInfo_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<int>("info");
    QTest::newRow("nothing") << QStringList() << int(StartInfo::None);
    QTest::newRow("--help") << Words({"--help"}) << int(StartInfo::Help);
    QTest::newRow("-h") << Words({"-h"}) << int(StartInfo::Help);
    QTest::newRow("--version") << Words({"--version"}) << int(StartInfo::Version);
    QTest::newRow("after options and a path")
        << Words({"-r", "cake.pac", "--version"}) << int(StartInfo::Version);
    QTest::newRow("help wins over the version") << Words({"--version", "-h"}) << int(StartInfo::Help);
    // Help and version are matched as whole words: neither a group holding h nor a longer word
    // beginning with "--help" counts.
    QTest::newRow("an option group with h is no help") << Words({"-rh"}) << int(StartInfo::None);
    QTest::newRow("a longer word is no help") << Words({"--helpful"}) << int(StartInfo::None);
    QTest::newRow("a file named --help, given as a path") << Words({"./--help"}) << int(StartInfo::None);
}

void TestOptions::askedForInfo() {
    QFETCH(QStringList, given);
    QFETCH(int, info);
    QList<QByteArray> bytes;
    for (const QString &word : given)
        bytes.append(word.toUtf8());
    QCOMPARE(int(AskedForInfo(bytes)), info);
}

void TestOptions::printedWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines"); // lines the output holds
    const QStringList help{QStringLiteral("使い方: tastrell [-r] [-d] [パス]"),
                           QStringLiteral("Usage: tastrell [-r] [-d] [PATH]"),
                           QStringLiteral("  -h, --help      この使い方を表示して終わります"),
                           QStringLiteral("  --version       show the version and exit")};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << help;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringList{QStringLiteral("tastrell " TASTRELL_VERSION)};
}

// The real program in a terminal with no display at all: it prints and exits without a window.
void TestOptions::printedWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Starts from the full system environment, so that library paths survive, and takes out just
    // the variables that would lead Qt to a display or choose its platform plugin.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TASTRELL_PROGRAM), arguments);
    // False after 30 seconds, and also when the program could not be started.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Whole lines are compared, so a changed space within a line fails the row, while further
    // lines in the output do no harm.
    const QStringList output = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QVERIFY2(output.contains(line), qPrintable(line));
    // Even a warning printed by Qt on the way fails the row.
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

// Runs on QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
