#include "app/tfmain.h"
#include "platform/bitmap.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "tests/bmpfixture.h"
#include "tests/listsupport.h"
#include "tests/pagecache.h"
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
#include <functional>
#include <sys/stat.h>
#include <tuple>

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

// How the list hears of another program's changes: the kernel's notifications, or only a look at every
// file when the window is activated and before every step.
void AddWhenColumns() {
    QTest::addColumn<bool>("fileByFile");
    // "shown": the list has shown the change before the user acts; "at once": the user acts before any
    // event is handled, so the step itself must see it.
    QTest::addColumn<bool>("atOnce");
}

const std::initializer_list<std::tuple<const char *, bool, bool>> kWhens = {
    {"by notifications, shown first", false, false},
    {"by notifications, at once", false, true},
    {"checked file by file, shown on activation", true, false},
    {"checked file by file, at once", true, true},
};

// The list catches up as it would by itself: where the kernel tells, with nothing done; elsewhere, when
// the window is activated again (another window had the focus meanwhile).
void LetListFollow(TFMain &w, bool fileByFile, const std::function<bool()> &shown) {
    if (fileByFile) {
        QVERIFY(!shown());
        QEvent activated(QEvent::ActivationChange);
        QApplication::sendEvent(&w, &activated);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown(), kPatienceMs);
}

// Where the list's highlight is: no row at all while the open document has no entry.
int HighlightedRow(TFMain &w) {
    int lit = -1;
    for (int row = 0; row < 8; ++row) {
        if (Panel(w, row)->frameShape() == QFrame::Box) {
            if (lit >= 0)
                return -2; // two rows
            lit = row;
        }
    }
    return lit;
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
    void coldFolderListsAsWarm();
    void readAheadOnlyForAColdFolder();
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
    void followsOtherPrograms_data();
    void followsOtherPrograms();
    void openFileRemoved_data();
    void openFileRemoved();
    void folderRemoved_data();
    void folderRemoved();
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

namespace {
// Drops the pages of every file of folder from memory (written out first), as if the folder had not been
// read since the machine started. False where they stay (a folder in memory).
bool Evict(const QString &folder) {
    const QByteArray native = QFile::encodeName(folder);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || ::syncfs(dirFd) != 0)
        return false;
    ::close(dirFd);
    bool evicted = true;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        evicted = pagecache::Drop(QFile::encodeName(folder + QLatin1Char('/') + name)) && evicted;
    return evicted;
}
} // namespace

