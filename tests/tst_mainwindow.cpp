/*
 * Drives the main window through opening, showing and saving snack files, and compares the results
 * byte for byte, pixel for pixel and message for message. Apart from the icon test, a test builds
 * its own Program, which supplies the window, a scratch folder and a recorder for the message
 * boxes. The usual path is to write bytes into the folder, put the folder in ComboBox1, call
 * OpenSnack with a bare name, then call WriteSnackFile and read the result back. Offsets rest on
 * one layout: a 904-byte header, picture 1, then picture 2 directly behind it.
 */
#include "app/tfmain.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "platform/savefile.h"
#include "tests/bmpfixture.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// Colour of the 16x16 test pictures: a red cross on blue, so every depth has something to keep.
QRgb Pattern(int x, int y) {
    // Row 3, for example, is red at x = 3 and x = 12 and blue elsewhere. The cross looks the same
    // mirrored or upside down, so it cannot reveal a flipped picture; the mask's corner does that.
    return (x == y || x == 15 - y) ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
}
// Mask: the top-left 4x4 cells are transparent.
int MaskIndex(int x, int y) {
    return (x < 4 && y < 4) ? 1 : 0;
}
// The order must match MaskIndex: index 0 is black, where the picture shows, and index 1 is white,
// where the background shows through.
const QVector<QRgb> kMaskTable = {kBlack, kWhite};

// A snack whose picture 1 starts with "BM" and declares its size, but is no bitmap.
QByteArray BrokenPicture1() {
    // 2 + 1332 = 1334 bytes, the same length as a picture of the new document, so the file keeps
    // its usual size and layout.
    QByteArray junk = QByteArray("BM") + QByteArray(1332, '\x7F');
    // Bytes 2 to 5 of a bitmap hold its file size. With a true size there, picture 2 can still be
    // found behind the junk, and the failure comes from decoding picture 1, not from locating the
    // pictures.
    qToLittleEndian<qint32>(1334, junk.data() + 2);
    // The new document's picture 1 serves as a sound second picture, which leaves picture 1 as the
    // sole cause of failure.
    return fixture::WithPictures(junk, fixture::NewDocument().mid(904, 1334));
}

// OpenSnack gets a bare name and the folder comes from ComboBox1, so the text has to be set first.
// The result of OpenSnack is dropped: callers judge by the window's state and messages, and those
// that need the result spell these steps out themselves.
void OpenIn(Program &p, const QString &name, const QByteArray &bytes) {
    fixture::WriteFile(p.path(name), bytes);
    p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    p.main().OpenSnack(QFile::encodeName(name));
}

