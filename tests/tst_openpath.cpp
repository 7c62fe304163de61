#include "app/tfmain.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {
// Twelve snacks, "snack00.pac" to "snack11.pac": with the new-snack entry, more than a page of rows.
void FillFolder(Program &p) {
    for (int i = 0; i < 12; ++i)
        fixture::WriteFile(p.path(QStringLiteral("snack%1.pac").arg(i, 2, 10, QLatin1Char('0'))),
                           fixture::Named(QStringLiteral("おやつ%1").arg(i)));
}

QStringList History(TFMain &w) {
    QStringList items;
    for (int i = 0; i < w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(); ++i)
        items << w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->itemText(i);
    return items;
}

// The rows painted as the list's current row.
QList<int> HighlightedRows(TFMain &w) {
    QList<int> rows;
    for (int row = 0; row < 8; ++row)
        if (listing::Panel(w, row)->palette().color(QPalette::Window) == listing::kHighlight ||
            listing::Panel(w, row)->frameShape() != QFrame::NoFrame)
            rows << row;
    return rows;
}

// The files on the desktop's recently used list, as their URIs, in the list's order.
QStringList RecentlyUsed(const Program &p) {
    QFile file(p.dataHome() + QStringLiteral("/recently-used.xbel"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList hrefs;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("bookmark"))
            hrefs << xml.attributes().value(QLatin1String("href")).toString();
    return hrefs;
}

// The window shown as the program shows it, its first show done.
void Show(TFMain &w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
}

// count snack files listed and x.bin, a snack file the list does not hold, opened from the command line;
// x.bin's path.
QString StartWithUnlisted(Program &p, int count) {
    listing::Fill(p.folder(), count);
    const QString unlisted = p.path(QStringLiteral("x.bin"));
    fixture::WriteFile(unlisted, fixture::Named(QStringLiteral("ビン")));
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.SetStartPath(unlisted);
    Show(w);
    return unlisted;
}

QString Uri(const QString &path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// A snack file named ケーキ.pac in Shift-JIS, as copied raw from Windows media (not UTF-8); its path.
QByteArray WriteShiftJisNamedSnack(const Program &p, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(p.folder()) + "/\x83\x50\x81\x5b\x83\x4c.pac";
    return fixture::WriteNativeFile(path, bytes) ? path : QByteArray();
}
// The window shown with path (the system's bytes) given on the command line, or dropped on it once
// shown, as a file manager hands it over: percent-encoded in the URL of a drag.
void OpenFromOutside(TFMain &w, const QByteArray &path, bool dropped) {
    w.SetRunModes(true, false);
    if (!dropped)
        w.SetStartPath(path);
    w.FormShow();
    if (dropped)
        QVERIFY(Drop(&w, QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))));
}
} // namespace

// Snack files and folders that reach the main window from outside: the command line and drops.
class TestOpenPath : public QObject {
    Q_OBJECT
private slots:
    void startPath_data();
    void startPath();
    void shiftJisName_data();
    void shiftJisName();
    void shiftJisFolder_data();
    void shiftJisFolder();
    void dropOnMainWindow_data();
    void dropOnMainWindow();
    void dropAsksToSaveFirst();
    void unlistedDocument();
    void discardUnlisted();
    void recentlyUsed_data();
    void recentlyUsed();
};