void TestSnackList::coldFolderListsAsWarm() {
    // A folder whose files are not in memory lists as it does once read: the same rows, count and
    // order, while the disk is asked for the files ahead of the scan.
    Program p;
    const int snacks = 99;
    Fill(p.folder(), snacks);
    if (!Evict(p.folder()))
        QSKIP("the files' pages stay in memory here");
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.EntryCount, snacks + 1);
    QCOMPARE(Rows(w), Expected(0, snacks + 1));
    ScrollBar(w)->setValue(snacks + 1 - 8);
    QCOMPARE(Rows(w), Expected(snacks + 1 - 8, snacks + 1));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSnackList::readAheadOnlyForAColdFolder() {
    // A reader going through a folder's files in order: in memory, it is never told to read ahead; not in
    // memory, it is, early, and hands the rest over; either way it reads every file whole.
    Program p;
    const int snacks = 300;
    Fill(p.folder(), snacks);
    QStringList names = QDir(p.folder()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names.size(), snacks);
    const auto readAll = [&](platform::FolderReadAhead &ahead, const platform::OpenFolder &folder) {
        int handedAt = -1;
        std::vector<char> buffer(kDocumentBufferSize);
        for (int i = 0; i < names.size(); ++i) {
            if (ahead.due()) {
                std::vector<QByteArray> rest;
                for (int k = i + 1; k < names.size(); ++k)
                    rest.push_back(QFile::encodeName(names[k]));
                ahead.start(std::move(rest));
                handedAt = i;
            }
            platform::PosixFile file;
            int64_t got = 0;
            if (!file.openRead(folder, QFile::encodeName(names[i])).ok ||
                !file.readOnce(buffer.data(), kDocumentBufferSize, got).ok ||
                QByteArray(buffer.data(), qsizetype(got)) != fixture::ReadFile(p.path(names[i])))
                return -2;
        }
        return handedAt;
    };
    const platform::OpenFolder folder(p.folder());
    {
        platform::FolderReadAhead warm(folder);
        QCOMPARE(readAll(warm, folder), -1);
        QVERIFY(!warm.started());
    }
    if (!Evict(p.folder()))
        QSKIP("the files' pages stay in memory here");
    platform::FolderReadAhead cold(folder);
    const int handedAt = readAll(cold, folder);
    QVERIFY2(handedAt >= 0 && handedAt < 64, qPrintable(QString::number(handedAt)));
    QVERIFY(cold.started());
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

    // Scrolled into view it is left out, and no longer counted: the snacks after it move up, and the list
    // ends one entry sooner, so the position drops to the new end and every row holds an entry.
    ScrollBar(w)->setValue(3);
    QCOMPARE(w.EntryCount, 10);
    QCOMPARE(ScrollBar(w)->maximum(), 2);
    QCOMPARE(ScrollBar(w)->value(), 2);
    QCOMPARE(w.FirstEntry, 2);
    QCOMPARE(Rows(w), (QStringList{SnackName(2), SnackName(3), SnackName(4), SnackName(5), SnackName(6),
                                   SnackName(7), SnackName(8), SnackName(10)}));
    QCOMPARE(w.RowFileNames[7], QFile::encodeName(SnackFile(10)));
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

    // The bottom row is the last entry: a click opens it, and Down stays there.
    QTest::mouseClick(Panel(w, 7), Qt::LeftButton);
    QCOMPARE(w.CurrentRow, 7);
    CheckOpen(w, 10);
    QTest::keyClick(ScrollBar(w), Qt::Key_Down);
    QCOMPARE(w.CurrentRow, 7);
    CheckOpen(w, 10);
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
    // Home and End go to the first and the last entry, not only to the top and the bottom of the list.
    QTest::newRow("middle: Home goes to the first entry") << 20 << 5 << 2 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("middle: End goes to the last entry") << 20 << 5 << 2 << int(Qt::Key_End) << 13 << 7;
    QTest::newRow("top: End goes to the last entry") << 20 << 0 << 3 << int(Qt::Key_End) << 13 << 7;
    QTest::newRow("bottom: Home goes to the first entry") << 20 << 13 << 4 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("bottom: End on the last entry stays") << 20 << 13 << 7 << int(Qt::Key_End) << 13 << 7;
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
    QTest::newRow("short: End goes to the last entry") << 4 << 0 << 1 << int(Qt::Key_End) << 0 << 4;
    QTest::newRow("short: End twice stays on the last entry") << 4 << 0 << 4 << int(Qt::Key_End) << 0 << 4;
    QTest::newRow("short: Home goes to the first entry") << 4 << 0 << 3 << int(Qt::Key_Home) << 0 << 0;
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

void TestSnackList::followsOtherPrograms_data() {
    // setup: what is listed and open, and what another program does.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    AddWhenColumns();
    // Where the action ends: the list's first entry shown, and the entry current and open.
    QTest::addColumn<int>("firstAfter");
    QTest::addColumn<int>("entryAfter");
    const QString added = QStringLiteral("3 snacks, s01 open, one added after it");
    const QString removed = QStringLiteral("5 snacks, s04 open, s02 and s03 removed");
    const QString fromTop = QStringLiteral("20 snacks, s20 open at the bottom, s01 to s03 removed");
    // Entries after the change: added: new, s01, s01a, s02, s03. removed: new, s01, s04, s05. fromTop:
    // new, s04 .. s20 (18 entries, scroll range 0..10).
    const struct {
        QString setup;
        const char *action;
        int firstAfter;
        int entryAfter;
    } rows[] = {
        {added, "nothing", 0, 1},
        {added, "Down", 0, 2},
        {added, "Right", 0, 2},
        {added, "Up", 0, 0},
        {added, "End", 0, 4},
        {added, "Page Down", 0, 4},
        {added, "Home", 0, 0},
        {added, "click on the last row", 0, 4},
        {removed, "nothing", 0, 2},
        {removed, "Down", 0, 3},
        {removed, "Down twice", 0, 3},
        {removed, "Up", 0, 1},
        {removed, "End", 0, 3},
        {removed, "Page Down", 0, 3},
        {removed, "Page Up", 0, 0},
        {removed, "click on the last row", 0, 3},
        {fromTop, "nothing", 10, 17},
        {fromTop, "Down", 10, 17},
        {fromTop, "Up", 9, 16},
        {fromTop, "Page Up", 2, 9},
        {fromTop, "End", 10, 17},
        {fromTop, "Home", 0, 0},
        {fromTop, "click on the last row", 10, 17},
    };
    for (const auto &row : rows) {
        for (const auto &[when, fileByFile, atOnce] : kWhens) {
            // A click goes to what the list shows, so it comes once the list shows the change.
            if (atOnce && QByteArray(row.action).startsWith("click"))
                continue;
            QTest::newRow(qPrintable(
                QStringLiteral("%1: %2, %3").arg(row.setup, QLatin1String(row.action), QLatin1String(when))))
                << row.setup << QString::fromLatin1(row.action) << fileByFile << atOnce << row.firstAfter
                << row.entryAfter;
        }
    }
}

// Another program adds or removes files while the list is shown: its rows, its count, the scroll range,
// every key and a click on the last row go by the folder as it is, and the open document is not replaced
// behind the user's back.
void TestSnackList::followsOtherPrograms() {
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(bool, fileByFile);
    QFETCH(bool, atOnce);
    QFETCH(int, firstAfter);
    QFETCH(int, entryAfter);
    Program p;
    TFMain &w = p.main();
    w.snackFolder().setForceFileByFile(fileByFile);
    w.snackFolder().setSettledSeconds(0);
    // The entries after the change, as (file, snack name); the new snack first.
    QList<QPair<QString, QString>> entries = {{QString(), kNewEntry}};
    int openBefore = 0; // the open snack's number
    int snacks = 0;
    if (setup.startsWith(QLatin1String("3 snacks"))) {
        snacks = 3;
        openBefore = 1;
    } else if (setup.startsWith(QLatin1String("5 snacks"))) {
        snacks = 5;
        openBefore = 4;
    } else {
        snacks = 20;
        openBefore = 20;
    }
    Fill(p.folder(), snacks);
    Start(p, p.folder());
    QCOMPARE(w.snackFolder().check(),
             fileByFile ? SnackFolderCache::Check::FileByFile : SnackFolderCache::Check::Notifications);
    if (openBefore == 20) {
        ScrollBar(w)->setValue(13);
        QTest::mouseClick(Panel(w, 7), Qt::LeftButton);
    } else {
        QTest::mouseClick(Panel(w, openBefore), Qt::LeftButton);
    }
    CheckOpen(w, openBefore);
    const QString openName = SnackName(openBefore);

    for (int k = 1; k <= snacks; ++k)
        entries << qMakePair(SnackFile(k), SnackName(k));
    if (snacks == 3) {
        fixture::WriteFile(p.path(QStringLiteral("s01a.pac")), fixture::Named(QStringLiteral("あたらしい")));
        entries.insert(2, qMakePair(QStringLiteral("s01a.pac"), QStringLiteral("あたらしい")));
    } else {
        const int removedFrom = snacks == 5 ? 2 : 1;
        const int removedTo = 3;
        for (int k = removedTo; k >= removedFrom; --k) {
            QVERIFY(QFile::remove(p.path(SnackFile(k))));
            entries.removeAt(k);
        }
    }
    const int count = int(entries.size());
    const int openEntry = [&] {
        for (int e = 0; e < count; ++e)
            if (entries[e].second == openName)
                return e;
        return -1;
    }();
    const auto showsChange = [&] { return w.EntryCount == count; };
    if (!atOnce) {
        LetListFollow(w, fileByFile, showsChange);
        // The list shows the folder as it is, the highlight on the open snack, which stayed open.
        QCOMPARE(ScrollBar(w)->maximum(), std::max(count - 8, 0));
        QCOMPARE(w.FirstEntry + w.CurrentRow, openEntry);
        QCOMPARE(HighlightedRow(w), w.CurrentRow);
        CheckOpen(w, openBefore);
    }

    if (action == QLatin1String("click on the last row")) {
        QTest::mouseClick(Panel(w, count - 1 - w.FirstEntry), Qt::LeftButton);
    } else if (action != QLatin1String("nothing")) {
        const QHash<QString, Qt::Key> keys = {
            {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("Down twice"), Qt::Key_Down},
            {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("Home"), Qt::Key_Home},
            {QStringLiteral("Page Down"), Qt::Key_PageDown},
            {QStringLiteral("Page Up"), Qt::Key_PageUp},
        };
        QVERIFY(keys.contains(action));
        QTest::keyClick(ScrollBar(w), keys[action]);
        if (action == QLatin1String("Down twice"))
            QTest::keyClick(ScrollBar(w), keys[action]);
    } else if (atOnce) {
        LetListFollow(w, fileByFile, showsChange);
    }

    QCOMPARE(w.EntryCount, count);
    QCOMPARE(ScrollBar(w)->maximum(), std::max(count - 8, 0));
    QCOMPARE(w.FirstEntry, firstAfter);
    QCOMPARE(ScrollBar(w)->value(), firstAfter);
    QCOMPARE(w.FirstEntry + w.CurrentRow, entryAfter);
    QStringList rows;
    for (int e = firstAfter; e < firstAfter + 8; ++e)
        rows << (e < count ? entries[e].second : QString());
    QCOMPARE(Rows(w), rows);
    QCOMPARE(HighlightedRow(w), w.CurrentRow);
    // The entry under the highlight is the open document.
    QCOMPARE(Shown(w), entryAfter == 0 ? kNewDocument : entries[entryAfter].first);
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), entries[entryAfter].second);
    QCOMPARE(w.currentFileName(), QFile::encodeName(entries[entryAfter].first));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSnackList::openFileRemoved_data() {
    QTest::addColumn<bool>("fileByFile");
    QTest::addColumn<QString>("save");
    for (const bool fileByFile : {false, true}) {
        for (const char *save : {"別名保存", "更新"}) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1, saved with %2")
                               .arg(QLatin1String(fileByFile ? "checked file by file" : "by notifications"),
                                    QString::fromUtf8(save))))
                << fileByFile << QString::fromUtf8(save);
        }
    }
}

