/*
 * Checks the folder history kept in the main window's ComboBox1, first as a plain list function
 * and then through the live field. Adding a folder puts it at the head, removes an equal entry and
 * keeps eight at most. Typing or picking scans the named folder at once, but the history changes
 * just when a folder is added by a call or when the focus leaves the field for another widget of
 * the window. Tests read the history from the box, and the result of a scan from the row labels
 * and EntryCount. Names are displayed decoded, while folderText and historyFolder still lead back
 * to the folder's own bytes.
 */
#include "app/tfmain.h"
#include "browse/folderhistory.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList Items(TFMain &w) {
    QStringList items;
    for (int i = 0; i < w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(); ++i)
        items << w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->itemText(i);
    return items;
}

// Made-up paths that need not exist: the history stores texts without looking at the disk.
QStringList Folders(int count) {
    QStringList folders;
    for (int i = 0; i < count; ++i)
        folders << QStringLiteral("/snacks/%1").arg(i);
    return folders;
}

// The names in the snack list's rows, top down, up to the first hidden row.
QStringList Listed(TFMain &w) {
    QStringList names;
    for (int row = 0; row < 8; ++row) {
        // Row 0 is Label0A and row 7 is Label0H. The first hidden label ends the list, so a gap
        // between rows would cut the result short and fail the comparison.
        const QLabel *label = w.findChild<QLabel *>(QStringLiteral("Label0") + QLatin1Char('A' + row));
        if (label->isHidden())
            break;
        names << label->text();
    }
    return names;
}

// The main window shown and active, without stored settings, so that the history starts empty.
void Start(Program &p) {
    p.main().SetRunModes(true, false);
    p.main().show();
    QVERIFY(QTest::qWaitForWindowActive(&p.main()));
    QTRY_VERIFY_WITH_TIMEOUT(p.main().firstListed(), kPatienceMs);
}
} // namespace

class TestFolderHistory : public QObject {
    Q_OBJECT
private slots:
    void addFolder_data();
    void addFolder();
    void nineFoldersKeepLastEight();
    void folderAtFiveMovesToHead();
    void fieldFollowsHead();
    void longPathsAreNeverCut();
    void leavingFieldAddsText_data();
    void leavingFieldAddsText();
    void focusElsewhereIsNoLeaving();
    void typingScansEveryText();
    void pickingScans();
    void shiftJisFolderPickedAndTyped();
};

void TestFolderHistory::addFolder_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("after");
    // The list is full at eight, /snacks/0 to /snacks/7, with the most recent first.
    const QStringList eight = Folders(8);
    QTest::newRow("into empty") << QStringList() << QStringLiteral("/a") << QStringList{QStringLiteral("/a")};
    QTest::newRow("already at head") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")}
                                     << QStringLiteral("/a")
                                     << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    // Moving an entry drops nothing: /snacks/7 goes to the head and /snacks/0 to /snacks/6 each
    // slide down by one.
    QTest::newRow("last of eight to head")
        << eight << eight.at(7) << QStringList{eight.at(7)} + eight.mid(0, 7);
    QTest::newRow("ninth drops oldest")
        << eight << QStringLiteral("/new") << QStringList{QStringLiteral("/new")} + eight.mid(0, 7);
    // Entries are compared as exact texts, so a different letter case or a trailing slash makes a
    // separate entry even where both name the same folder.
    QTest::newRow("other letter case") << QStringList{QStringLiteral("/Snacks")} << QStringLiteral("/snacks")
                                       << QStringList{QStringLiteral("/snacks"), QStringLiteral("/Snacks")};
    QTest::newRow("trailing slash") << QStringList{QStringLiteral("/snacks")} << QStringLiteral("/snacks/")
                                    << QStringList{QStringLiteral("/snacks/"), QStringLiteral("/snacks")};
    // An empty text is an entry like any other, and like the others it occurs once at most.
    QTest::newRow("empty text") << QStringList{QStringLiteral("/a")} << QString()
                                << QStringList{QString(), QStringLiteral("/a")};
    QTest::newRow("empty text again") << QStringList{QStringLiteral("/a"), QString()} << QString()
                                      << QStringList{QString(), QStringLiteral("/a")};
}

void TestFolderHistory::addFolder() {
    QFETCH(QStringList, before);
    QFETCH(QString, folder);
    QFETCH(QStringList, after);
    QCOMPARE(history::AddFolder(before, folder), after);

    // The window's field keeps the same list, with the folder as its text and its hint.
    Program p;
    // Added from the last to the first, because each call puts its folder at the head: for /a, /b
    // the calls are /b and then /a.
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        p.main().AddFolderToHistory(*it);
    QCOMPARE(Items(p.main()), before);
    p.main().AddFolderToHistory(folder);
    QCOMPARE(Items(p.main()), after);
    QCOMPARE(p.main().folderText(), folder);
    QCOMPARE(p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentIndex(), 0);
    QCOMPARE(p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->toolTip(), folder);
}

