// tastrell-cli as a user runs it: the built program on files in a temporary folder, its output, exit
// status and the bytes it writes.
#include "app/tfmain.h"
#include "bmpfixture.h"
#include "platform/bitmap.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"
#include "testsupport.h"
#include "ui_FMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <QtEndian>

#include <functional>

namespace {
using Change = std::function<void(SnackHeader &)>;

QByteArray NewDocument() {
    return fixture::NewDocument();
}

QByteArray Changed(const Change &change) {
    QByteArray bytes = NewDocument();
    change(HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())));
    return bytes;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run RunCli(const QString &folder, const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TASTRELL_CLI), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The broken kinds of snack file, each as the checker names it.
QByteArray BrokenPicture1() {
    QByteArray bytes = NewDocument();
    qToLittleEndian<qint32>(-5, bytes.data() + 904 + 18);
    return bytes;
}
QByteArray SmallMask() {
    return NewDocument().left(904 + 1334) +
           bmpfixture::Indexed(8, 8, 8, Bitmap::halftoneTable(), [](int, int) { return 255; });
}
} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void checkFolder();
    void fifoRefused();
    void usage_data();
    void usage();
    void info();
    void infoJson();
    void newFile();
    void setValues_data();
    void setValues();
    void setRefuses_data();
    void setRefuses();
    void setThenOpenInWindow();
    void setPicture();
    void extractBmp();
    void extractPng();
};

void TestCli::check_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");

    QTest::newRow("good") << NewDocument() << 0 << QStringLiteral("in.pac: OK");
    QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("in.pac: 空のファイルです");
    QTest::newRow("too short") << NewDocument().left(903) << 1
                               << QStringLiteral("in.pac: ヘッダ（904バイト）より短いファイルです");
    QTest::newRow("too long") << NewDocument() + QByteArray(70000, 'z') << 1
                              << QStringLiteral("in.pac: 65536バイト以上のファイルです");
    QTest::newRow("header only") << NewDocument().left(904) << 1
                                 << QStringLiteral("in.pac: ヘッダの後に絵１がありません");
    QTest::newRow("no picture 2") << NewDocument().left(904 + 1334) << 1
                                  << QStringLiteral("in.pac: 絵１の後に絵２がありません");
    QTest::newRow("picture 1 broken")
        << BrokenPicture1() << 1 << QStringLiteral("in.pac: 絵１のデータが壊れています");
    QTest::newRow("both broken") << BrokenPicture1().left(904 + 1334 + 100) << 1
                                 << QStringLiteral(
                                        "in.pac: 絵１のデータが壊れています、絵２のデータが壊れています");
    QTest::newRow("mask of another size")
        << SmallMask() << 1 << QStringLiteral("in.pac: 絵２（マスク）の大きさが絵１と違います");
    QTest::newRow("bytes after the pictures")
        << NewDocument() + "zz" << 1 << QStringLiteral("in.pac: 絵の後に余分なバイトがあります");
}

void TestCli::check() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), bytes);
    const Run run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("in.pac")});
    QCOMPARE(run.exitCode, exitCode);
    const QString summary = exitCode == 0 ? QStringLiteral("1 ファイル: 正常 1、問題あり 0")
                                          : QStringLiteral("1 ファイル: 正常 0、問題あり 1");
    QCOMPARE(run.out, line + QLatin1Char('\n') + summary + QLatin1Char('\n'));
    QCOMPARE(run.err, QString());
    // Checking never writes.
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), bytes);
}

// A FIFO named like a snack file is refused at once instead of waiting for a writer.
void TestCli::fifoRefused() {
    QTemporaryDir dir;
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("in.pac"))).constData(), 0600), 0);
    const Run check = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("in.pac")});
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.out,
             QStringLiteral("in.pac: ファイルが読めません (err=22)\n1 ファイル: 正常 0、問題あり 1\n"));
    const Run info = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("in.pac")});
    QCOMPARE(info.exitCode, 1);
    QCOMPARE(info.out, QString());
    QCOMPARE(info.err, QStringLiteral("in.pac: ファイルが開けません (err=22)\n"));
}

