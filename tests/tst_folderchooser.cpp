/*
 * Drives the folder chooser through its own widgets and checks its preview rows, scroll bar,
 * folder list, volume box and path label, and what the main window takes over when the chooser
 * closes. A test builds a Program, fills its folder with small .pac files, then calls setFolder or
 * opens the chooser, and reads the widgets back by object name. Running the chooser blocks until
 * it closes, so the helpers queue their actions on a zero timer before they open it. Values that
 * exist just while it is open are copied out by the callback and compared afterwards.
 */
#include "app/tfmain.h"
#include "browse/tfdir.h"
#include "pictures/tfpicture.h"
#include "platform/bitmap.h"
#include "platform/imagecontrol.h"
#include "platform/pathtext.h"
#include "platform/privatetemp.h"
#include "properties/tfoyatsuname.h"
#include "tests/bmpfixture.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
// Indexed by row to build object names: row 0 gives Label0A and row 6 gives Label0G. A row must
// lie between 0 and 6, since 7 would pick up the string's terminating null.
const char *const kRowLetters = "ABCDEFG";

QLabel *RowLabel(TFDir &d, int row) {
    return d.findChild<QLabel *>(QStringLiteral("Label0%1").arg(QLatin1Char(kRowLetters[row])));
}
ImageControl *RowImage(TFDir &d, int row) {
    return d.findChild<ImageControl *>(QStringLiteral("Image0%1").arg(QLatin1Char(kRowLetters[row])));
}
QScrollBar *Bar(TFDir &d) {
    return d.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"));
}

// The names shown in the preview rows, top down, up to the first hidden row.
QStringList Shown(TFDir &d) {
    QStringList names;
    // isHidden tells whether the row itself was hidden, not whether it can be seen, so this also
    // works on a chooser that has not been shown.
    for (int row = 0; row < 7 && !RowLabel(d, row)->isHidden(); ++row) {
        // A shown label without its icon adds an extra entry, so a comparison with Names fails on
        // a missing icon as well as on a wrong text.
        if (RowImage(d, row)->isHidden())
            names << QStringLiteral("(no icon)");
        names << RowLabel(d, row)->text();
    }
    return names;
}

// Cuts the first picture out of a new document: 1334 bytes from offset 904, the same offset at
// which whichFilesPreview_data places the "BM".
QByteArray TemplateBmp() {
    return fixture::NewDocument().mid(904, 1334);
}

// Snack files s00.pac, s01.pac, ... named "おやつ0", "おやつ1", ...
void WriteSnacks(const QString &folder, int count) {
    // The number is padded to two digits so that order by file name is also numeric order: s09.pac
    // comes before s10.pac. The expected lists from Names depend on that.
    for (int i = 0; i < count; ++i)
        fixture::WriteFile(QStringLiteral("%1/s%2.pac").arg(folder).arg(i, 2, 10, QLatin1Char('0')),
                           fixture::Named(QStringLiteral("おやつ%1").arg(i)));
}

// Both ends are included: Names(1, 7) holds seven names, exactly one full set of preview rows.
QStringList Names(int from, int to) {
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QStringLiteral("おやつ%1").arg(i);
    return names;
}