void TestFolderHistory::nineFoldersKeepLastEight() {
    Program p;
    const QStringList nine = Folders(9);
    for (const QString &folder : nine)
        p.main().AddFolderToHistory(folder);
    QStringList expected;
    // The folders went in from /snacks/0 to /snacks/8, so the newest stands first and /snacks/0,
    // the oldest, has dropped out.
    for (int i = 8; i >= 1; --i)
        expected << nine.at(i);
    QCOMPARE(Items(p.main()), expected);
}

void TestFolderHistory::folderAtFiveMovesToHead() {
    Program p;
    const QStringList folders = Folders(8);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        p.main().AddFolderToHistory(*it);
    QCOMPARE(Items(p.main()), folders);
    p.main().AddFolderToHistory(folders.at(5));
    // /snacks/5 leaves its place between 4 and 6, and the two parts around it close up in their
    // old order. The length stays eight, so nothing is dropped.
    QCOMPARE(Items(p.main()), QStringList{folders.at(5)} + folders.mid(0, 5) + folders.mid(6));
}

void TestFolderHistory::fieldFollowsHead() {
    // The text typed over an older item is replaced by the folder that goes to the head.
    Program p;
    p.main().AddFolderToHistory(QStringLiteral("/b"));
    p.main().AddFolderToHistory(QStringLiteral("/a"));
    p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(QStringLiteral("/typed"));
    p.main().AddFolderToHistory(QStringLiteral("/b"));
    QCOMPARE(p.main().folderText(), QStringLiteral("/b"));
    // The typed text is gone from the field and did not enter the history, since the focus had not
    // left the field.
    QCOMPARE(Items(p.main()), (QStringList{QStringLiteral("/b"), QStringLiteral("/a")}));
}

void TestFolderHistory::leavingFieldAddsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("new folder") << QStringLiteral("/new")
                                << QStringList{QStringLiteral("/new"), QStringLiteral("/b"),
                                               QStringLiteral("/a")};
    // The list before is /b, /a, so a known folder just changes places with the head.
    QTest::newRow("known folder") << QStringLiteral("/a")
                                  << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    // Leaving the field does not check that the folder exists.
    QTest::newRow("no such folder") << QStringLiteral("/no/such/folder")
                                    << QStringList{QStringLiteral("/no/such/folder"), QStringLiteral("/b"),
                                                   QStringLiteral("/a")};
    QTest::newRow("empty") << QString() << QStringList{QString(), QStringLiteral("/b"), QStringLiteral("/a")};
}

void TestFolderHistory::leavingFieldAddsText() {
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    Program p;
    // The window has to be active before setFocus can give the field the keyboard focus, which the
    // test then takes away.
    Start(p);
    TFMain &w = p.main();
    w.AddFolderToHistory(QStringLiteral("/a"));
    w.AddFolderToHistory(QStringLiteral("/b"));
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setFocus();
    QVERIFY(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->hasFocus());
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(text);
    // Editing the text alone leaves the history as it was.
    QCOMPARE(Items(w), (QStringList{QStringLiteral("/b"), QStringLiteral("/a")}));
    // Moves the focus to another field of the same window; this is the leaving that stores the
    // text.
    w.findChild<QLineEdit *>(QStringLiteral("Edit1D"))->setFocus();
    QCOMPARE(Items(w), after);
    QCOMPARE(w.folderText(), text);
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->toolTip(), text);
}

void TestFolderHistory::focusElsewhereIsNoLeaving() {
    // Focus taken by another window is no leaving of the field: the history stays.
    Program p;
    Start(p);
    TFMain &w = p.main();
    w.AddFolderToHistory(QStringLiteral("/a"));
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setFocus();
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(QStringLiteral("/typed"));
    // A separate top-level window: the box loses the keyboard focus because the active window
    // changes, not because the focus moves within the main window.
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(Items(w), QStringList{QStringLiteral("/a")});
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Coming back does not store the text either; it waits in the field, still unfinished.
    QCOMPARE(Items(w), QStringList{QStringLiteral("/a")});
    QCOMPARE(w.folderText(), QStringLiteral("/typed"));
}

