#include "app/tfmain.h"
#include "platform/bitmap.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "tests/bmpfixture.h"
#include "tests/listsupport.h"
#include "tests/permissions.h"
#include "tests/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace listing;

namespace {
// Rewrites path with bytes and gives it back the times it had to the nanosecond: only its change
// time, which no program can set, tells that it was written.
void RewriteKeepingTimes(const QString &path, const QByteArray &bytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before;
    QVERIFY(::stat(native.constData(), &before) == 0);
    QCOMPARE(qint64(bytes.size()), qint64(before.st_size));
    const int fd = ::open(native.constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::futimens(fd, times) == 0);
    ::close(fd);
    struct stat after;
    QVERIFY(::stat(native.constData(), &after) == 0);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_size, before.st_size);
}

// A snack whose picture block cannot be located: picture 1 declares far more bytes than any picture.
QByteArray BadPictureBlock(const QString &name) {
    QByteArray bytes = fixture::Named(name);
    qToLittleEndian<qint32>(200000, bytes.data() + 906);
    return bytes;
}
} // namespace

class TestSnackList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void listing_data();
    void listing();
    void anyLetterCase();
    void missingFolder_data();
    void missingFolder();
    void emptyFolderTextListsCurrentFolder();
    void badPictureBlock_data();
    void badPictureBlock();
    void unreadableFile();
    void noPlaceholdersBehindBoxes();
    void keys_data();
    void keys();
    void keysOnEmptyList();
    void clickRow_data();
    void clickRow();
    void clickBelowLastEntry();
    void restartGoesToTop();
    void iconsShowRowColour();
    void changesByOthers_data();
    void changesByOthers();
    void wheelMovesFocusedListOnly();

private:
    QString m_startFolder;
};

void TestSnackList::initTestCase() {
    m_startFolder = QDir::currentPath();
}

void TestSnackList::cleanup() {
    QDir::setCurrent(m_startFolder);
}

void TestSnackList::listing_data() {
    QTest::addColumn<int>("snacks");
    QTest::addColumn<bool>("otherFile");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("maximum");
    QTest::newRow("no file: 0 entries") << 0 << false << 0 << 0;
    QTest::newRow("other files only: 1 entry") << 0 << true << 1 << 0;
    QTest::newRow("one snack: 2 entries") << 1 << false << 2 << 0;
    QTest::newRow("7 snacks: 8 entries") << 7 << false << 8 << 0;
    QTest::newRow("8 snacks: 9 entries") << 8 << true << 9 << 1;
    QTest::newRow("20 snacks: 21 entries") << 20 << false << 21 << 13;
}

void TestSnackList::listing() {
    QFETCH(int, snacks);
    QFETCH(bool, otherFile);
    QFETCH(int, entries);
    QFETCH(int, maximum);
    Program p;
    Fill(p.folder(), snacks);
    if (otherFile)
        fixture::WriteFile(p.path(QStringLiteral("readme.txt")), "not a snack");
    // Neither a folder, a hidden file nor a link to no file counts, whatever its name.
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("folder.pac")));
    fixture::WriteFile(p.path(QStringLiteral(".hidden.pac")), fixture::Named(QStringLiteral("かくれ")));
    QVERIFY(QFile::link(p.path(QStringLiteral("folder.pac")), p.path(QStringLiteral("folderlink.pac"))));
    QVERIFY(QFile::link(p.path(QStringLiteral("nowhere")), p.path(QStringLiteral("dangling.pac"))));
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.EntryCount, entries);
    QCOMPARE(ScrollBar(w)->maximum(), maximum);
    QCOMPARE(ScrollBar(w)->value(), 0);
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(w.CurrentRow, 0);
    QCOMPARE(Rows(w), Expected(0, entries));
    CheckHighlight(w);
    // The new snack is open, also when the folder lists nothing.
    CheckOpen(w, 0);
    QVERIFY(ScrollBar(w)->hasFocus());
    QVERIFY(p.messages().entries().isEmpty());

    if (entries == 9) {
        ScrollBar(w)->setValue(1);
        QCOMPARE(Rows(w), Expected(1, entries));
        CheckOpen(w, 1);
    }
}

