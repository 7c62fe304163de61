#include "app/options.h"

#include <QDir>
#include <QFile>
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

private:
    QTemporaryDir m_dir;
};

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
    QTest::newRow("tab does not close a group") << QByteArray("-r\t-d") << true << true;
    QTest::newRow("blank closes the group") << QByteArray("-r d") << true << false;
    QTest::newRow("no dash") << QByteArray("r") << false << false;
    QTest::newRow("case-sensitive") << QByteArray("-R") << false << false;
    QTest::newRow("other letters ignored") << QByteArray("-x") << false << false;
    QTest::newRow("second dash ignored in group") << QByteArray("--d") << false << true;
    QTest::newRow("dash inside a word") << QByteArray("snack-dir") << true << true;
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
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("noRegistry");
    QTest::addColumn<bool>("debug");
    const QStringList none;
    QTest::newRow("nothing") << none << none << QString() << false << false;
    QTest::newRow("snack file") << Words({"@/cake.pac"}) << Words({"@/cake.pac"})
                                << QStringLiteral("@/cake.pac") << false << false;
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
    QVERIFY(QDir(root).mkpath(QStringLiteral("sub-dir")));
    for (const char *name : {"cake.pac", "my-red-snack.pac"}) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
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

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