void TestOpenPath::startPath_data() {
    QTest::addColumn<QString>("argument"); // relative to the test folder; "@" alone is the folder
    QTest::addColumn<bool>("listed");      // the folder given lists instead of the settings' one
    QTest::addColumn<QString>("openName"); // the open document's file name afterwards
    QTest::addColumn<int>("firstEntry");
    QTest::addColumn<QString>("message");
    QTest::newRow("snack file on the first page")
        << QStringLiteral("snack02.pac") << true << QStringLiteral("snack02.pac") << 0 << QString();
    QTest::newRow("snack file further down")
        << QStringLiteral("snack09.pac") << true << QStringLiteral("snack09.pac") << 5 << QString();
    QTest::newRow("last snack file") << QStringLiteral("snack11.pac") << true << QStringLiteral("snack11.pac")
                                     << 5 << QString();
    QTest::newRow("folder") << QStringLiteral("@") << true << QString() << 0 << QString();
    QTest::newRow("missing") << QStringLiteral("gone-rd.pac") << false << QString() << 0
                             << QStringLiteral("ファイルまたはフォルダが見つかりません。\n@/gone-rd.pac");
    // Snack files the list leaves out by their names open all the same, as the desktop hands them over.
    QTest::newRow("snack file not named .pac")
        << QStringLiteral("snack.bin") << true << QStringLiteral("snack.bin") << 0 << QString();
    QTest::newRow("hidden snack file")
        << QStringLiteral(".hidden.pac") << true << QStringLiteral(".hidden.pac") << 0 << QString();
    QTest::newRow("snack signature, pictures missing")
        << QStringLiteral("broken.bin") << true << QString() << 0
        << QStringLiteral("broken.bin\nはおやつﾌｧｲﾙとして読めません。");
    QTest::newRow("text file") << QStringLiteral("notes.txt") << true << QString() << 0
                               << QStringLiteral("notes.txt\nはおやつﾌｧｲﾙとして読めません。");
    // Made by the test as a FIFO: refused without waiting for a writer.
    QTest::newRow("FIFO named .pac") << QStringLiteral("pipe.pac") << true << QString() << 0
                                     << QStringLiteral("pipe.pac\nはおやつﾌｧｲﾙとして読めません。");
}

void TestOpenPath::startPath() {
    QFETCH(QString, argument);
    QFETCH(bool, listed);
    QFETCH(QString, openName);
    QFETCH(int, firstEntry);
    QFETCH(QString, message);
    Program p;
    FillFolder(p);
    fixture::WriteFile(p.path(QStringLiteral("snack.bin")), fixture::Named(QStringLiteral("ビン")));
    fixture::WriteFile(p.path(QStringLiteral(".hidden.pac")), fixture::Named(QStringLiteral("かくれ")));
    fixture::WriteFile(p.path(QStringLiteral("broken.bin")), fixture::NewDocument().left(904));
    fixture::WriteFile(p.path(QStringLiteral("notes.txt")), QByteArray("PGAC, but no snack\n"));
    QCOMPARE(mkfifo(QFile::encodeName(p.path(QStringLiteral("pipe.pac"))).constData(), 0600), 0);
    const QString path = argument == QLatin1String("@") ? p.folder() : p.path(argument);
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.SetStartPath(path);
    w.FormShow();

    QCOMPARE(p.messages().texts(), message.isEmpty()
                                       ? QStringList()
                                       : QStringList{QString(message).replace(QLatin1Char('@'), p.folder())});
    if (!listed) {
        // As without the argument: the folder the program was started in, no history entry.
        QCOMPARE(w.folderText(), QString());
        QVERIFY(History(w).isEmpty());
        return;
    }
    QCOMPARE(w.folderText(), QDir::cleanPath(p.folder()));
    QCOMPARE(History(w).value(0), QDir::cleanPath(p.folder()));
    QCOMPARE(w.EntryCount, 13);
    QCOMPARE(w.FirstEntry, firstEntry);
    QCOMPARE(w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->value(), firstEntry);
    QCOMPARE(w.currentFileName(), QFile::encodeName(openName));
    QVERIFY(!w.modified());
    // A file the list holds is its highlighted entry; one it does not hold leaves every row plain.
    QCOMPARE(w.openUnlisted(),
             openName.startsWith(QLatin1Char('.')) || openName.endsWith(QLatin1String(".bin")));
    QCOMPARE(HighlightedRows(w), w.openUnlisted() ? QList<int>() : QList<int>{w.CurrentRow});
    if (!openName.isEmpty()) {
        // Open: the document is the file's own bytes and its name is shown.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(w.buffer()), w.fileSize()),
                 fixture::ReadFile(p.path(openName)));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->text(), openName);
    }
}

void TestOpenPath::shiftJisName_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("command line") << false;
    QTest::newRow("drop") << true;
}