void TestSnackList::anyLetterCase() {
    Program p;
    const QStringList names = {QStringLiteral("a.pac"), QStringLiteral("B.PAC"), QStringLiteral("c.Pac"),
                               QStringLiteral("d.pAC")};
    for (const QString &name : names)
        fixture::WriteFile(p.path(name), fixture::Named(name.left(1)));
    fixture::WriteFile(p.path(QStringLiteral("e.pack")), fixture::Named(QStringLiteral("e")));
    // A link to a snack file lists like the file.
    QVERIFY(QFile::link(p.path(QStringLiteral("a.pac")), p.path(QStringLiteral("link.pac"))));
    fixture::WriteFile(p.path(QStringLiteral("f.pac.bak")), fixture::Named(QStringLiteral("f")));
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.EntryCount, 6);
    // In the order of their bytes: capitals first.
    QCOMPARE(Rows(w), (QStringList{kNewEntry, QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("c"),
                                   QStringLiteral("d"), QStringLiteral("a"), QString(), QString()}));
    QCOMPARE(w.RowFileNames[5], QByteArrayLiteral("link.pac"));
    QCOMPARE(w.RowFileNames[1], QByteArrayLiteral("B.PAC"));
    QCOMPARE(w.RowFileNames[4], QByteArrayLiteral("d.pAC"));
}

void TestSnackList::missingFolder_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("debug") << true;
}

void TestSnackList::missingFolder() {
    QFETCH(bool, debug);
    Program p;
    Fill(p.folder(), 10);
    Start(p, p.folder(), debug);
    TFMain &w = p.main();
    ScrollBar(w)->setValue(2);
    QTest::mouseClick(Label(w, 3), Qt::LeftButton);
    CheckOpen(w, 5);
    p.messages().clear();

    const QString missing = p.path(QStringLiteral("gone"));
    Control<QComboBox>(w, QStringLiteral("ComboBox1"))->setEditText(missing);
    w.ScanFolder(ScanMode::Restart);
    QCOMPARE(w.EntryCount, 0);
    QCOMPARE(ScrollBar(w)->maximum(), 0);
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(Rows(w), Expected(0, 0));
    // Scrolling back to the top opened the cleared current row, a new document; the scan itself opened
    // nothing after it, and that document has no file.
    CheckOpen(w, 0);
    if (debug) {
        // Once from the nested scan that scrolling to the top ran, once from the scan itself.
        const QString text =
            QStringLiteral("ファイル検索エラー\ndir=%1/*.*\nerr=%2").arg(missing).arg(ENOENT);
        QCOMPARE(p.messages().texts(), (QStringList{text, text}));
        QCOMPARE(p.messages().entries().first().caption, QStringLiteral("デバッグモード"));
        QCOMPARE(p.messages().entries().first().icon, MsgIcon::Error);
    } else {
        QVERIFY(p.messages().entries().isEmpty());
    }

    // An empty folder is no search error, not even in debug mode.
    p.messages().clear();
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("empty")));
    Control<QComboBox>(w, QStringLiteral("ComboBox1"))->setEditText(p.path(QStringLiteral("empty")));
    w.ScanFolder(ScanMode::Restart);
    QCOMPARE(w.EntryCount, 0);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSnackList::emptyFolderTextListsCurrentFolder() {
    Program p;
    Fill(p.folder(), 3);
    QVERIFY(QDir::setCurrent(p.folder()));
    Start(p, QString());
    TFMain &w = p.main();
    QCOMPARE(w.EntryCount, 4);
    QCOMPARE(Rows(w), Expected(0, 4));
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    CheckOpen(w, 2);
}

void TestSnackList::badPictureBlock_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("debug") << true;
}