// Shows the chooser modally, runs whileShown once it is up and active, then clicks the button.
int RunChooser(TFDir &d, const char *button, const std::function<void()> &whileShown = {}) {
    // The timer has to be queued before exec, which does not return until the chooser closes; it
    // fires inside exec's own event loop. The click then ends exec, which returns 1 for Button1
    // and 2 for Button3.
    QTimer::singleShot(0, &d, [&d, button, whileShown] {
        // If the window does not become active the callback is skipped, but the click still
        // follows, so exec returns instead of hanging the test.
        if (QTest::qWaitForWindowActive(&d) && whileShown)
            whileShown();
        QTest::mouseClick(d.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    });
    return d.exec();
}
// Clicks "変更" in the main window; once the chooser is up, whileShown runs and button closes it
// ("Button1", "Button3", or nullptr for the close box).
void ChooseWithButton5(Program &p, const char *button, const std::function<void()> &whileShown = {}) {
    TFDir &d = p.dir();
    // Queued before Button5 is clicked for the same reason as in RunChooser: the click returns
    // once the chooser has closed, so callers can check the main window straight after this
    // helper.
    QTimer::singleShot(0, &d, [&d, button, whileShown] {
        if (QTest::qWaitForWindowActive(&d) && whileShown)
            whileShown();
        if (button)
            QTest::mouseClick(d.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        else
            d.close();
    });
    QTest::mouseClick(p.main().findChild<QPushButton *>(QStringLiteral("Button5")), Qt::LeftButton);
}

// Reads the texts as the box displays them. For a folder with a Shift-JIS name that is the decoded
// form, which differs from what folderText returns.
QStringList History(TFMain &w) {
    const auto *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The main window shown and active, its list on folder and scrolled down by two entries.
void StartScrolled(Program &p, const QString &folder) {
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    // Added first so that it ends up second: the folder under test goes to the head and becomes
    // the text of the field.
    w.AddFolderToHistory(QStringLiteral("/older"));
    w.AddFolderToHistory(folder);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
    // A scroll bar clamps its value to its range, so the folder needs enough files for position 2
    // to exist. The callers write 10 snacks, which make 11 entries.
    w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setValue(2);
    QCOMPARE(w.FirstEntry, 2);
}
} // namespace

// QTest runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it fills the table for the test of the same name, which then runs once per row.
class TestFolderChooser : public QObject {
    Q_OBJECT
private slots:
    void dialogsMadeWhenFirstNeeded();
    void frame();
    void scrollBar_data();
    void scrollBar();
    void whichFilesPreview_data();
    void whichFilesPreview();
    void badPictureBlock();
    void icon();
    void previewMakesNoFile();
    void scrollKeptAcrossFolders();
    void folderList();
    void refusedFolder_data();
    void refusedFolder();
    void longPathShortened();
    void volumes();
    void activationPreviewsAgain();
    void okTakesFolder();
    void shiftJisFolderChosen();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void unknownTextKeepsChooserFolder();
};

void TestFolderChooser::frame() {
    Program p;
    TFDir &d = p.dir();
    QCOMPARE(d.windowTitle(), QStringLiteral("おやつﾌｧｲﾙのﾌｫﾙﾀﾞ"));
    QCOMPARE(d.size(), QSize(265, 201));
    // Equal minimum and maximum sizes mean that the user cannot resize the chooser.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                 Qt::WindowContextHelpButtonHint)));
    QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("ＯＫ"));
    QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("Button3"))->text(), QStringLiteral("キャンセル"));
    // On the screen's centre, not over the main window.
    p.main().SetRunModes(true, false);
    // Puts the main window in the corner, so that a chooser centred over its parent would land
    // well away from the screen's centre and fail the check below.
    p.main().move(0, 0);
    p.main().show();
    QTRY_VERIFY_WITH_TIMEOUT(p.main().firstListed(), kPatienceMs);
    QPoint centre;
    QPoint screenCentre;
    // Both points are taken inside the callback, because the window has its real frame and screen
    // position just while it is shown.
    QCOMPARE(RunChooser(d, "Button3",
                        [&] {
                            centre = d.frameGeometry().center();
                            screenCentre = d.screen()->availableGeometry().center();
                        }),
             2);
    // Within the window frame's size, which is only known once it is shown.
    QVERIFY((centre - screenCentre).manhattanLength() <= 16);
    // The same chooser object runs a second time, now ending with the other button and the other
    // result.
    QCOMPARE(RunChooser(d, "Button1"), 1);
}

// There are seven preview rows, and the bar's maximum is the file count less seven. The bar
// already appears when the rows are exactly full: 7 files show it with nothing to scroll, 8 files
// give a maximum of 1.
void TestFolderChooser::scrollBar_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("maximum");
    QTest::newRow("6 files") << 6 << false << 0;
    QTest::newRow("7 files") << 7 << true << 0;
    QTest::newRow("8 files") << 8 << true << 1;
}

void TestFolderChooser::scrollBar() {
    QFETCH(int, files);
    QFETCH(bool, shown);
    QFETCH(int, maximum);
    Program p;
    WriteSnacks(p.folder(), files);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    QCOMPARE(d.PreviewCount, files);
    QCOMPARE(!Bar(d)->isHidden(), shown);
    QCOMPARE(Bar(d)->maximum(), maximum);
    // With 6 files this expects numbers 0 to 5; with 8 files it stops at 6, the last row.
    QCOMPARE(Shown(d), Names(0, std::min(files, 7) - 1));
    if (maximum > 0) {
        // Moving the bar refills the rows at once: position 1 shows numbers 1 to 7, while the
        // count still covers the whole folder.
        Bar(d)->setValue(1);
        QCOMPARE(d.PreviewFirst, 1);
        QCOMPARE(Shown(d), Names(1, 7));
        QCOMPARE(d.PreviewCount, files);
    }
}