// A file manager hands over a name copied raw from Windows media, Shift-JIS bytes and no UTF-8: as the
// path's bytes on the command line, or percent-encoded in the URL of a drag.
void TestOpenPath::shiftJisName() {
    QFETCH(bool, dropped);
    Program p;
    FillFolder(p);
    const QByteArray bytes = fixture::Named(QStringLiteral("ケーキ"));
    const QByteArray path = WriteShiftJisNamedSnack(p, bytes);
    QVERIFY(!path.isEmpty());
    TFMain &w = p.main();
    OpenFromOutside(w, path, dropped);
    QCOMPARE(p.messages().texts(), QStringList());
    QCOMPARE(w.currentFileName(), path.mid(path.lastIndexOf('/') + 1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(w.buffer()), w.fileSize()), bytes);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->text(), QStringLiteral("ケーキ.pac"));
}

void TestOpenPath::shiftJisFolder_data() {
    QTest::addColumn<QByteArray>("inside"); // the file opened in the folder; empty: the folder itself
    QTest::addColumn<bool>("dropped");
    QTest::newRow("folder, command line") << QByteArray() << false;
    QTest::newRow("folder, drop") << QByteArray() << true;
    QTest::newRow("snack file in it, command line") << QByteArray("s02.pac") << false;
    QTest::newRow("snack file in it, drop") << QByteArray("s02.pac") << true;
}

// A folder whose own name is Shift-JIS, as copied raw from Windows media: it lists, the field and the
// history show its name decoded, and the folder it stands for is the folder's own bytes.
void TestOpenPath::shiftJisFolder() {
    QFETCH(QByteArray, inside);
    QFETCH(bool, dropped);
    Program p;
    const QByteArray folder = listing::MakeShiftJisFolder(p.folder(), 3);
    QVERIFY(!folder.isEmpty());
    const QByteArray path = inside.isEmpty() ? folder : folder + '/' + inside;
    TFMain &w = p.main();
    OpenFromOutside(w, path, dropped);
    QCOMPARE(p.messages().texts(), QStringList());
    const QString shown = QDir::cleanPath(p.folder()) + QStringLiteral("/プリン");
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(), shown);
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->toolTip(), shown);
    QCOMPARE(History(w), QStringList{shown});
    const QByteArray absolute =
        QFile::encodeName(QDir::cleanPath(p.folder())) + '/' + listing::kShiftJisFolder;
    QCOMPARE(platform::PathBytes(w.folderText()), absolute);
    QCOMPARE(w.historyFolder(0), w.folderText());
    QCOMPARE(listing::Rows(w), listing::Expected(0, 4));
    listing::CheckOpen(w, inside.isEmpty() ? 0 : 2);
    QCOMPARE(HighlightedRows(w), QList<int>{inside.isEmpty() ? 0 : 2});
}

void TestOpenPath::dropOnMainWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: a folder of that name
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("openName");
    QTest::newRow("snack file") << QStringLiteral("snack10.pac") << QByteArray() << true
                                << QStringLiteral("snack10.pac");
    QTest::newRow("folder") << QStringLiteral("sub") << QByteArray() << true << QString();
    QTest::newRow("snack file not named .pac")
        << QStringLiteral("x.bin") << fixture::Named(QStringLiteral("ビン")) << true
        << QStringLiteral("x.bin");
    QTest::newRow("proxy script named .pac")
        << QStringLiteral("proxy.pac")
        << QByteArray("function FindProxyForURL(url, host) { return \"DIRECT\"; }\n") << false << QString();
    QTest::newRow("picture") << QStringLiteral("a.bmp") << QByteArray("BM\0\0\0\0", 6) << false << QString();
}