// Folders are searched for *.pac in any letter case, sorted; subfolders only with --recursive.
void TestCli::checkFolder() {
    TestFolder dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("box/sub")));
    fixture::WriteFile(dir.filePath(QStringLiteral("box/b.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("box/A.PAC")), NewDocument().left(10));
    fixture::WriteFile(dir.filePath(QStringLiteral("box/notes.txt")), "not a snack");
    fixture::WriteFile(dir.filePath(QStringLiteral("box/sub/c.pac")), NewDocument());

    Run run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("box")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("box/A.PAC: ヘッダ（904バイト）より短いファイルです\n"
                                     "box/b.pac: OK\n"
                                     "2 ファイル: 正常 1、問題あり 1\n"));
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("--recursive"),
                              QStringLiteral("box/sub"), QStringLiteral("box/b.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("box/sub/c.pac: OK\nbox/b.pac: OK\n2 ファイル: 正常 2、問題あり 0\n"));
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("-r"), QStringLiteral("box")});
    QVERIFY(run.out.contains(QStringLiteral("box/sub/c.pac: OK\n3 ファイル: 正常 2、問題あり 1\n")));
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("missing")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("missing: ファイルもフォルダもありません\n"));

    // A name copied raw from Windows media: Shift-JIS bytes, not UTF-8. It is read by its bytes and
    // shown decoded.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sjis")));
    const QByteArray cake =
        QFile::encodeName(dir.filePath(QStringLiteral("sjis/"))) + "\x83\x50\x81\x5b\x83\x4c.pac";
    QVERIFY(fixture::WriteNativeFile(cake, NewDocument()));
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("sjis")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("sjis/ケーキ.pac: OK\n1 ファイル: 正常 1、問題あり 0\n"));
}

void TestCli::usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList() << QStringLiteral("コマンドがありません");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("eat")}
                                     << QStringLiteral("eat というコマンドはありません");
    QTest::newRow("check without path")
        << QStringList{QStringLiteral("check")} << QStringLiteral("ファイルを指定してください");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("check"), QStringLiteral("--fast"),
                                                   QStringLiteral("x.pac")}
                                    << QStringLiteral("fast");
    QTest::newRow("png and bmp") << QStringList{QStringLiteral("extract"), QStringLiteral("--png"),
                                                QStringLiteral("--bmp"), QStringLiteral("x.pac")}
                                 << QStringLiteral("--png と --bmp は一緒に使えません");
    QTest::newRow("extract to a missing folder")
        << QStringList{QStringLiteral("extract"), QStringLiteral("--out"), QStringLiteral("nowhere"),
                       QStringLiteral("x.pac")}
        << QStringLiteral("フォルダが見つかりません");
    QTest::newRow("new with two files")
        << QStringList{QStringLiteral("new"), QStringLiteral("a.pac"), QStringLiteral("b.pac")}
        << QStringLiteral("ファイルは一つだけ指定してください");
    QTest::newRow("set without values") << QStringList{QStringLiteral("set"), QStringLiteral("x.pac")}
                                        << QStringLiteral("書き換える値がありません");
}

void TestCli::usage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run run = RunCli(dir.path(), arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("--help")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    const Run help = RunCli(dir.path(), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("使い方: tastrell-cli")));
    QVERIFY(help.out.contains(QStringLiteral("Usage: tastrell-cli")));
    QCOMPARE(RunCli(dir.path(), {QStringLiteral("--version")}).out, QStringLiteral("tastrell-cli 2.0.0\n"));
}

void TestCli::info() {
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), Changed([](SnackHeader &h) {
                           StoreBytes(h.name, ToCp932(QStringLiteral("ケーキ\r\n二段")));
                           h.kind = 112;
                           h.remaining = 0x8000;
                           h.openedYear = 1999;
                           h.openedMonth = 1;
                           h.openedDay = 5;
                           h.openedHour = 9;
                           h.openedMinute = 5;
                           h.openedWeekday = 2;
                           h.sound = 7;
                       }));
    fixture::WriteFile(dir.filePath(QStringLiteral("short.pac")), "PGAC");
    const Run run =
        RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("in.pac"), QStringLiteral("short.pac")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("in.pac\n"
                                     "  名前 (name): ケーキ\n    二段\n"
                                     "  コメント (comment): <こにコメントを書いてね>\n"
                                     "  著作権 (rights): <こに著作権情報を書いてね>\n"
                                     "  情報コード (infoCode): NONE\n"
                                     "  情報番号 (infoNumber1-4): 1 0 1 1\n"
                                     "  種類 (kind): 112\n"
                                     "  カロリー (calories): 0 ｋｃａｌ\n"
                                     "  効果音 (sound): 7\n"
                                     "  残り個数 (remaining): ∞（無限） (32768)\n"
                                     "  賞味期限 (bestBefore): 90\n"
                                     "  開封日時 (opened): 1999/1/5 火 (2) 9:5:0\n"
                                     "  絵１ (picture 1): 16x16、8ビット、1334バイト\n"
                                     "  絵２ (picture 2): 16x16、8ビット、1334バイト\n"));
    QCOMPARE(run.err, QStringLiteral("short.pac: ヘッダ（904バイト）より短いファイルです\n"));
}