// Lists files, hidden and special ones included, but no folders. The temporary bitmap test relies
// on that: the folder it puts there does not count.
QStringList PrivateFiles() {
    return QDir(platform::PrivateTempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

// QTest runs the private slots in the order declared here, and a slot with a partner ending in
// _data once per row of it. A test that is not declared as a private slot does not run.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void windowFrame();
    void applicationIcon();
    void newDocument();
    void newDocumentWrittenIsTemplate();
    void roundTripKeepsHeader();
    void otherDepths_data();
    void otherDepths();
    void badPicture_data();
    void badPicture();
    void shortFileRefused();
    void missingFile();
    void saveFailureKeepsFile_data();
    void saveFailureKeepsFile();
    void recordFolderFailureNamesTheFolder();
    void saveReadOnlyTarget();
    void storeRefusesOversizedPicture();
    void storeRefusesMissingPicture();
    void startWritesNoTemporaryBitmap();
    void startWritesNoTemporaryBitmap_data();
};

void TestMainWindow::windowFrame() {
    Program p;
    TFMain &w = p.main();
    QCOMPARE(w.windowTitle(), QStringLiteral("Tastrell２．０"));
    QCOMPARE(w.size(), QSize(500, 260));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("ファイル名"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->geometry(), QRect(80, 24, 81, 16));
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->geometry(), QRect(8, 16, 24, 24));
    // pixelSize() is -1 for a font sized in points, so this also checks that the size was set in
    // pixels.
    QCOMPARE(w.font().pixelSize(), 10);
    // The design's font where it is installed, else the first of its stand-ins that is: on the test
    // machines that is IPAPGothic, as fontconfig's substitutes for the design's font also give.
    const QStringList families = w.font().families();
    QCOMPARE(families.value(0), QFontDatabase::hasFamily(QStringLiteral("ＭＳ Ｐゴシック"))
                                    ? QStringLiteral("ＭＳ Ｐゴシック")
                                    : QStringLiteral("IPAPGothic"));
    // QFontInfo tells which font was really matched, where font() only repeats what was asked for.
    QCOMPARE(QFontInfo(w.font()).family(), families.value(0));
    // Every control is in the window's own font (DesignFont), and the list's panels have their colours
    // without style sheets.
    for (QWidget *control : w.findChildren<QWidget *>()) {
        // findChildren also descends into child windows, such as a combo box's popup; those are
        // not held to this window's font.
        if (control->window() != &w)
            continue;
        QVERIFY2(control->font().families() == families,
                 qPrintable(control->objectName() + QLatin1Char(' ') +
                            QString::fromLatin1(control->metaObject()->className())));
        QVERIFY2(control->styleSheet().isEmpty(), qPrintable(control->objectName()));
    }
    const auto *panel00 = w.findChild<QFrame *>(QStringLiteral("Panel00"));
    // A child widget paints its palette's Window colour only with this flag on; without it the
    // white checked next would be set but not seen.
    QVERIFY(panel00->autoFillBackground());
    QCOMPARE(panel00->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestMainWindow::applicationIcon() {
    // The built-in pictures read as PNG, without the image plug-ins, as Qt's own loader reads them.
    for (const int size : {16, 32, 48}) {
        const QString path = QStringLiteral(":/icons/tastrell-%1.png").arg(size);
        const QImage picture = BuiltInPicture(path);
        QCOMPARE(picture.size(), QSize(size, size));
        QCOMPARE(picture, QImage(path));
    }
    // The icon belongs to the whole application, so it is put back for the other tests. That
    // happens before the comparison below, because a failed QCOMPARE leaves the function at once.
    const QIcon before = QApplication::windowIcon();
    SetApplicationIcon();
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    QApplication::setWindowIcon(before);
    QCOMPARE(sizes, QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

void TestMainWindow::newDocument() {
    Program p;
    TFMain &w = p.main();
    // An empty name asks for a new document instead of a file.
    QVERIFY(w.OpenSnack(QByteArray()));
    // 904 + 1334 + 1334 = 3572. One picture is 54 bytes of bitmap headers, 256 * 4 = 1024 of
    // colour table and 16 * 16 = 256 of pixels, 1334 together.
    QCOMPARE(w.fileSize(), 3572);
    QCOMPARE(w.picture1Size(), 1334);
    QCOMPARE(w.picture2Size(), 1334);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->text(), QStringLiteral("<新規ファイル>"));
    // Button1 writes the open file back and Button3 discards it; a new document has no file for
    // either.
    QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled());
    QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("Button3"))->isEnabled());
    QVERIFY(!w.modified());
    const Bitmap preview = w.findChild<ImageControl *>(QStringLiteral("ImageA"))->bitmap();
    QCOMPARE(preview.width(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(preview.pixel(x, y), kBlack); // no transparent pixel: no background shows
    // The control is 24x24 and the picture 16x16, so it fills the control only when stretched.
    QVERIFY(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->stretch());
    QVERIFY(p.messages().entries().isEmpty());
    QVERIFY(PrivateFiles().isEmpty());
}

void TestMainWindow::newDocumentWrittenIsTemplate() {
    Program p;
    p.main().OpenSnack(QByteArray());
    const QString path = p.path(QStringLiteral("new.pac"));
    QVERIFY(p.main().WriteSnackFile(path));
    const QByteArray written = fixture::ReadFile(path);
    QCOMPARE(written.size(), 3572);
    QCOMPARE(written, fixture::NewDocument());
    // Offset 46 of a bitmap is its count of used colours, where 0 stands for the full table, 256
    // entries at 8 bits. The comparison above shows only that file and template agree; these two
    // lines pin the value itself.
    QCOMPARE(qFromLittleEndian<quint32>(written.constData() + 904 + 46), 0u);
    QCOMPARE(qFromLittleEndian<quint32>(written.constData() + 904 + 1334 + 46), 0u);
    QVERIFY(PrivateFiles().isEmpty());
}

void TestMainWindow::roundTripKeepsHeader() {
    Program p;
    // Every header byte set to something no control would write back the same way by accident.
    QByteArray doc = fixture::NewDocument();
    // The first eight bytes stay as the template has them. Neighbouring bytes differ by 37 and the
    // sequence repeats only after 256 bytes, so a shifted or swapped field shows: byte 8 becomes
    // 307 - 256 = 51, byte 9 becomes 88.
    for (int i = 8; i < 904; ++i)
        doc[i] = static_cast<char>(i * 37 + 11);
    // The loop left 171 here (32 * 37 + 11 = 1195, less 1024).
    doc[32] = 20; // a name of 20 bytes
    OpenIn(p, QStringLiteral("odd.pac"), doc);
    // OpenIn reports no failure, so the size and the header comparison below are what show that
    // this document was taken.
    QCOMPARE(p.main().fileSize(), 3572);
    QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("copy.pac"))));
    const QByteArray written = fixture::ReadFile(p.path(QStringLiteral("copy.pac")));
    QCOMPARE(written.left(904), doc.left(904));
    QCOMPARE(written.mid(904), fixture::NewDocument().mid(904));
}