void TestOpenPath::dropOnMainWindow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    QFETCH(QString, openName);
    Program p;
    FillFolder(p);
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.FormShow();
    const QString before = w.folderText();
    if (name == QLatin1String("sub")) {
        QVERIFY(QDir(p.folder()).mkdir(name));
        fixture::WriteFile(p.path(QStringLiteral("sub/inner.pac")), fixture::NewDocument());
    } else if (!bytes.isEmpty()) {
        fixture::WriteFile(p.path(name), bytes);
    }

    QCOMPARE(Drop(&w, p.path(name)), taken);
    QVERIFY(p.messages().entries().isEmpty());
    if (!taken) {
        QCOMPARE(w.folderText(), before);
        return;
    }
    const QString folder = QDir::cleanPath(name == QLatin1String("sub") ? p.path(name) : p.folder());
    QCOMPARE(w.folderText(), folder);
    QCOMPARE(History(w).value(0), folder);
    QCOMPARE(w.currentFileName(), QFile::encodeName(openName));
}

void TestOpenPath::dropAsksToSaveFirst() {
    Program p;
    FillFolder(p);
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.SetStartPath(p.path(QStringLiteral("snack01.pac")));
    w.FormShow();
    QCOMPARE(w.currentFileName(), QByteArrayLiteral("snack01.pac"));
    w.header().calories = 777;
    w.MarkModified();

    // Yes: the open document is written in place before the dropped file opens.
    p.messages().answerNext(MsgAnswer::Yes);
    QVERIFY(Drop(&w, p.path(QStringLiteral("snack05.pac"))));
    QCOMPARE(p.messages().texts(), QStringList{QStringLiteral("変更を保存しますか？")});
    QCOMPARE(HeaderOf(reinterpret_cast<const uint8_t *>(
                          fixture::ReadFile(p.path(QStringLiteral("snack01.pac"))).constData()))
                 .calories,
             777u);
    QCOMPARE(w.currentFileName(), QByteArrayLiteral("snack05.pac"));
    QVERIFY(!w.modified());

    // No: the change is dropped with the document, the file stays as it was.
    p.messages().clear();
    w.header().calories = 555;
    w.MarkModified();
    p.messages().answerNext(MsgAnswer::No);
    const QByteArray five = fixture::ReadFile(p.path(QStringLiteral("snack05.pac")));
    QVERIFY(Drop(&w, p.path(QStringLiteral("snack01.pac"))));
    QCOMPARE(p.messages().texts(), QStringList{QStringLiteral("変更を保存しますか？")});
    QCOMPARE(fixture::ReadFile(p.path(QStringLiteral("snack05.pac"))), five);
    QCOMPARE(w.currentFileName(), QByteArrayLiteral("snack01.pac"));
}

// A snack file the list does not hold, opened from outside: the list shows its folder with no row
// highlighted, "更新" writes the file back, and a step in the list goes back to the list's entries.
void TestOpenPath::unlistedDocument() {
    Program p;
    const QString unlisted = StartWithUnlisted(p, 12);
    TFMain &w = p.main();
    QCOMPARE(p.messages().texts(), QStringList());
    QCOMPARE(listing::Rows(w), listing::Expected(0, 13));
    QCOMPARE(HighlightedRows(w), QList<int>());
    QCOMPARE(listing::Shown(w), QStringLiteral("x.bin"));
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("ビン"));

    // "更新" writes the file itself back; the list and its rows stay as they were.
    w.header().calories = 4321;
    w.MarkModified();
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled());
    w.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    QCOMPARE(p.messages().texts(), QStringList());
    QCOMPARE(HeaderOf(reinterpret_cast<const uint8_t *>(fixture::ReadFile(unlisted).constData())).calories,
             4321u);
    QVERIFY(!w.modified());
    QVERIFY(w.openUnlisted());
    QCOMPARE(w.EntryCount, 13);
    QCOMPARE(listing::Rows(w), listing::Expected(0, 13));
    QCOMPARE(HighlightedRows(w), QList<int>());

    // A step into the list asks about the edit first, then opens the row's entry.
    w.header().calories = 99;
    w.MarkModified();
    w.findChild<QLineEdit *>(QStringLiteral("Edit3B"))->setFocus();
    p.messages().answerNext(MsgAnswer::Yes);
    w.SelectRow(2);
    QCOMPARE(p.messages().texts(), QStringList{QStringLiteral("変更を保存しますか？")});
    QCOMPARE(HeaderOf(reinterpret_cast<const uint8_t *>(fixture::ReadFile(unlisted).constData())).calories,
             99u);
    QVERIFY(!w.openUnlisted());
    listing::CheckOpen(w, 2);
    listing::CheckHighlight(w);
}