void TestCli::infoJson() {
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("a.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("b.pac")), SmallMask());
    Run run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("a.pac")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject a = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(a[QStringLiteral("name")].toString(), QStringLiteral("<新規おやつ>"));
    QCOMPARE(a[QStringLiteral("kind")].toInt(), 0);
    QCOMPARE(a[QStringLiteral("kindName")].toString(), QStringLiteral("子供もの"));
    QCOMPARE(a[QStringLiteral("bestBefore")].toInt(), 90);
    QCOMPARE(a[QStringLiteral("unopened")].toBool(), true);
    QCOMPARE(a[QStringLiteral("reservedC")].toInt(), 880);
    QCOMPARE(a[QStringLiteral("picture2")].toObject()[QStringLiteral("offset")].toInt(), 2238);
    QCOMPARE(a[QStringLiteral("picture1")].toObject()[QStringLiteral("depth")].toInt(), 8);

    run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("a.pac"),
                              QStringLiteral("b.pac")});
    const QJsonArray both = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(both.size(), 2);
    const QJsonObject b = both.at(1).toObject();
    QCOMPARE(b[QStringLiteral("picture2")].toObject()[QStringLiteral("width")].toInt(), 8);
    QCOMPARE(b[QStringLiteral("problems")].toArray().at(0).toString(),
             QStringLiteral("絵２（マスク）の大きさが絵１と違います"));
}