void TestMainWindow::otherDepths_data() {
    QTest::addColumn<QByteArray>("picture1");
    QTest::addColumn<QByteArray>("picture2");
    // indexOf gives -1 for a colour the table lacks, so this works only as long as the halftone
    // table holds the pure red and blue of Pattern exactly.
    const auto halftoneIndex = [](int x, int y) { return Bitmap::halftoneTable().indexOf(Pattern(x, y)); };
    const QVector<QRgb> twoColours = {qRgb(0, 0, 255), qRgb(255, 0, 0)};
    const auto twoIndex = [](int x, int y) { return Pattern(x, y) == qRgb(255, 0, 0) ? 1 : 0; };
    const QByteArray mask1 = bmpfixture::Indexed(1, 16, 16, kMaskTable, MaskIndex);
    QTest::newRow("1 bit") << bmpfixture::Indexed(1, 16, 16, twoColours, twoIndex) << mask1;
    QTest::newRow("4 bits") << bmpfixture::Indexed(4, 16, 16, twoColours, twoIndex)
                            << bmpfixture::Indexed(4, 16, 16, kMaskTable, MaskIndex);
    // 24-bit pixels have no colour table, so the mask is given as black and white pixels instead
    // of indexes.
    QTest::newRow("24 bits") << bmpfixture::Rgb24(16, 16, Pattern)
                             << bmpfixture::Rgb24(
                                    16, 16, [](int x, int y) { return MaskIndex(x, y) ? kWhite : kBlack; });
    QTest::newRow("RLE 8 bits") << bmpfixture::Rle8(16, 16, Bitmap::halftoneTable(), halftoneIndex)
                                << bmpfixture::Rle8(16, 16, kMaskTable, MaskIndex);
}