void TestOpenPath::discardUnlisted() {
    Program p;
    const QString unlisted = StartWithUnlisted(p, 3);
    TFMain &w = p.main();
    QVERIFY(w.openUnlisted());
    p.messages().answerNext(MsgAnswer::Yes);
    w.findChild<QPushButton *>(QStringLiteral("Button3"))->click();
    QCOMPARE(p.messages().texts(), QStringList{QStringLiteral("本当におやつを捨てますか？")});
    QVERIFY(!QFile::exists(unlisted));
    // The list holds what it held; its highlighted entry is the document.
    QVERIFY(!w.openUnlisted());
    QCOMPARE(listing::Rows(w), listing::Expected(0, 4));
    listing::CheckOpen(w, 0);
    listing::CheckHighlight(w);
}

void TestOpenPath::recentlyUsed_data() {
    QTest::addColumn<QString>("how");      // start, drop, steps, saveAs, update
    QTest::addColumn<QString>("given");    // the file or folder handed over; "" for the settings' folder
    QTest::addColumn<QStringList>("list"); // the recently used files afterwards
    QTest::newRow("command line, snack file")
        << QStringLiteral("start") << QStringLiteral("s02.pac") << QStringList{QStringLiteral("s02.pac")};
    QTest::newRow("command line, file not named .pac")
        << QStringLiteral("start") << QStringLiteral("x.bin") << QStringList{QStringLiteral("x.bin")};
    QTest::newRow("command line, folder") << QStringLiteral("start") << QStringLiteral("@") << QStringList();
    QTest::newRow("command line, not a snack file")
        << QStringLiteral("start") << QStringLiteral("notes.txt") << QStringList();
    QTest::newRow("drop") << QStringLiteral("drop") << QStringLiteral("s03.pac")
                          << QStringList{QStringLiteral("s03.pac")};
    QTest::newRow("steps through the list") << QStringLiteral("steps") << QString() << QStringList();
    QTest::newRow("saved under a new name")
        << QStringLiteral("saveAs") << QString() << QStringList{QStringLiteral("new.pac")};
    QTest::newRow("updated in place")
        << QStringLiteral("update") << QStringLiteral("s02.pac") << QStringList{QStringLiteral("s02.pac")};
}

void TestOpenPath::recentlyUsed() {
    QFETCH(QString, how);
    QFETCH(QString, given);
    QFETCH(QStringList, list);
    Program p;
    listing::Fill(p.folder(), 12);
    fixture::WriteFile(p.path(QStringLiteral("x.bin")), fixture::Named(QStringLiteral("ビン")));
    fixture::WriteFile(p.path(QStringLiteral("notes.txt")), QByteArray("notes\n"));
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    if (how == QLatin1String("start"))
        w.SetStartPath(given == QLatin1String("@") ? p.folder() : p.path(given));
    else if (how == QLatin1String("update"))
        w.SetStartPath(p.path(given));
    else
        w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    Show(w);

    if (how == QLatin1String("drop")) {
        QVERIFY(Drop(&w, p.path(given)));
    } else if (how == QLatin1String("steps")) {
        w.SelectRow(3);
        w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setValue(2);
        w.SelectRow(5);
        QCOMPARE(w.currentFileName(), QByteArrayLiteral("s07.pac"));
    } else if (how == QLatin1String("saveAs")) {
        w.ChooseSavePath = [&p] { return p.path(QStringLiteral("new.pac")); };
        QVERIFY(w.SaveSnackAs());
    } else if (how == QLatin1String("update")) {
        w.header().calories = 1;
        w.MarkModified();
        w.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QVERIFY(!w.modified());
    }
    QStringList expected;
    for (const QString &name : list)
        expected << Uri(p.path(name));
    QCOMPARE(RecentlyUsed(p), expected);
}

QTEST_MAIN(TestOpenPath)
#include "tst_openpath.moc"