void TestFolderHistory::typingScansEveryText() {
    Program p;
    QVERIFY(QDir(p.folder()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(p.folder()).mkpath(QStringLiteral("ab")));
    fixture::WriteFile(p.path(QStringLiteral("a/x.pac")), fixture::Named(QStringLiteral("エー")));
    fixture::WriteFile(p.path(QStringLiteral("ab/x.pac")), fixture::Named(QStringLiteral("エービー1")));
    fixture::WriteFile(p.path(QStringLiteral("ab/y.pac")), fixture::Named(QStringLiteral("エービー2")));
    Start(p);
    TFMain &w = p.main();
    QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    // Each key typed changes the path and starts a scan, so the scan passes through many
    // unfinished paths before this one.
    QTest::keyClicks(box, p.folder() + QLatin1Char('/'));
    // The folder holds only folders: no entry at all.
    QCOMPARE(w.EntryCount, 0);
    QCOMPARE(Listed(w), QStringList());

    const QString newEntry = QStringLiteral("<新規おやつ>");
    // The steps build on each other: the text ends in "a", "ab", "abc" and then "ab" again.
    // Entries count the line for a new snack as well as the files, so one file makes 2.
    struct Step {
        Qt::Key key;
        int entries;
        QStringList listed;
    };
    const Step steps[] = {
        {Qt::Key_A, 2, {newEntry, QStringLiteral("エー")}},
        {Qt::Key_B, 3, {newEntry, QStringLiteral("エービー1"), QStringLiteral("エービー2")}},
        {Qt::Key_C, 0, {}}, // names no folder: the list empties
        {Qt::Key_Backspace, 3, {newEntry, QStringLiteral("エービー1"), QStringLiteral("エービー2")}},
    };
    for (const Step &step : steps) {
        // A list scrolled away from the top: each scan starts again from it.
        w.CurrentRow = std::min(1, std::max(w.EntryCount - 1, 0));
        QTest::keyClick(box, step.key);
        QCOMPARE(w.EntryCount, step.entries);
        QCOMPARE(Listed(w), step.listed);
        QCOMPARE(w.CurrentRow, 0);
        // The first row is the new entry, or nothing at all, and neither has a file name.
        QCOMPARE(w.currentFileName(), QByteArray());
        QCOMPARE(box->toolTip(), w.folderText());
        // Unfinished paths do not pile up in the history while typing.
        QCOMPARE(box->count(), 0);
    }
    QCOMPARE(w.folderText(), p.path(QStringLiteral("ab")));

    // Only the whole path enters the history, when the field is left; no scan runs then.
    fixture::WriteFile(p.path(QStringLiteral("ab/z.pac")), fixture::Named(QStringLiteral("エービー3")));
    w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setFocus();
    QCOMPARE(Items(w), QStringList{p.path(QStringLiteral("ab"))});
    // z.pac was written just before the focus moved, so another scan would have counted 4.
    QCOMPARE(w.EntryCount, 3);
}

void TestFolderHistory::longPathsAreNeverCut() {
    Program p;
    // A folder whose path is well over 256 characters, and beside it the folder its first 256 name.
    const QString part(120, QLatin1Char('d'));
    // Three parts of 120 characters, each with its slash, add 363 to the length of the test's
    // folder. A single part stays below the 255 that file systems commonly allow for a name.
    const QString deep =
        p.folder() + QLatin1Char('/') + part + QLatin1Char('/') + part + QLatin1Char('/') + part;
    QVERIFY(deep.size() > 300);
    QVERIFY(QDir().mkpath(deep));
    // A path cut at 256 characters would thus find a real folder and list its other snack, which
    // makes a cut visible instead of just leaving the list empty.
    QVERIFY(QDir().mkpath(deep.left(256)));
    fixture::WriteFile(deep + QStringLiteral("/x.pac"), fixture::Named(QStringLiteral("ふかい")));
    fixture::WriteFile(deep.left(256) + QStringLiteral("/y.pac"), fixture::Named(QStringLiteral("ちがう")));
    Start(p);
    TFMain &w = p.main();
    const QString newEntry = QStringLiteral("<新規おやつ>");

    // From the history, as a stored folder comes back at the start.
    w.AddFolderToHistory(deep);
    w.ScanFolder(ScanMode::Restart);
    QCOMPARE(w.folderText(), deep);
    QCOMPARE(Items(w).first(), deep);
    QCOMPARE(Listed(w), (QStringList{newEntry, QStringLiteral("ふかい")}));

    // Typed into the field.
    QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    // Emptied first, so that the keys spell the whole path and are not added to the text already
    // there.
    box->lineEdit()->clear();
    QTest::keyClicks(box, deep);
    QCOMPARE(w.folderText(), deep);
    QCOMPARE(Listed(w), (QStringList{newEntry, QStringLiteral("ふかい")}));
}

void TestFolderHistory::pickingScans() {
    Program p;
    QTemporaryDir other;
    fixture::WriteFile(p.path(QStringLiteral("x.pac")), fixture::Named(QStringLiteral("こっち")));
    fixture::WriteFile(other.filePath(QStringLiteral("y.pac")), fixture::Named(QStringLiteral("あっち")));
    Start(p);
    TFMain &w = p.main();
    w.AddFolderToHistory(other.path());
    // Added second, so it stands at the head and the other folder is the next item, the one the
    // Down key reaches.
    w.AddFolderToHistory(p.folder());
    QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    // Picking the next item of the list.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(w.folderText(), other.path());
    QCOMPARE(Listed(w), (QStringList{QStringLiteral("<新規おやつ>"), QStringLiteral("あっち")}));
    QCOMPARE(box->toolTip(), other.path());
    // A pick changes the shown folder but not the order; that waits until the field is left.
    QCOMPARE(Items(w), (QStringList{p.folder(), other.path()}));
    // Picking the item the field already shows scans again.
    fixture::WriteFile(other.filePath(QStringLiteral("z.pac")), fixture::Named(QStringLiteral("もう一つ")));
    box->showPopup();
    // Return accepts the item that is already current. The index does not change, so a scan tied
    // to index changes alone would miss this pick.
    QTest::keyClick(box->view(), Qt::Key_Return);
    QVERIFY(!box->view()->isVisible());
    QCOMPARE(w.folderText(), other.path());
    // The new entry, the earlier snack and z.pac, which was written after the first pick and can
    // be counted just by a second scan.
    QCOMPARE(w.EntryCount, 3);
    // Leaving the field moves the pick to the head.
    w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setFocus();
    QCOMPARE(Items(w), (QStringList{other.path(), p.folder()}));
}

// A history folder whose name is Shift-JIS shows decoded and keeps its bytes: picked, typed on past (a
// folder inside it), and typed again as it shows.
void TestFolderHistory::shiftJisFolderPickedAndTyped() {
    Program p;
    const QByteArray folder = listing::MakeShiftJisFolder(p.folder(), 2);
    QVERIFY(!folder.isEmpty());
    QCOMPARE(::mkdir((folder + "/sub").constData(), 0700), 0);
    // Written through the native path, since the folder's name is raw Shift-JIS bytes.
    QVERIFY(fixture::WriteNativeFile(folder + "/sub/x.pac", fixture::Named(QStringLiteral("なか"))));
    const QString shown = p.folder() + QStringLiteral("/プリン");
    Start(p);
    TFMain &w = p.main();
    // PathText turns the bytes into a text from which PathBytes can get the same bytes back; the
    // checks below rely on that round trip.
    w.AddFolderToHistory(platform::PathText(folder));
    w.AddFolderToHistory(p.folder());
    QCOMPARE(Items(w), (QStringList{p.folder(), shown}));
    QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(box->toolTip(), shown);
    // The box shows the decoded name, yet the folder behind it is still found by its original
    // bytes, and its two snacks are listed.
    QCOMPARE(platform::PathBytes(w.folderText()), folder);
    QCOMPARE(Listed(w), (QStringList{QStringLiteral("<新規おやつ>"), QStringLiteral("おやつ01"),
                                     QStringLiteral("おやつ02")}));

    // Puts the cursor at the end, so that the typing extends the picked path.
    QTest::keyClick(box->lineEdit(), Qt::Key_End);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("/sub"));
    // The part that was picked keeps its Shift-JIS bytes, and the typed characters are added
    // behind them.
    QCOMPARE(platform::PathBytes(w.folderText()), folder + "/sub");
    QCOMPARE(Listed(w), (QStringList{QStringLiteral("<新規おやつ>"), QStringLiteral("なか")}));
    w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setFocus();
    // The longer path is a new entry at the head; the folder it grew from keeps its own place in
    // the list.
    QCOMPARE(Items(w), (QStringList{shown + QStringLiteral("/sub"), p.folder(), shown}));
    QCOMPARE(platform::PathBytes(w.historyFolder(0)), folder + "/sub");

    box->setFocus();
    box->lineEdit()->selectAll();
    // Typed through an input method, as Japanese is.
    QInputMethodEvent typed;
    // The whole text was selected, so the committed string replaces it in a single step, without
    // the unfinished paths that single keys would produce.
    typed.setCommitString(shown);
    QApplication::sendEvent(box->lineEdit(), &typed);
    // The decoded name typed afresh leads to the Shift-JIS folder again, not to one spelled in the
    // file system's usual encoding.
    QCOMPARE(platform::PathBytes(w.folderText()), folder);
    // Two snacks and the new entry.
    QCOMPARE(w.EntryCount, 3);
    w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setFocus();
    // The folder is recognised as the one already in the history: it moves from third place to the
    // head instead of being added again.
    QCOMPARE(Items(w), (QStringList{shown, shown + QStringLiteral("/sub"), p.folder()}));
    QCOMPARE(platform::PathBytes(w.historyFolder(0)), folder);
    // None of these scans brought up a message.
    QCOMPARE(p.messages().texts(), QStringList());
}

QTEST_MAIN(TestFolderHistory)
#include "tst_folderhistory.moc"