// Another program removes the file of the open snack, which has edits: the user is told, once, and the
// edits stay, to be saved again.
void TestSnackList::openFileRemoved() {
    QFETCH(bool, fileByFile);
    QFETCH(QString, save);
    Program p;
    TFMain &w = p.main();
    w.snackFolder().setForceFileByFile(fileByFile);
    w.snackFolder().setSettledSeconds(0);
    Fill(p.folder(), 5);
    Start(p, p.folder());
    QTest::mouseClick(Panel(w, 3), Qt::LeftButton);
    CheckOpen(w, 3);
    w.header().calories = 4321;
    w.MarkModified();

    QVERIFY(QFile::remove(p.path(SnackFile(3))));
    LetListFollow(w, fileByFile, [&] { return !p.messages().entries().isEmpty(); });
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry told = p.messages().entries().first();
    QVERIFY2(told.text.startsWith(QStringLiteral("s03.pac はほかのプログラムで削除されました。")),
             qPrintable(told.text));
    QCOMPARE(told.caption, QStringLiteral("ファイルがありません"));
    QCOMPARE(told.icon, MsgIcon::Warning);
    // The list shows the folder; no row is the document's, which stays as it was, edits and all.
    QCOMPARE(w.EntryCount, 5);
    QCOMPARE(Rows(w), (QStringList{kNewEntry, SnackName(1), SnackName(2), SnackName(4), SnackName(5),
                                   QString(), QString(), QString()}));
    QCOMPARE(HighlightedRow(w), -1);
    QVERIFY(w.modified());
    QCOMPARE(w.header().calories, 4321u);
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), SnackName(3));
    QCOMPARE(Shown(w), SnackFile(3));

    // Told once: another change of the folder says nothing more.
    p.messages().clear();
    fixture::WriteFile(p.path(QStringLiteral("s06.pac")), fixture::Named(SnackName(6)));
    LetListFollow(w, fileByFile, [&] { return w.EntryCount == 6; });
    QVERIFY(p.messages().entries().isEmpty());
    QVERIFY(w.modified());
    QCOMPARE(w.header().calories, 4321u);

    // Saved again: under another name, or under its own after the question.
    QString savedTo = p.path(SnackFile(3));
    if (save == QStringLiteral("別名保存")) {
        savedTo = p.path(QStringLiteral("kept.pac"));
        w.ChooseSavePath = [savedTo] { return savedTo; };
        QTest::mouseClick(Control<QWidget>(w, QStringLiteral("Button2")), Qt::LeftButton);
    } else {
        p.messages().answerNext(MsgAnswer::Yes);
        QTest::mouseClick(Control<QWidget>(w, QStringLiteral("Button1")), Qt::LeftButton);
    }
    const QByteArray saved = fixture::ReadFile(savedTo);
    QVERIFY(saved.size() > kHeaderSize);
    QCOMPARE(HeaderOf(reinterpret_cast<const uint8_t *>(saved.constData())).calories, 4321u);
    QVERIFY(!w.modified());
    // The list's highlight is on the open document's entry again.
    QTRY_VERIFY_WITH_TIMEOUT(!w.openUnlisted(), kPatienceMs);
    QCOMPARE(HighlightedRow(w), w.CurrentRow);
    if (save == QStringLiteral("更新")) {
        QCOMPARE(w.FirstEntry + w.CurrentRow, 3);
        CheckOpen(w, 3);
        QCOMPARE(w.header().calories, 4321u);
    }
    QCOMPARE(Shown(w), w.currentFileName().isEmpty() ? kNewDocument : ShownFileName(w.currentFileName()));
}