void TestCli::newFile() {
    QTemporaryDir dir;
    Run run = RunCli(dir.path(), {QStringLiteral("new"), QStringLiteral("out.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("out.pac"))), NewDocument());
    // An existing file is kept unless --force.
    fixture::WriteFile(dir.filePath(QStringLiteral("out.pac")), "mine");
    run = RunCli(dir.path(), {QStringLiteral("new"), QStringLiteral("out.pac")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("out.pac: すでにあります（上書きするには --force）\n"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("out.pac"))), QByteArray("mine"));
    run = RunCli(dir.path(), {QStringLiteral("new"), QStringLiteral("--force"), QStringLiteral("out.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("out.pac"))), NewDocument());
}

void TestCli::setValues_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name, const QStringList &options, const Change &change) {
        QTest::newRow(name) << options << Changed(change);
    };
    row("name", {QStringLiteral("--name"), QStringLiteral("ケーキ")},
        [](SnackHeader &h) { StoreBytes(h.name, ToCp932(QStringLiteral("ケーキ"))); });
    row("comment on two lines", {QStringLiteral("--comment"), QStringLiteral("一行目\n二行目")},
        [](SnackHeader &h) { StoreBytes(h.comment, ToCp932(QStringLiteral("一行目\r\n二行目"))); });
    row("rights of 255 bytes", {QStringLiteral("--rights"), QString(255, QLatin1Char('r'))},
        [](SnackHeader &h) { StoreBytes(h.rights, QByteArray(255, 'r')); });
    row("empty name", {QStringLiteral("--name"), QString()}, [](SnackHeader &h) { StoreBytes(h.name, {}); });
    row("kind by name", {QStringLiteral("--kind"), QStringLiteral("持つ")},
        [](SnackHeader &h) { h.kind = 130; });
    row("kind by code", {QStringLiteral("--kind"), QStringLiteral("112")},
        [](SnackHeader &h) { h.kind = 112; });
    row("calories with a fraction", {QStringLiteral("--calories"), QStringLiteral("12.9")},
        [](SnackHeader &h) { h.calories = 12; });
    row("negative calories", {QStringLiteral("--calories"), QStringLiteral("-5")},
        [](SnackHeader &h) { h.calories = 4294967291u; });
    row("sound by name", {QStringLiteral("--sound"), QStringLiteral("バリバリ")},
        [](SnackHeader &h) { h.sound = 1; });
    row("sound by code", {QStringLiteral("--sound"), QStringLiteral("9")},
        [](SnackHeader &h) { h.sound = 9; });
    row("remaining count", {QStringLiteral("--remaining"), QStringLiteral("32767")},
        [](SnackHeader &h) { h.remaining = 32767; });
    row("remaining unlimited", {QStringLiteral("--remaining"), QStringLiteral("unlimited")},
        [](SnackHeader &h) { h.remaining = 0xFFFF; });
    row("best-before count", {QStringLiteral("--best-before"), QStringLiteral("0")},
        [](SnackHeader &h) { h.bestBefore = 0; });
    row("no best-before", {QStringLiteral("--best-before"), QStringLiteral("none")},
        [](SnackHeader &h) { h.bestBefore = 0xFFFF; });
    const Change opened = [](SnackHeader &h) {
        h.openedYear = 2000;
        h.openedMonth = 2;
        h.openedDay = 29;
        h.openedHour = 23;
        h.openedMinute = 59;
        h.openedSecond = 58;
        h.openedWeekday = 2; // a Tuesday
    };
    row("opened, date and time as two words",
        {QStringLiteral("--opened"), QStringLiteral("2000/2/29"), QStringLiteral("23:59:58")}, opened);
    row("opened, one word", {QStringLiteral("--opened"), QStringLiteral("2000/02/29 23:59:58")}, opened);
    row("opened, date only", {QStringLiteral("--opened"), QStringLiteral("1999/1/1")}, [](SnackHeader &h) {
        h.openedYear = 1999;
        h.openedMonth = h.openedDay = 1;
        h.openedWeekday = 5;
    });
    row("several at once",
        {QStringLiteral("--kind"), QStringLiteral("7"), QStringLiteral("--remaining"), QStringLiteral("3"),
         QStringLiteral("--name"), QStringLiteral("x")},
        [](SnackHeader &h) {
            h.kind = 7;
            h.remaining = 3;
            StoreBytes(h.name, "x");
        });
}

void TestCli::setValues() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    // Bytes after the pictures are kept as they were.
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument() + "tail");
    const Run run =
        RunCli(dir.path(), QStringList{QStringLiteral("set"), QStringLiteral("in.pac")} + options);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("in.pac: 更新しました\n"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), expected + "tail");

    // A file made unopened again is the template's unopened state.
    if (options.first() == QStringLiteral("--opened")) {
        QCOMPARE(RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("in.pac"),
                                     QStringLiteral("--opened"), QStringLiteral("unopened")})
                     .exitCode,
                 0);
        QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), NewDocument() + "tail");
    }
}