void TestSnackList::badPictureBlock() {
    QFETCH(bool, debug);
    Program p;
    Fill(p.folder(), 10);
    fixture::WriteFile(p.path(SnackFile(9)), BadPictureBlock(SnackName(9)));
    Start(p, p.folder(), debug);
    TFMain &w = p.main();
    // Outside the rows only readability counts: entry 9 is counted.
    QCOMPARE(w.EntryCount, 11);
    QCOMPARE(ScrollBar(w)->maximum(), 3);
    QCOMPARE(Rows(w), Expected(0, 11));
    QVERIFY(!p.messages().texts().join(QLatin1Char('|')).contains(QStringLiteral("絵のデータエラー")));
    p.messages().clear();

    // Scrolled into view it is left out: the snacks after it move up, the bottom row stays empty.
    ScrollBar(w)->setValue(3);
    QCOMPARE(w.EntryCount, 11);
    QCOMPARE(Rows(w), (QStringList{SnackName(3), SnackName(4), SnackName(5), SnackName(6), SnackName(7),
                                   SnackName(8), SnackName(10), QString()}));
    QCOMPARE(w.RowFileNames[6], QFile::encodeName(SnackFile(10)));
    if (debug) {
        QVERIFY(!p.messages().entries().isEmpty());
        for (const MessageRecorder::Entry &e : p.messages().entries()) {
            QCOMPARE(e.text, QStringLiteral("絵のデータエラー\nfname=s09.pac\nerr=BM"));
            QCOMPARE(e.caption, QStringLiteral("デバッグモード"));
            QCOMPARE(e.icon, MsgIcon::Error);
        }
    } else {
        QVERIFY(p.messages().entries().isEmpty());
    }

    // The empty bottom row still lies within EntryCount: a click opens a new document there.
    QTest::mouseClick(Panel(w, 7), Qt::LeftButton);
    QCOMPARE(w.CurrentRow, 7);
    QCOMPARE(Shown(w), kNewDocument);
    QCOMPARE(w.currentFileName(), QByteArray());
}