void TestMainWindow::otherDepths() {
    QFETCH(QByteArray, picture1);
    QFETCH(QByteArray, picture2);
    Program p;
    OpenIn(p, QStringLiteral("depth.pac"), fixture::WithPictures(picture1, picture2));
    QVERIFY(p.messages().entries().isEmpty());
    TFMain &w = p.main();
    // The size is that of the picture as it lies in the file, although the decoded bitmap below is
    // 8-bit whatever the file's depth.
    QCOMPARE(w.picture1Size(), picture1.size());
    const Bitmap b = w.document().picture1();
    QVERIFY(!b.isNull());
    QCOMPARE(b.image().format(), QImage::Format_Indexed8);
    const QRgb face = w.palette().color(QPalette::Button).rgb();
    const Bitmap preview = w.findChild<ImageControl *>(QStringLiteral("ImageA"))->bitmap();
    // The preview has a colour table too, which need not hold the exact button colour. Transparent
    // cells are therefore expected in the nearest entry; comparing with face itself would depend
    // on the desktop's palette.
    const QRgb faceShown = preview.colorTable().at(preview.nearestIndex(face));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Picture 1 keeps its pixels under the mask, and only the preview replaces them: (0,
            // 0) is red in b but button-coloured in the preview, while (4, 4) is red in both.
            QCOMPARE(b.pixel(x, y), Pattern(x, y));
            QCOMPARE(preview.pixel(x, y), MaskIndex(x, y) ? faceShown : Pattern(x, y));
        }

    // Written back, both pictures are 8-bit bitmaps with the same pixels.
    const QString copy = p.path(QStringLiteral("copy.pac"));
    QVERIFY(w.WriteSnackFile(copy));
    const QByteArray written = fixture::ReadFile(copy);
    int size1 = 0, size2 = 0;
    // The pictures' sizes change when they are written back at 8 bits, so they are located afresh;
    // picture 2's header can be found only once size1 is known.
    QVERIFY(LocatePictures(reinterpret_cast<const uint8_t *>(written.constData()),
                           static_cast<int>(written.size()), static_cast<int>(written.size()), size1, size2));
    // Offset 28 of a bitmap holds its bits per pixel.
    QCOMPARE(qFromLittleEndian<quint16>(written.constData() + 904 + 28), 8);
    QCOMPARE(qFromLittleEndian<quint16>(written.constData() + 904 + size1 + 28), 8);
    Bitmap again;
    QVERIFY(again.loadBmp(QByteArrayView(written).sliced(904, size1)));
    // One red and one blue pixel: both colours have to survive the new table.
    QCOMPARE(again.pixel(0, 0), Pattern(0, 0));
    QCOMPARE(again.pixel(1, 0), Pattern(1, 0));
}

void TestMainWindow::badPicture_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("debug") << true;
}

// A broken picture makes OpenSnack fail and leaves the pictures of the document before it in
// place. Both rows expect that; they differ in whether a message box tells of it.
void TestMainWindow::badPicture() {
    QFETCH(bool, debug);
    Program p;
    TFMain &w = p.main();
    // The second argument turns debug mode on; the first stays false in both rows.
    w.SetRunModes(false, debug);
    w.OpenSnack(QByteArray());
    const QImage before = w.document().picture1().image();
    fixture::WriteFile(p.path(QStringLiteral("bad.pac")), BrokenPicture1());
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    QVERIFY(!w.OpenSnack(QByteArrayLiteral("bad.pac")));
    QCOMPARE(w.document().picture1().image(), before);
    QVERIFY(PrivateFiles().isEmpty());
    if (debug) {
        // Checked first because last() may not be called on an empty list.
        QVERIFY(!p.messages().entries().isEmpty());
        const MessageRecorder::Entry &e = p.messages().entries().last();
        // Pictures count from 0 here, so bmp_no=0 is picture 1. The text names a temporary file
        // although none is left behind, as checked above.
        QCOMPARE(e.text,
                 QStringLiteral("絵のデータが壊れています\nfname=bad.pac\ntmpfile=$$$.bmp\nbmp_no=0"));
        QCOMPARE(e.caption, QStringLiteral("絵のデータエラー"));
        QCOMPARE(e.icon, MsgIcon::Error);
    } else {
        QVERIFY(p.messages().entries().isEmpty());
    }
    // The failed file still counts as open: discard stays possible, nothing is modified.
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Button3"))->isEnabled());
    QVERIFY(!w.modified());
}

void TestMainWindow::shortFileRefused() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    // This constructor copies the bytes, so the later comparison is against a snapshot and not the
    // live buffer with itself.
    const QByteArray before(reinterpret_cast<const char *>(w.buffer()), 904);
    // 500 bytes end inside the 904-byte header. The name differs from the new document's, so even
    // a partly copied header would change the buffer.
    QByteArray shortFile = fixture::Named(QStringLiteral("みじかい")).left(500);
    OpenIn(p, QStringLiteral("short.pac"), shortFile);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(w.buffer()), 904), before);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->text(), QStringLiteral("<新規ファイル>"));
    // A file that is too short is refused silently, unlike one that is missing.
    QVERIFY(p.messages().entries().isEmpty());
}