// Each file is judged twice: "previewed" is the result when it falls within the rows,
// "countedOutside" when it lies beyond them, where the check is shallower.
void TestFolderChooser::whichFilesPreview_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("previewed");
    QTest::addColumn<bool>("countedOutside");
    const QByteArray named = fixture::Named(QStringLiteral("大きい"));
    // Padding with zero bytes gives an exact size without touching the header or pictures. The
    // limit lies between this row and the next: 9999 bytes pass, 10000 do not.
    QTest::newRow("9999 bytes") << named + QByteArray(9999 - named.size(), '\0') << true << true;
    QTest::newRow("10000 bytes") << named + QByteArray(10000 - named.size(), '\0') << false << false;
    QTest::newRow("60000 bytes") << named + QByteArray(60000 - named.size(), '\0') << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("header only") << named.left(904) << false << false;
    // At 906 bytes the file ends right after the "BM" at offsets 904 and 905. That is enough to be
    // counted outside the rows, but there is no picture to load when it is in view.
    QTest::newRow("header and BM") << named.left(906) << false << true;
    // Replaces just the two bytes at 904 and 905 and keeps the length, so the missing "BM" alone
    // decides the result.
    QTest::newRow("no BM after header")
        << named.left(904) + QByteArray("XM") + named.mid(906) << false << false;
}

void TestFolderChooser::whichFilesPreview() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, previewed);
    QFETCH(bool, countedOutside);
    Program p;
    TFDir &d = p.dir();
    // A good file first, so that its bytes are what the buffer held before.
    fixture::WriteFile(p.path(QStringLiteral("a.pac")), fixture::Named(QStringLiteral("前")));
    fixture::WriteFile(p.path(QStringLiteral("b.pac")), bytes);
    QVERIFY(d.setFolder(p.folder()));
    // Both files fit in the rows, so a file that fails to load is dropped from the count as well
    // as from the display.
    QCOMPARE(d.PreviewCount, previewed ? 2 : 1);
    QCOMPARE(Shown(d), previewed ? (QStringList{QStringLiteral("前"), QStringLiteral("大きい")})
                                 : QStringList{QStringLiteral("前")});

    // Outside the rows only the size and the "BM" after the header count.
    for (int i = 0; i < 7; ++i)
        fixture::WriteFile(p.path(QStringLiteral("0%1.pac").arg(i)),
                           fixture::Named(QStringLiteral("先%1").arg(i)));
    // The new files 00.pac to 06.pac sort before a.pac and fill all seven rows, which pushes a.pac
    // and b.pac out of view. The count is then 7 plus a.pac, 8 in all, or 9 when b.pac passes the
    // shallow check.
    QVERIFY(d.setFolder(p.folder()));
    QCOMPARE(d.PreviewCount, countedOutside ? 9 : 8);
}