void TestSnackList::unreadableFile() {
    Program p;
    Fill(p.folder(), 12);
    RespectPermissions permissions;
    // One unreadable file in view, one past the rows.
    const QStringList locked = {p.path(SnackFile(2)), p.path(SnackFile(11))};
    for (const QString &path : locked)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    const int probe = ::open(QFile::encodeName(locked.first()).constData(), O_RDONLY);
    if (probe >= 0) {
        ::close(probe);
        QSKIP("this process reads files without read permission");
    }
    Start(p, p.folder());
    TFMain &w = p.main();
    // Left out of the list and of the count, without a box.
    QVERIFY(p.messages().entries().isEmpty());
    QCOMPARE(w.EntryCount, 11);
    QCOMPARE(Rows(w), (QStringList{kNewEntry, SnackName(1), SnackName(3), SnackName(4), SnackName(5),
                                   SnackName(6), SnackName(7), SnackName(8)}));
    CheckHighlight(w);

    // Twenty clicks and steps, each a scan that reads them again: none says a word about them.
    for (int click = 0; click < 20; ++click) {
        const int row = 1 + click % 7;
        QTest::mouseClick(Panel(w, row), Qt::LeftButton);
        QCOMPARE(w.CurrentRow, row);
        if (click % 5 == 4)
            QTest::keyClick(ScrollBar(w), Qt::Key_Down);
    }
    QVERIFY(p.messages().entries().isEmpty());
    CheckHighlight(w);

    // Asked for by its name, the file is told, once, with the system's reason.
    w.OpenPath(locked[0]);
    QCOMPARE(
        p.messages().texts(),
        QStringList(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2").arg(locked[0]).arg(EACCES)));
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("オープンエラー"));
}

// The form's own texts and colours ("StaticText0", "Label0F", every row highlighted) are never what a
// user sees behind a box, not even one shown while the first listing is under way.
void TestSnackList::noPlaceholdersBehindBoxes() {
    Program p;
    Fill(p.folder(), 3);
    fixture::WriteFile(p.path(SnackFile(2)), BadPictureBlock(SnackName(2)));
    TFMain &w = p.main();
    QStringList seen;
    p.messages().whileShown([&w, &seen](const MessageRecorder::Entry &box) {
        int lit = 0;
        for (QLabel *label : w.findChildren<QLabel *>())
            if (label->isVisibleTo(&w) && label->text() == label->objectName())
                seen << box.text + QStringLiteral(": ") + label->objectName();
        for (int row = 0; row < 8; ++row)
            if (Panel(w, row)->palette().color(QPalette::Window) == kHighlight)
                ++lit;
        if (lit > 1)
            seen << box.text + QStringLiteral(": %1 rows highlighted").arg(lit);
    });
    Start(p, p.folder(), true);
    QVERIFY(p.messages().texts().contains(QStringLiteral("絵のデータエラー\nfname=s02.pac\nerr=BM")));
    QCOMPARE(seen, QStringList());
    QCOMPARE(Rows(w), (QStringList{kNewEntry, SnackName(1), SnackName(3), QString(), QString(), QString(),
                                   QString(), QString()}));
    CheckHighlight(w);
    QCOMPARE(Shown(w), kNewDocument);
    p.messages().whileShown({});
}

void TestSnackList::keys_data() {
    QTest::addColumn<int>("snacks");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("firstAfter");
    QTest::addColumn<int>("rowAfter");
    // 20 snacks: 21 entries, scroll range 0..13.
    QTest::newRow("top: Up moves the highlight") << 20 << 0 << 3 << int(Qt::Key_Up) << 0 << 2;
    QTest::newRow("top: Left moves the highlight") << 20 << 0 << 3 << int(Qt::Key_Left) << 0 << 2;
    QTest::newRow("top: Up on row 0 stays") << 20 << 0 << 0 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("top: Page Up goes to row 0") << 20 << 0 << 5 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("top: Down scrolls") << 20 << 0 << 3 << int(Qt::Key_Down) << 1 << 3;
    QTest::newRow("top: Right scrolls") << 20 << 0 << 3 << int(Qt::Key_Right) << 1 << 3;
    QTest::newRow("top: Page Down scrolls a page") << 20 << 0 << 3 << int(Qt::Key_PageDown) << 8 << 3;
    QTest::newRow("middle: Up scrolls") << 20 << 5 << 2 << int(Qt::Key_Up) << 4 << 2;
    QTest::newRow("middle: Left scrolls") << 20 << 5 << 2 << int(Qt::Key_Left) << 4 << 2;
    QTest::newRow("middle: Down scrolls") << 20 << 5 << 2 << int(Qt::Key_Down) << 6 << 2;
    QTest::newRow("middle: Page Up stops at the top") << 20 << 5 << 2 << int(Qt::Key_PageUp) << 0 << 2;
    QTest::newRow("middle: Page Down stops at the bottom")
        << 20 << 10 << 2 << int(Qt::Key_PageDown) << 13 << 2;
    QTest::newRow("middle: Home") << 20 << 5 << 2 << int(Qt::Key_Home) << 0 << 2;
    QTest::newRow("middle: End") << 20 << 5 << 2 << int(Qt::Key_End) << 13 << 2;
    QTest::newRow("middle: other keys do nothing") << 20 << 5 << 2 << int(Qt::Key_A) << 5 << 2;
    QTest::newRow("bottom: Down moves the highlight") << 20 << 13 << 4 << int(Qt::Key_Down) << 13 << 5;
    QTest::newRow("bottom: Right moves the highlight") << 20 << 13 << 4 << int(Qt::Key_Right) << 13 << 5;
    QTest::newRow("bottom: Down on row 7 stays") << 20 << 13 << 7 << int(Qt::Key_Down) << 13 << 7;
    QTest::newRow("bottom: Page Down goes to the last entry")
        << 20 << 13 << 2 << int(Qt::Key_PageDown) << 13 << 7;
    QTest::newRow("bottom: Up scrolls") << 20 << 13 << 4 << int(Qt::Key_Up) << 12 << 4;
    QTest::newRow("bottom: Page Up scrolls a page") << 20 << 13 << 4 << int(Qt::Key_PageUp) << 5 << 4;
    // 4 snacks: 5 entries, no scrolling: the list is at its top and its bottom at once.
    QTest::newRow("short: Down moves the highlight") << 4 << 0 << 2 << int(Qt::Key_Down) << 0 << 3;
    QTest::newRow("short: Down on the last entry stays") << 4 << 0 << 4 << int(Qt::Key_Down) << 0 << 4;
    QTest::newRow("short: Page Down goes to the last entry")
        << 4 << 0 << 1 << int(Qt::Key_PageDown) << 0 << 4;
    QTest::newRow("short: Up moves the highlight") << 4 << 0 << 2 << int(Qt::Key_Up) << 0 << 1;
    QTest::newRow("short: Page Up goes to row 0") << 4 << 0 << 3 << int(Qt::Key_PageUp) << 0 << 0;
}

void TestSnackList::keys() {
    QFETCH(int, snacks);
    QFETCH(int, first);
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, firstAfter);
    QFETCH(int, rowAfter);
    Program p;
    Fill(p.folder(), snacks);
    Start(p, p.folder());
    TFMain &w = p.main();
    ScrollBar(w)->setValue(first);
    QTest::mouseClick(Panel(w, row), Qt::LeftButton);
    QCOMPARE(w.FirstEntry, first);
    QCOMPARE(w.CurrentRow, row);
    CheckOpen(w, first + row);

    QTest::keyClick(ScrollBar(w), Qt::Key(key));
    QCOMPARE(w.FirstEntry, firstAfter);
    QCOMPARE(ScrollBar(w)->value(), firstAfter);
    QCOMPARE(w.CurrentRow, rowAfter);
    QCOMPARE(Rows(w), Expected(firstAfter, snacks + 1));
    CheckHighlight(w);
    CheckOpen(w, firstAfter + rowAfter);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSnackList::keysOnEmptyList() {
    Program p;
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.EntryCount, 0);
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_End}) {
        QTest::keyClick(ScrollBar(w), key);
        QCOMPARE(w.CurrentRow, 0);
        QCOMPARE(w.FirstEntry, 0);
    }
    QCOMPARE(Rows(w), Expected(0, 0));
}