void TestCli::setRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QByteArray doc = NewDocument();
    const auto row = [&doc](const char *name, const QStringList &options, const QString &message) {
        QTest::newRow(name) << doc << options << 2 << message;
    };
    row("name over 255 bytes", {QStringLiteral("--name"), QString(128, QChar(0x3042))},
        QStringLiteral("--name: 256バイトあります（255バイトまで）"));
    row("line breaks count two bytes",
        {QStringLiteral("--comment"), QString(127, QLatin1Char('\n')) + QStringLiteral("ab")},
        QStringLiteral("--comment: 256バイトあります（255バイトまで）"));
    row("character outside Shift-JIS", {QStringLiteral("--rights"), QStringLiteral("😀")},
        QStringLiteral("--rights: Shift-JIS にない文字があります"));
    row("kind out of range", {QStringLiteral("--kind"), QStringLiteral("300")},
        QStringLiteral("--kind: 種類の名前か 0～255 の数を指定してください"));
    row("kind unknown name", {QStringLiteral("--kind"), QStringLiteral("ケーキ")},
        QStringLiteral("--kind: 種類の名前か 0～255 の数を指定してください"));
    row("calories not a number", {QStringLiteral("--calories"), QStringLiteral("-")},
        QStringLiteral("--calories: '-' は浮動小数点数ではありません"));
    row("calories too long", {QStringLiteral("--calories"), QStringLiteral("12345678901")},
        QStringLiteral("--calories: '12345678901' は浮動小数点数ではありません"));
    row("sound out of range", {QStringLiteral("--sound"), QStringLiteral("256")},
        QStringLiteral("--sound: 効果音の名前か 0～255 の数を指定してください"));
    row("remaining negative", {QStringLiteral("--remaining"), QStringLiteral("-1")},
        QStringLiteral("--remaining: 0～32767 の数か unlimited を指定してください"));
    row("remaining above the counts", {QStringLiteral("--remaining"), QStringLiteral("32768")},
        QStringLiteral("--remaining: 0～32767 の数か unlimited を指定してください"));
    row("best-before a word", {QStringLiteral("--best-before"), QStringLiteral("unlimited")},
        QStringLiteral("--best-before: 0～32767 の数か none を指定してください"));
    row("opened no such day", {QStringLiteral("--opened"), QStringLiteral("1999/2/29")},
        QStringLiteral("--opened: 1999/2/29 はない日時です"));
    row("opened no such time", {QStringLiteral("--opened"), QStringLiteral("1999/2/28 24:00:00")},
        QStringLiteral("--opened: 1999/2/28 24:00:00 はない日時です"));
    row("opened year 0", {QStringLiteral("--opened"), QStringLiteral("0/1/1")},
        QStringLiteral("--opened: 0/1/1 はない日時です"));
    row("opened not a date", {QStringLiteral("--opened"), QStringLiteral("yesterday")},
        QStringLiteral("--opened: \"年/月/日 時:分:秒\" か unopened を指定してください"));
    row("picture that does not read", {QStringLiteral("--picture"), QStringLiteral("in.pac")},
        QStringLiteral("--picture: in.pac は絵として読めません"));
    row("one bad value among good ones",
        {QStringLiteral("--name"), QStringLiteral("ok"), QStringLiteral("--kind"), QStringLiteral("-1")},
        QStringLiteral("--kind: 種類の名前か 0～255 の数を指定してください"));
    QTest::newRow("file too short") << doc.left(900)
                                    << QStringList{QStringLiteral("--name"), QStringLiteral("x")} << 1
                                    << QStringLiteral("in.pac: ヘッダ（904バイト）より短いファイルです");
}

// A refused value names its option and leaves the file as it was.
void TestCli::setRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), bytes);
    const Run run =
        RunCli(dir.path(), QStringList{QStringLiteral("set"), QStringLiteral("in.pac")} + options);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, message + QLatin1Char('\n'));
    QCOMPARE(run.out, QString());
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("in.pac")});
}

// What set writes is what the window then shows.
void TestCli::setThenOpenInWindow() {
    Program p;
    fixture::WriteFile(p.path(QStringLiteral("s.pac")), NewDocument());
    const Run run = RunCli(
        p.folder(),
        {QStringLiteral("set"),          QStringLiteral("s.pac"),         QStringLiteral("--name"),
         QStringLiteral("ケーキ\n二段"), QStringLiteral("--comment"),     QStringLiteral("甘い"),
         QStringLiteral("--rights"),     QStringLiteral("(c) 私"),        QStringLiteral("--kind"),
         QStringLiteral("踊る"),         QStringLiteral("--calories"),    QStringLiteral("250"),
         QStringLiteral("--sound"),      QStringLiteral("バリバリ"),      QStringLiteral("--remaining"),
         QStringLiteral("unlimited"),    QStringLiteral("--best-before"), QStringLiteral("30"),
         QStringLiteral("--opened"),     QStringLiteral("1999/1/5"),      QStringLiteral("9:05:00")});
    QCOMPARE(run.exitCode, 0);

    p.main().ui->ComboBox1->setEditText(p.folder());
    p.main().RowFileNames[static_cast<size_t>(p.main().CurrentRow)] = QByteArrayLiteral("s.pac");
    QVERIFY(p.main().OpenSnack(QByteArrayLiteral("s.pac")));
    const Ui::FMain &ui = *p.main().ui;
    QCOMPARE(ui.Memo1A->toPlainText(), QStringLiteral("ケーキ\n二段"));
    QCOMPARE(ui.Memo1B->toPlainText(), QStringLiteral("甘い"));
    QCOMPARE(ui.Memo1C->toPlainText(), QStringLiteral("(c) 私"));
    QCOMPARE(ui.ComboBox3A->currentText(), QStringLiteral("踊る"));
    QCOMPARE(ui.Edit3B->text(), QStringLiteral("250"));
    QCOMPARE(ui.ComboBox3C->currentText(), QStringLiteral("バリバリ"));
    QVERIFY(ui.CheckBox2B->isChecked());
    QCOMPARE(ui.Edit2A->text(), QString());
    QVERIFY(!ui.CheckBox5B->isChecked());
    QCOMPARE(ui.Edit5A->text(), QStringLiteral("30"));
    QVERIFY(!ui.CheckBox4A->isChecked());
    QCOMPARE(ui.Edit4B->text(), QStringLiteral("1999/1/5"));
    QCOMPARE(ui.ComboBox4C->currentText(), QStringLiteral("火"));
    QCOMPARE(ui.Edit4D->text(), QStringLiteral("9:5:0"));
    QVERIFY(p.messages().entries().isEmpty());
}