void TestFolderChooser::badPictureBlock() {
    Program p;
    WriteSnacks(p.folder(), 8);
    // Starts picture 1 in place, but no picture 2 follows it.
    fixture::WriteFile(p.path(QStringLiteral("s08.pac")),
                       fixture::WithPictures(TemplateBmp(), QByteArray(1334, 'x')));
    fixture::WriteFile(p.path(QStringLiteral("s09.pac")), fixture::Named(QStringLiteral("おやつ9")));
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    // Counted while it lies outside the rows.
    QCOMPARE(d.PreviewCount, 10);
    // Ten counted files less seven rows.
    QCOMPARE(Bar(d)->maximum(), 3);
    QCOMPARE(Shown(d), Names(0, 6));

    // In view it is left out: the files after it move up.
    Bar(d)->setValue(2);
    // From position 2 the rows take numbers 2 to 7, skip s08.pac and fill the seventh row with
    // number 9.
    QCOMPARE(Shown(d), Names(2, 7) + QStringList{QStringLiteral("おやつ9")});
    // At the end the bottom row stays empty.
    Bar(d)->setValue(3);
    // From position 3 just six loadable files remain, numbers 3 to 7 and 9, so one row has nothing
    // to show.
    QCOMPARE(Shown(d), Names(3, 7) + QStringList{QStringLiteral("おやつ9")});
    QVERIFY(RowLabel(d, 6)->isHidden());
    QVERIFY(RowImage(d, 6)->isHidden());
    // Meeting the bad file while scrolling does not lower the count; otherwise the bar's range
    // would shrink under the user's hand.
    QCOMPARE(d.PreviewCount, 10);
    QVERIFY(
        QDir(platform::PrivateTempFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestFolderChooser::icon() {
    Program p;
    // The picture is red all over, and the mask is white in its top left 4 by 4 corner and black
    // elsewhere. The two together show which picture decides each pixel of the icon.
    const QByteArray picture = bmpfixture::Rgb24(16, 16, [](int, int) { return kRed; });
    const QByteArray mask = bmpfixture::Indexed(1, 16, 16, {qRgb(0, 0, 0), kWhite},
                                                [](int x, int y) { return (x < 4 && y < 4) ? 1 : 0; });
    fixture::WriteFile(p.path(QStringLiteral("icon.pac")), fixture::WithPictures(picture, mask));
    // A picture 2 that does not load: the file is left out, and no temporary file stays.
    fixture::WriteFile(p.path(QStringLiteral("junk.pac")),
                       fixture::WithPictures(TemplateBmp(), QByteArray("BM") + QByteArray(200, '\x7f')));
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    // junk.pac falls within the rows as soon as the folder is set, so it is tried and not counted,
    // unlike the bad file in badPictureBlock, which starts out of view.
    QCOMPARE(d.PreviewCount, 1);
    const Bitmap shown = RowImage(d, 0)->bitmap();
    QCOMPARE(shown.width(), 16);
    // White mask pixels come out white and black ones let the picture through: (3, 3) is white,
    // (4, 0) is red.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(shown.pixel(x, y), (x < 4 && y < 4) ? kWhite : kRed);
    QVERIFY(!RowImage(d, 0)->isHidden());

    // The pictures are decoded in memory: no file is made, neither in the private folder nor beside them.
    QVERIFY(
        QDir(platform::PrivateTempFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(QDir(p.folder()).entryList(QDir::Files),
             (QStringList{QStringLiteral("icon.pac"), QStringLiteral("junk.pac")}));
}

void TestFolderChooser::previewMakesNoFile() {
    Program p;
    // The name a preview bitmap file once had, taken by a folder: no file of that name can be made.
    const QDir temp(platform::PrivateTempFolder());
    QVERIFY(temp.mkdir(QStringLiteral("$$$.bmp")));
    WriteSnacks(p.folder(), 2);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    QCOMPARE(d.PreviewCount, 2);
    QCOMPARE(Shown(d), Names(0, 1));
    QCOMPARE(RowImage(d, 1)->bitmap().width(), 16);
    // The blocking folder has to be the sole entry, hidden ones included, and still be a folder:
    // nothing was written beside it or put in its place.
    QCOMPARE(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("$$$.bmp")});
    QVERIFY(QFileInfo(temp.filePath(QStringLiteral("$$$.bmp"))).isDir());
}

void TestFolderChooser::scrollKeptAcrossFolders() {
    Program p;
    QTemporaryDir nine;
    QTemporaryDir three;
    // Eight files give the bar a maximum of 1 and nine give 2, so position 1 is valid in both
    // folders. Three files do not fill the rows, and position 1 no longer exists there.
    WriteSnacks(p.folder(), 8);
    WriteSnacks(nine.path(), 9);
    WriteSnacks(three.path(), 3);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    Bar(d)->setValue(1);

    // The position fits the new folder: it stays, and the rows show the entries it stands for.
    QVERIFY(d.setFolder(nine.path()));
    QCOMPARE(Bar(d)->value(), 1);
    QCOMPARE(d.PreviewFirst, 1);
    QCOMPARE(Shown(d), Names(1, 7));

    // Too few entries: back to the top, the scroll bar hidden.
    QVERIFY(d.setFolder(three.path()));
    QCOMPARE(Bar(d)->value(), 0);
    QVERIFY(Bar(d)->isHidden());
    QCOMPARE(Shown(d), Names(0, 2));
}

void TestFolderChooser::folderList() {
    Program p;
    const QString start = QDir::currentPath();
    QVERIFY(QDir(p.folder()).mkpath(QStringLiteral("snacks/inner")));
    QVERIFY(QDir(p.folder()).mkpath(QStringLiteral(".hidden")));
    QVERIFY(QDir(p.folder()).mkpath(QStringLiteral("more")));
    WriteSnacks(p.path(QStringLiteral("snacks")), 2);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    // The snacks lie one level down: the preview does not look into sub-folders.
    QCOMPARE(d.PreviewCount, 0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    auto *list = d.findChild<QListWidget *>(QStringLiteral("DirectoryListBox1"));
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    // The list holds the chain of folders from the root down to the current one, then its
    // sub-folders in name order. For a folder /tmp/x that is "/", "tmp", "x", "more", "snacks";
    // ".hidden" is left out.
    QStringList expected = {QStringLiteral("/")};
    expected += QDir(p.folder()).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Checked before the sub-folders are appended, while the last expected entry is still the
    // chosen folder itself.
    QCOMPARE(list->currentItem()->text(), expected.last());
    expected << QStringLiteral("more") << QStringLiteral("snacks");
    QCOMPARE(items, expected);

    // Opening a sub-folder (Enter on it, as a double click does) selects it and previews it.
    list->setFocus();
    // "snacks" sorts after "more", so it is the last row.
    list->setCurrentRow(list->count() - 1);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(d.folder(), p.path(QStringLiteral("snacks")));
    QCOMPARE(d.PreviewCount, 2);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("snacks"));
    QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("inner"));
    // Up again through an ancestor.
    list->setCurrentRow(list->currentRow() - 1);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(d.folder(), QDir(p.folder()).absolutePath());
    QCOMPARE(d.PreviewCount, 0);

    // The chooser never moves the process's current directory.
    QCOMPARE(QDir::currentPath(), start);
}

void TestFolderChooser::refusedFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("no such folder") << QStringLiteral("missing");
    // WriteSnacks creates this file in the test, so the path exists but is not a folder.
    QTest::newRow("a file") << QStringLiteral("s00.pac");
    QTest::newRow("empty text") << QString();
}

void TestFolderChooser::refusedFolder() {
    QFETCH(QString, name);
    Program p;
    WriteSnacks(p.folder(), 1);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    // The empty text is passed as it is, since p.path would join it to the test's folder and make
    // a path of it.
    QVERIFY(!d.setFolder(name.isEmpty() ? name : p.path(name)));
    // A refused folder leaves the earlier one in place together with its preview.
    QCOMPARE(d.folder(), QDir(p.folder()).absolutePath());
    QCOMPARE(d.PreviewCount, 1);
}

void TestFolderChooser::longPathShortened() {
    Program p;
    const QString deep =
        p.path(QStringLiteral("a-rather-long-folder-name/another-long-folder-name/おやつのﾌｫﾙﾀﾞ"));
    QVERIFY(QDir().mkpath(deep));
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(deep));
    auto *label = d.findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(label->text() != deep);
    // U+2026 is the ellipsis that stands for the part left out. The end of the path has to
    // survive, as it names the chosen folder, and the full path stays available as the hint.
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().endsWith(QStringLiteral("ﾌｫﾙﾀﾞ")));
    // Measured with the label's own font, so the check holds whatever font the platform supplies.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->toolTip(), deep);

    QVERIFY(d.setFolder(QStringLiteral("/")));
    QCOMPARE(label->text(), QStringLiteral("/"));
}