void TestSnackList::clickRow_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("row");
    QTest::newRow("panel, row A") << QStringLiteral("Panel") << 0;
    QTest::newRow("panel, row H") << QStringLiteral("Panel") << 7;
    QTest::newRow("label, row D") << QStringLiteral("Label") << 3;
    QTest::newRow("image, row E") << QStringLiteral("Image") << 4;
}

void TestSnackList::clickRow() {
    QFETCH(QString, part);
    QFETCH(int, row);
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    ScrollBar(w)->setValue(3);
    QTest::mouseClick(Control<QWidget>(w, part + QStringLiteral("0") + QLatin1Char('A' + row)),
                      Qt::LeftButton);
    QCOMPARE(w.CurrentRow, row);
    QCOMPARE(w.FirstEntry, 3);
    QCOMPARE(Rows(w), Expected(3, 13));
    CheckHighlight(w);
    CheckOpen(w, 3 + row);
    QVERIFY(ScrollBar(w)->hasFocus());
}

void TestSnackList::clickBelowLastEntry() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    CheckOpen(w, 2);
    // An unsaved change shows whether anything was opened again.
    w.header().calories = 4321;
    QTest::mouseClick(Panel(w, 4), Qt::LeftButton);
    QTest::mouseClick(Panel(w, 7), Qt::LeftButton);
    QCOMPARE(w.CurrentRow, 2);
    QCOMPARE(w.header().calories, 4321u);
    QCOMPARE(Rows(w), Expected(0, 4));
}

void TestSnackList::restartGoesToTop() {
    Program p;
    Fill(p.folder(), 15);
    Start(p, p.folder());
    TFMain &w = p.main();
    ScrollBar(w)->setValue(6);
    QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    CheckOpen(w, 11);
    w.ScanFolder(ScanMode::Restart);
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(w.CurrentRow, 0);
    QCOMPARE(ScrollBar(w)->value(), 0);
    QCOMPARE(w.EntryCount, 16);
    QCOMPARE(Rows(w), Expected(0, 16));
    CheckOpen(w, 0);

    // Snacks added by others show at the next counting scan, and the scroll range follows.
    Fill(p.folder(), 20);
    w.ScanFolder(ScanMode::Recount);
    QCOMPARE(w.EntryCount, 21);
    QCOMPARE(ScrollBar(w)->maximum(), 13);
}

