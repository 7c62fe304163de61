#include "app/options.h"

#include <QTest>

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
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

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