void TestFolderChooser::volumes() {
    Program p;
    TFDir &d = p.dir();
    auto *box = d.findChild<QComboBox *>(QStringLiteral("DriveComboBox1"));
    QVERIFY(box->count() > 0);
    QCOMPARE(box->itemData(0).toString(), QStringLiteral("/"));
    QVERIFY(d.setFolder(p.folder()));
    QVERIFY(box->currentIndex() >= 0);
    // The temporary folder may lie on a volume other than the root, so the test asks just that the
    // selected volume's path begins the folder's path.
    QVERIFY(p.folder().startsWith(box->currentData().toString()));
    // Stands in for a pick by the user: changing the index from code does not emit activated.
    emit box->activated(0);
    QCOMPARE(d.folder(), QStringLiteral("/"));
    QCOMPARE(box->currentIndex(), 0);
}

void TestFolderChooser::activationPreviewsAgain() {
    Program p;
    WriteSnacks(p.folder(), 2);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    QCOMPARE(d.PreviewCount, 2);
    // Six more files appear behind the chooser's back. setFolder is not called again, so the new
    // count can come just from showing the window.
    WriteSnacks(p.folder(), 8);
    // Start values that the expected result cannot match, so a callback that did not run shows up
    // as a failure.
    int whileShown = -1;
    bool barShown = false;
    QCOMPARE(RunChooser(d, "Button3",
                        [&] {
                            whileShown = d.PreviewCount;
                            barShown = !Bar(d)->isHidden();
                        }),
             2);
    QCOMPARE(whileShown, 8);
    QVERIFY(barShown);
    QCOMPARE(d.folder(), QDir(p.folder()).absolutePath());
}