void TestSnackList::iconsShowRowColour() {
    Program p;
    // A picture of one red and a mask whose left half is white: the left half shows the row's colour.
    const QVector<QRgb> mask = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const int red = Bitmap::halftoneTable().indexOf(qRgb(255, 0, 0));
    const QByteArray picture =
        bmpfixture::Indexed(8, 16, 16, Bitmap::halftoneTable(), [red](int, int) { return red; });
    const QByteArray transparent =
        bmpfixture::Indexed(8, 16, 16, mask, [](int x, int) { return x < 8 ? 1 : 0; });
    for (const QString &name : {QStringLiteral("a.pac"), QStringLiteral("b.pac")})
        fixture::WriteFile(p.path(name), fixture::WithPictures(picture, transparent));
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    const Bitmap current = Image(w, 1)->bitmap();
    const Bitmap other = Image(w, 2)->bitmap();
    QCOMPARE(current.pixel(12, 5), qRgb(255, 0, 0));
    QCOMPARE(other.pixel(12, 5), qRgb(255, 0, 0));
    QCOMPARE(current.pixel(3, 5), current.colorTable().at(current.nearestIndex(kHighlight.rgb())));
    QCOMPARE(other.pixel(3, 5), other.colorTable().at(other.nearestIndex(qRgb(255, 255, 255))));
    QVERIFY(current.pixel(3, 5) != other.pixel(3, 5));
}

void TestSnackList::wheelMovesFocusedListOnly() {
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    w.header().calories = 4321;
    w.MarkModified();
    QScrollBar *bar = ScrollBar(w);
    const auto wheel = [bar] {
        const QPoint centre = bar->rect().center();
        QWheelEvent event(centre, bar->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };

    // The list does not have the focus: the wheel neither moves it nor opens another entry, and the
    // edits stay.
    wheel();
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(w.modified());
    QCOMPARE(w.header().calories, 4321u);
    QVERIFY(p.messages().entries().isEmpty());

    // Focused, after the question, the list takes the wheel.
    p.messages().answerNext(MsgAnswer::No);
    bar->setFocus();
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    wheel();
    QVERIFY(bar->value() > 0);
    QCOMPARE(w.FirstEntry, bar->value());
    QCOMPARE(Rows(w), Expected(w.FirstEntry, 13));
}
QTEST_MAIN(TestSnackList)
#include "tst_snacklist.moc"

void TestSnackList::changesByOthers_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("fileByFile");
    // When the change comes: right after a listing from nothing, when the cache has only what its reads
    // saw (under notifications, files read but not yet stamped); once the event loop has had time to
    // stamp them; or after two steps.
    QTest::addColumn<QString>("when");
    for (const bool fileByFile : {false, true}) {
        const char *check = fileByFile ? ", checked file by file" : ", by notifications";
        for (const char *change :
             {"rewritten with the same length and second", "added", "removed", "renamed", "made unreadable",
              "cut short", "cut short through a link to it", "cut short through its second name"}) {
            for (const char *when : {"after two steps", "right after the first listing",
                                     "after the first listing and its stamps"}) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1%2, %3")
                                   .arg(QLatin1String(change), QLatin1String(check), QLatin1String(when))))
                    << QString::fromLatin1(change) << fileByFile << QString::fromLatin1(when);
            }
        }
    }
}