void TestMainWindow::missingFile() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    QVERIFY(!w.OpenSnack(QByteArrayLiteral("gone.pac")));
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry &e = p.messages().entries().first();
    QCOMPARE(e.text, QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2")
                         .arg(p.path(QStringLiteral("gone.pac")))
                         .arg(ENOENT));
    QCOMPARE(e.caption, QStringLiteral("オープンエラー"));
    // A failed open must not create the file it looked for.
    QVERIFY(!QFile::exists(p.path(QStringLiteral("gone.pac"))));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StaticText0"))->text(), QStringLiteral("<新規ファイル>"));
    // The label still shows the new document, yet discarding is enabled, as after a broken
    // picture.
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Button3"))->isEnabled());
}

void TestMainWindow::saveFailureKeepsFile_data() {
    QTest::addColumn<int>("err");
    QTest::newRow("disk full") << ENOSPC;
    QTest::newRow("input/output error") << EIO;
}

void TestMainWindow::saveFailureKeepsFile() {
    QFETCH(int, err);
    Program p;
    const QByteArray old = fixture::Named(QStringLiteral("まえのおやつ"));
    OpenIn(p, QStringLiteral("keep.pac"), old);
    // Makes the new contents differ from the old ones; without an edit, a save that went through
    // would pass the comparison with old below.
    p.main().header().calories = 1234;
    const QString path = p.path(QStringLiteral("keep.pac"));
    // Armed after the file is set up and opened, directly before the save it is meant to break.
    platform::InjectWriteFault(err);
    QVERIFY(!p.main().WriteSnackFile(path));
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry &e = p.messages().entries().first();
    QCOMPARE(e.text, QStringLiteral("ファイルへ保存できません\nfname=%1\nerr=%2").arg(path).arg(err));
    QCOMPARE(e.caption, QStringLiteral("セーブエラー"));
    QCOMPARE(e.icon, MsgIcon::Error);
    QCOMPARE(fixture::ReadFile(path), old);
    // The failed save must leave no partial or temporary file beside the target; hidden names are
    // listed for that reason.
    QCOMPARE(QDir(p.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.pac")});
}

void TestMainWindow::recordFolderFailureNamesTheFolder() {
    // A file with a second name is saved in place, after its old bytes are kept in the record folder: a
    // record folder that cannot be made is what the box names, and both names keep the old bytes.
    Program p;
    const QByteArray old = fixture::Named(QStringLiteral("まえのおやつ"));
    OpenIn(p, QStringLiteral("keep.pac"), old);
    const QString path = p.path(QStringLiteral("keep.pac"));
    const QString second = p.path(QStringLiteral("second.pac"));
    // A hard link: both names lead to the same file, and link() returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const QString state = p.path(QStringLiteral("state"));
    // A plain file stands where the state folder is expected, so creating tastrell/in-place-saves
    // below it fails with ENOTDIR.
    fixture::WriteFile(state, "a file, no folder");
    const QByteArray kept = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    p.main().header().calories = 1234;
    const bool saved = p.main().WriteSnackFile(path);
    // The variable holds for the whole process, so it is restored before the result is checked; a
    // failing QVERIFY would return first and leave the other tests with the bad folder.
    qputenv("XDG_STATE_HOME", kept);
    QVERIFY(!saved);
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry &e = p.messages().entries().first();
    QCOMPARE(e.text, QStringLiteral("記録フォルダへ書き込めません\nfname=%1/tastrell/in-place-saves\nerr=%2")
                         .arg(state)
                         .arg(ENOTDIR));
    QCOMPARE(e.caption, QStringLiteral("セーブエラー"));
    QCOMPARE(fixture::ReadFile(path), old);
    QCOMPARE(fixture::ReadFile(second), old);
}

void TestMainWindow::saveReadOnlyTarget() {
    Program p;
    const QByteArray old = fixture::Named(QStringLiteral("よみとり"));
    OpenIn(p, QStringLiteral("ro.pac"), old);
    const QString path = p.path(QStringLiteral("ro.pac"));
    // The folder stays writable, so replacing the file by renaming a new one over it would still
    // be possible. The save has to respect the file's own permission bits.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    QVERIFY(!p.main().WriteSnackFile(path));
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().text,
             QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2").arg(path).arg(EACCES));
    // The text is the one for a file that cannot be opened; the caption is what tells that it
    // happened during a save.
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("セーブエラー"));
    QCOMPARE(fixture::ReadFile(path), old);
}

void TestMainWindow::storeRefusesMissingPicture() {
    // The first snack opened has a broken picture 1: the document has no picture to store.
    Program p;
    TFMain &w = p.main();
    fixture::WriteFile(p.path(QStringLiteral("bad.pac")), BrokenPicture1());
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    QVERIFY(!w.OpenSnack(QByteArrayLiteral("bad.pac")));
    // Nothing was opened before, so there is no earlier picture to keep, unlike in badPicture.
    QVERIFY(w.document().picture1().isNull());
    const QString path = p.path(QStringLiteral("out.pac"));
    QVERIFY(!w.WriteSnackFile(path));
    // Outside debug mode the failed open was silent, so this one message comes from the save.
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().text,
             QStringLiteral("保存する絵がありません\nfname=%1\nbmp_no=0").arg(path));
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("セーブエラー"));
    QVERIFY(!QFile::exists(path));
}