void TestFolderChooser::okTakesFolder() {
    Program p;
    QTemporaryDir chosen;
    WriteSnacks(p.folder(), 10);
    WriteSnacks(chosen.path(), 9);
    StartScrolled(p, p.folder());
    TFMain &w = p.main();
    const QString start = QDir::currentPath();
    QString openedAt;
    ChooseWithButton5(p, "Button1", [&] {
        // Read before the folder is changed, to show that the chooser opens at the main window's
        // folder.
        openedAt = p.dir().folder();
        p.dir().setFolder(chosen.path());
    });
    QCOMPARE(openedAt, QDir(p.folder()).absolutePath());
    QCOMPARE(History(w), (QStringList{chosen.path(), p.folder(), QStringLiteral("/older")}));
    QCOMPARE(w.folderText(), chosen.path());
    // Listed from the top, with the focus on the list.
    QCOMPARE(w.EntryCount, 10);
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(w.CurrentRow, 0);
    QCOMPARE(w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->value(), 0);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label0B"))->text(), QStringLiteral("おやつ0"));
    // The main window's focus, which it has again once the chooser has gone.
    QCOMPARE(w.focusWidget(), w.findChild<QScrollBar *>(QStringLiteral("ScrollBar0")));
    QCOMPARE(QDir::currentPath(), start);
}

// The chooser lists a folder whose name is Shift-JIS under its decoded name, enters it (its preview and
// its own Shift-JIS sub-folder), and "ＯＫ" lists it in the main window, the field showing it decoded.
void TestFolderChooser::shiftJisFolderChosen() {
    Program p;
    const QByteArray folder = listing::MakeShiftJisFolder(p.folder(), 3);
    QVERIFY(!folder.isEmpty());
    // Made with the system call from raw bytes, because a Qt path would be written in the file
    // system's encoding and give the folder a different name.
    QCOMPARE(::mkdir((folder + "/\x83\x50\x81\x5b\x83\x4c").constData(), 0700), 0); // ケーキ
    const QString shown = QDir(p.folder()).absolutePath() + QStringLiteral("/プリン");
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.AddFolderToHistory(p.folder());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
    TFDir &d = p.dir();
    QStringList subfolders;
    QStringList inside;
    int preview = -1;
    QString label;
    ChooseWithButton5(p, "Button1", [&] {
        auto *list = d.findChild<QListWidget *>(QStringLiteral("DirectoryListBox1"));
        // The rows below the current one are its sub-folders.
        for (int i = list->currentRow() + 1; i < list->count(); ++i)
            subfolders << list->item(i)->text();
        list->setFocus();
        list->setCurrentRow(list->count() - 1);
        QTest::keyClick(list, Qt::Key_Return);
        preview = d.PreviewCount;
        // Starts at the current row itself, so the entered folder comes first and its sub-folder
        // after it.
        for (int i = list->currentRow(); i < list->count(); ++i)
            inside << list->item(i)->text();
        // The hint is read instead of the text, which may have been shortened to fit the label.
        label = d.findChild<QLabel *>(QStringLiteral("Label1"))->toolTip();
    });
    QCOMPARE(subfolders, QStringList{QStringLiteral("プリン")});
    QCOMPARE(inside, (QStringList{QStringLiteral("プリン"), QStringLiteral("ケーキ")}));
    QCOMPARE(preview, 3);
    QCOMPARE(label, shown);
    // The folder's text still yields the original bytes, although the list and the label show the
    // name decoded.
    QCOMPARE(platform::PathBytes(d.folder()),
             QFile::encodeName(QDir(p.folder()).absolutePath()) + '/' + listing::kShiftJisFolder);
    QCOMPARE(History(w), (QStringList{shown, p.folder()}));
    QCOMPARE(w.folderText(), d.folder());
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(), shown);
    // Three snacks and the entry for a new one.
    QCOMPARE(w.EntryCount, 4);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label0B"))->text(), QStringLiteral("おやつ01"));
    // Opened again, the chooser starts in that folder.
    QString openedAt;
    ChooseWithButton5(p, "Button3", [&] { openedAt = d.folder(); });
    QCOMPARE(openedAt, w.folderText());
}