void TestSnackList::folderRemoved_data() {
    QTest::addColumn<bool>("fileByFile");
    QTest::addColumn<bool>("edited");
    QTest::newRow("by notifications, a snack with edits open") << false << true;
    QTest::newRow("by notifications, a snack open") << false << false;
    QTest::newRow("checked file by file, a snack with edits open") << true << true;
}

// The listed folder is removed while the list shows it: the list says so, and the open snack stays.
void TestSnackList::folderRemoved() {
    QFETCH(bool, fileByFile);
    QFETCH(bool, edited);
    Program p;
    TFMain &w = p.main();
    w.snackFolder().setForceFileByFile(fileByFile);
    w.snackFolder().setSettledSeconds(0);
    const QString folder = p.path(QStringLiteral("おやつ"));
    QVERIFY(QDir().mkpath(folder));
    Fill(folder, 12);
    Start(p, folder);
    ScrollBar(w)->setValue(3);
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    CheckOpen(w, 5);
    auto *notice = Control<QLabel>(w, QStringLiteral("LabelListNotice"));
    QVERIFY(notice->isHidden());
    if (edited) {
        w.header().calories = 4321;
        w.MarkModified();
    }

    QVERIFY(QDir(folder).removeRecursively());
    LetListFollow(w, fileByFile, [&] { return !notice->isHidden(); });
    QCOMPARE(notice->text(), QStringLiteral("フォルダが見つかりません"));
    QCOMPARE(w.EntryCount, 0);
    QCOMPARE(ScrollBar(w)->maximum(), 0);
    QCOMPARE(Rows(w), Expected(0, 0));
    // The snack stays open as it was, and the user is told its file went with the folder.
    QCOMPARE(Shown(w), SnackFile(5));
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), SnackName(5));
    QCOMPARE(w.modified(), edited);
    QCOMPARE(w.header().calories, edited ? 4321u : 0u);
    QCOMPARE(p.messages().entries().size(), 1);
    QVERIFY2(
        p.messages().texts().first().startsWith(QStringLiteral("フォルダ %1 が見つかりません。").arg(folder)),
        qPrintable(p.messages().texts().first()));

    // Back again, the folder lists as before when the window is next activated; the snack stays open.
    QVERIFY(QDir().mkpath(folder));
    Fill(folder, 2);
    QEvent activated(QEvent::ActivationChange);
    QApplication::sendEvent(&w, &activated);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), kPatienceMs);
    QCOMPARE(w.EntryCount, 3);
    QCOMPARE(Rows(w), Expected(0, 3));
    QCOMPARE(Shown(w), SnackFile(5));
    QCOMPARE(w.modified(), edited);
    QCOMPARE(p.messages().entries().size(), 1);
}