void TestMainWindow::storeRefusesOversizedPicture() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    // 254 x 254 at 8 bits: 1078 + 256 * 254 = 66102 bytes, past the buffer.
    QImage big(254, 254, QImage::Format_Indexed8);
    big.setColorTable(Bitmap::halftoneTable());
    big.fill(0);
    // The picture is put straight into the document, without a file. Picture 2 is handed back
    // unchanged, so the refusal can only be about picture 1.
    w.document().setPictures(Bitmap(big), w.document().picture2());
    const QString path = p.path(QStringLiteral("big.pac"));
    QVERIFY(!w.WriteSnackFile(path));
    QCOMPARE(p.messages().entries().size(), 1);
    // Just the beginning is compared; the number after err= is left open.
    QVERIFY(p.messages().entries().first().text.startsWith(
        QStringLiteral("サイズオーバー\nfname=%1\ntmpfile=$$$.bmp\nbmp_no=0\nerr=").arg(path)));
    // A refused save leaves the recorded size at that of the picture loaded before.
    QCOMPARE(w.picture1Size(), 1334);
    QVERIFY(!QFile::exists(path));
    QVERIFY(PrivateFiles().isEmpty());
}

// Pictures are decoded and stored in memory: the first show neither writes a temporary bitmap file nor
// checks that one could be written, even in debug mode and with something in that file's way.
void TestMainWindow::startWritesNoTemporaryBitmap() {
    QFETCH(bool, debug);
    Program p;
    // A folder of this name blocks any attempt to write a file there. It has to exist before
    // FormShow, and mkdir fails if the name is already taken.
    QVERIFY(QDir(platform::PrivateTempFolder()).mkdir(QStringLiteral("$$$.bmp")));
    p.main().SetRunModes(debug, debug);
    p.main().FormShow();
    // Debug mode may show other messages, so only those about the temporary bitmap are ruled out;
    // the plain run must show none at all.
    for (const MessageRecorder::Entry &e : p.messages().entries()) {
        QVERIFY2(!e.text.contains(QStringLiteral("$$$.bmp")), qPrintable(e.text));
        QVERIFY2(e.caption != QStringLiteral("tmpチェック"), qPrintable(e.caption));
    }
    if (!debug)
        QVERIFY(p.messages().entries().isEmpty());
    QVERIFY(PrivateFiles().isEmpty());
    // The folder must still be there, neither removed nor replaced by a file.
    QVERIFY(QFileInfo(QDir(platform::PrivateTempFolder()).filePath(QStringLiteral("$$$.bmp"))).isDir());
}

void TestMainWindow::startWritesNoTemporaryBitmap_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("plain") << false;
    QTest::newRow("debug") << true;
}

// Supplies main() with a QApplication, which the windows, fonts and icons need. The moc file
// included after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