void TestFolderChooser::cancelChangesNothing_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("キャンセル") << QByteArray("Button3");
    // An empty name stands for the close box; the test turns it into the null pointer that
    // ChooseWithButton5 takes for that case.
    QTest::newRow("close box") << QByteArray();
}

void TestFolderChooser::cancelChangesNothing() {
    QFETCH(QByteArray, button);
    Program p;
    QTemporaryDir browsed;
    WriteSnacks(p.folder(), 10);
    WriteSnacks(browsed.path(), 3);
    StartScrolled(p, p.folder());
    TFMain &w = p.main();
    const QStringList history = History(w);
    // A copy taken before the chooser opens, to be compared with the rows afterwards.
    const auto names = w.RowFileNames;
    const QString start = QDir::currentPath();
    ChooseWithButton5(p, button.isEmpty() ? nullptr : button.constData(),
                      [&] { p.dir().setFolder(browsed.path()); });
    QCOMPARE(History(w), history);
    QCOMPARE(w.folderText(), p.folder());
    // The scroll position from StartScrolled is still there, so the list was not read again from
    // the top.
    QCOMPARE(w.FirstEntry, 2);
    QCOMPARE(w.EntryCount, 11);
    QVERIFY(w.RowFileNames == names);
    QCOMPARE(QDir::currentPath(), start);
    // The chooser keeps where the user browsed, for its next showing.
    QCOMPARE(p.dir().folder(), QDir(browsed.path()).absolutePath());
}

void TestFolderChooser::unknownTextKeepsChooserFolder() {
    Program p;
    QTemporaryDir before;
    WriteSnacks(p.folder(), 1);
    TFMain &w = p.main();
    w.SetRunModes(true, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
    // Gives the chooser a folder of its own, different from the main window's, so that the check
    // below can tell which of the two it opened at.
    QVERIFY(p.dir().setFolder(before.path()));
    // Neither a missing folder nor an empty text can be entered, so the chooser stays where it
    // was; the main window keeps the text as it stands.
    for (const QString &text : {p.path(QStringLiteral("no-such-folder")), QString()}) {
        w.AddFolderToHistory(text);
        QString openedAt;
        ChooseWithButton5(p, "Button3", [&] { openedAt = p.dir().folder(); });
        QCOMPARE(openedAt, QDir(before.path()).absolutePath());
        QCOMPARE(w.folderText(), text);
    }
}

// The main window maps without its dialogs: each is made hidden, as its child, at its first use, and
// the same one serves every later use.
void TestFolderChooser::dialogsMadeWhenFirstNeeded() {
    Program p; // the private folder and settings of this test
    // A window on which no dialog has been asked for yet; the searches below then find none among
    // its children.
    TFMain w;
    QVERIFY(!w.findChild<TFDir *>());
    QVERIFY(!w.findChild<TFPicture *>());
    QVERIFY(!w.findChild<TFOyatsuName *>());
    TFDir &dir = w.dirWindow();
    TFPicture &picture = w.pictureWindow();
    TFOyatsuName &name = w.nameWindow();
    QCOMPARE(w.findChild<TFDir *>(), &dir);
    QCOMPARE(w.findChild<TFPicture *>(), &picture);
    QCOMPARE(w.findChild<TFOyatsuName *>(), &name);
    // Compares addresses: a second call has to return the same object, not an equal one.
    QCOMPARE(&w.dirWindow(), &dir);
    QCOMPARE(&w.pictureWindow(), &picture);
    QCOMPARE(&w.nameWindow(), &name);
    QVERIFY(dir.isHidden() && picture.isHidden() && name.isHidden());
}

QTEST_MAIN(TestFolderChooser)
#include "tst_folderchooser.moc"