// Another program changes the folder between two steps of the list: the next step shows the change,
// whether it falls in the rows or before them, where it only moves the entries.
void TestSnackList::changesByOthers() {
    QFETCH(QString, change);
    QFETCH(bool, fileByFile);
    QFETCH(QString, when);
    Program p;
    Fill(p.folder(), 20);
    // The second entry is a link to a file elsewhere, or has a second name there: a change through the
    // other name tells this folder nothing.
    QTemporaryDir elsewhere;
    const QString otherName = elsewhere.filePath(QStringLiteral("other.pac"));
    if (change == QLatin1String("cut short through a link to it")) {
        QVERIFY(QFile::rename(p.path(SnackFile(2)), otherName));
        QVERIFY(QFile::link(otherName, p.path(SnackFile(2))));
    } else if (change == QLatin1String("cut short through its second name")) {
        if (::link(QFile::encodeName(p.path(SnackFile(2))).constData(),
                   QFile::encodeName(otherName).constData()) != 0)
            QSKIP("the temporary folders are on different file systems");
    }
    TFMain &w = p.main();
    w.snackFolder().setForceFileByFile(fileByFile);
    // The files were made just now: let their stamps count all the same.
    w.snackFolder().setSettledSeconds(0);
    Start(p, p.folder());
    QCOMPARE(w.snackFolder().check(),
             fileByFile ? SnackFolderCache::Check::FileByFile : SnackFolderCache::Check::Notifications);
    if (when == QLatin1String("after two steps")) {
        // The second step already has everything from the first to go by.
        ScrollBar(w)->setValue(4);
        ScrollBar(w)->setValue(5);
        QCOMPARE(Rows(w), Expected(5, 21));
    } else if (when == QLatin1String("right after the first listing")) {
        // Listed again from nothing, with no event handled since: under notifications the files are read
        // and their stamps still to come.
        w.snackFolder().clear();
        w.ScanFolder(ScanMode::Redraw);
        QCOMPARE(w.snackFolder().stampsPending(), !fileByFile);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!w.snackFolder().stampsPending(), kPatienceMs);
    }

    QStringList entries = {kNewEntry};
    for (int k = 1; k <= 20; ++k)
        entries << SnackName(k);
    const QString before = p.path(SnackFile(2));
    bool unreadable = false;
    if (change.startsWith(QLatin1String("rewritten"))) {
        // One file in the rows of the next step, one before them.
        RewriteKeepingTimes(p.path(SnackFile(6)), fixture::Named(QStringLiteral("かわりました")));
        RewriteKeepingTimes(before, fixture::Named(QStringLiteral("これもかわり")));
        entries[6] = QStringLiteral("かわりました");
        entries[2] = QStringLiteral("これもかわり");
    } else if (change == QLatin1String("added")) {
        fixture::WriteFile(p.path(QStringLiteral("s00.pac")), fixture::Named(QStringLiteral("あたらしい")));
        entries.insert(1, QStringLiteral("あたらしい"));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(before));
        entries.removeAt(2);
    } else if (change == QLatin1String("renamed")) {
        QVERIFY(QFile::rename(before, p.path(QStringLiteral("s99.pac"))));
        entries.move(2, entries.size() - 1);
    } else if (change.startsWith(QLatin1String("cut short through"))) {
        QVERIFY(QFile::resize(otherName, 903));
        entries.removeAt(2);
    } else if (change == QLatin1String("cut short")) {
        QVERIFY(QFile::resize(before, 903));
        entries.removeAt(2);
    } else {
        // Left out without a word, at every scan.
        QVERIFY(::chmod(QFile::encodeName(before).constData(), 0) == 0);
        entries.removeAt(2);
        unreadable = true;
    }
    RespectPermissions permissions;
    if (unreadable) {
        const int probe = ::open(QFile::encodeName(before).constData(), O_RDONLY);
        if (probe >= 0) {
            ::close(probe);
            QSKIP("this process reads files without read permission");
        }
    }

    const auto rowsAt = [&entries](int first) {
        QStringList rows;
        for (int k = first; k < first + 8; ++k)
            rows << entries.value(k);
        return rows;
    };
    ScrollBar(w)->setValue(6);
    QCOMPARE(Rows(w), rowsAt(6));
    QCOMPARE(p.messages().texts(), QStringList());
    // And at every step after it: the entry before the rows is looked at again each time.
    p.messages().clear();
    ScrollBar(w)->setValue(1);
    QCOMPARE(Rows(w), rowsAt(1));
    QCOMPARE(p.messages().texts(), QStringList());
}