// An image with transparency becomes picture 1 over its own colour table and the mask from its alpha.
void TestCli::setPicture() {
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    image.setPixel(0, 0, qRgba(0, 255, 0, 0));
    QVERIFY(image.save(dir.filePath(QStringLiteral("pic.png"))));
    const Run run = RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("in.pac"),
                                        QStringLiteral("--picture"), QStringLiteral("pic.png")});
    QCOMPARE(run.exitCode, 0);
    const QByteArray bytes = fixture::ReadFile(dir.filePath(QStringLiteral("in.pac")));
    QCOMPARE(bytes.size(), 3572);
    QCOMPARE(bytes.left(904), NewDocument().left(904));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 904 + 46), 0u);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 904 + 1334 + 46), 0u);
    const SnackPictures pictures = DecodeSnackPictures(bytes);
    QVERIFY(pictures.ok());
    QCOMPARE(pictures.picture1.pixel(5, 5), qRgb(255, 0, 0));
    QCOMPARE(pictures.picture1.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(pictures.picture2.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(pictures.picture2.pixel(5, 5), qRgb(0, 0, 0));
}

// --bmp writes the two pictures as the picture editor saves them, under its default names.
void TestCli::extractBmp() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    fixture::WriteFile(dir.filePath(QStringLiteral("cake.pac")), SmallMask());
    Run run = RunCli(dir.path(), {QStringLiteral("extract"), QStringLiteral("--bmp"), QStringLiteral("--out"),
                                  QStringLiteral("out"), QStringLiteral("cake.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("out/cake1.bmp\nout/cake2.bmp\n"));
    const SnackPictures pictures = DecodeSnackPictures(SmallMask());
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("out/cake1.bmp"))), pictures.picture1.toBmp());
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("out/cake2.bmp"))), pictures.picture2.toBmp());
    // Written pictures are kept unless --force; a snack whose pictures do not decode writes nothing.
    fixture::WriteFile(dir.filePath(QStringLiteral("broken.pac")), BrokenPicture1());
    run =
        RunCli(dir.path(), {QStringLiteral("extract"), QStringLiteral("--bmp"), QStringLiteral("--out"),
                            QStringLiteral("out"), QStringLiteral("cake.pac"), QStringLiteral("broken.pac")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("out/cake1.bmp: すでにあります（上書きするには --force）\n"
                                     "out/cake2.bmp: すでにあります（上書きするには --force）\n"
                                     "broken.pac: 絵１のデータが壊れています\n"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
             (QStringList{QStringLiteral("cake1.bmp"), QStringLiteral("cake2.bmp")}));
}

void TestCli::extractPng() {
    QTemporaryDir dir;
    QByteArray bytes = NewDocument();
    // Pixel (0, 0) transparent: the mask's bottom-up last row starts at its pixel data's last 16 bytes.
    bytes[bytes.size() - 16] = 0;
    fixture::WriteFile(dir.filePath(QStringLiteral("Cake.PAC")), bytes);
    const Run run = RunCli(dir.path(), {QStringLiteral("extract"), QStringLiteral("Cake.PAC")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Cake.png\n"));
    const QImage image(dir.filePath(QStringLiteral("Cake.png")));
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(image.pixel(1, 0), qRgba(0, 0, 0, 255));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
