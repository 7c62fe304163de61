// Archives of snack files listed in the main window as folders that cannot be written: opened from the
// command line and by a drop, shown in the list and the gallery under their decoded inner paths, edited
// and saved elsewhere, unpacked; the commands that would write into the archive refused.
#include "app/tfmain.h"
#include "browse/gallerymodel.h"
#include "browse/tfdir.h"
#include "browse/tfgallery.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/sjis.h"
#include "snackfile/snackio.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace listing;

namespace {
const QString kCake = QStringLiteral("ケーキ.pac");
const QString kSoda = QStringLiteral("ソーダ.pac");
const QString kPudding = QStringLiteral("おやつ/プリン.pac");

QByteArray DataFile(const QString &name) {
    return fixture::ReadFile(QStringLiteral(TASTRELL_SOURCE_DIR "/tests/data/") + name);
}

// The archive of tests/data copied into the test's folder (under its own name); its path.
QString CopyArchive(Program &p, const QString &name) {
    const QString path = p.path(name);
    fixture::WriteFile(path, DataFile(name));
    return path;
}

// The window w shown as the program shows it, started on path from the command line (none: the settings'
// folder); registry false reads and writes the settings.
void StartOn(TFMain &w, const QString &path, bool registry = false) {
    w.SetRunModes(!registry, false);
    if (!path.isEmpty())
        w.SetStartPath(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
}

void StartOn(Program &p, const QString &path) {
    StartOn(p.main(), path);
}

QStringList RowFiles(TFMain &w) {
    QStringList names;
    for (const QByteArray &name : w.RowFileNames)
        if (!name.isEmpty())
            names << ShownFileName(name);
    return names;
}

// Types text into the calories field, as the user does.
void TypeCalories(TFMain &w, const QString &text) {
    QLineEdit *edit = Control<QLineEdit>(w, QStringLiteral("Edit3B"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A ZIP archive with one byte in the middle of an entry's packed data changed: the entry named name (its
// first occurrence is in its local header, which comes before the central directory).
QByteArray DamageZipEntry(QByteArray zip, const QByteArray &name) {
    const qsizetype header = zip.indexOf(name) - 30;
    const auto number = [&zip, header](int offset, int bytes) {
        qint64 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value * 256 + uchar(zip.at(header + offset + i));
        return value;
    };
    const qint64 data = header + 30 + number(26, 2) + number(28, 2);
    zip[data + number(18, 4) / 2] = char(zip.at(data + number(18, 4) / 2) ^ 0x55);
    return zip;
}

QAction *UnpackAction(TFMain &w) {
    return w.findChild<QAction *>(QStringLiteral("ActionUnpack"));
}

} // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void listsEntries_data();
    void listsEntries();
    void galleryShowsEntries();
    void writesRefused();
    void saveAsToFolder();
    void unpack();
    void damagedArchiveReported();
    void dropAndBackToFolder();
    void keptAcrossRestart();
    void chosenInFolderChooser();
    void badEntryNoticed();
    void shiftJisArchivePath();
};

void TestArchiveWindow::listsEntries_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("files"); // in the archive's order, as its archiver stored them
    QTest::addColumn<QStringList>("names");
    const QStringList lhaOrder{kCake, kSoda, kPudding};
    const QStringList lhaNames{QStringLiteral("ケーキ"), QStringLiteral("ソーダ"), QStringLiteral("プリン")};
    QTest::newRow("lh5, Shift-JIS, level 2") << QStringLiteral("snacks.lzh") << lhaOrder << lhaNames;
    QTest::newRow("lh5, Shift-JIS, level 0") << QStringLiteral("snacks-level0.lzh") << lhaOrder << lhaNames;
    // Info-ZIP stored the folder's files as the disk listed them.
    QTest::newRow("zip, Shift-JIS") << QStringLiteral("snacks-sjis.zip")
                                    << QStringList{kCake, kPudding, kSoda}
                                    << QStringList{QStringLiteral("ケーキ"), QStringLiteral("プリン"),
                                                   QStringLiteral("ソーダ")};
    QTest::newRow("zip, UTF-8 flag") << QStringLiteral("snacks-utf8.zip") << lhaOrder << lhaNames;
}

// The archive's snack files, and only those, in the archive's order under their decoded inner paths;
// the archive itself is the folder text and the history's head; the first entry is open.
void TestArchiveWindow::listsEntries() {
    QFETCH(QString, archive);
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    Program p;
    const QString path = CopyArchive(p, archive);
    StartOn(p, path);
    TFMain &w = p.main();
    QCOMPARE(w.folderText(), path);
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->itemText(0), path);
    QVERIFY(w.listsArchive());
    QCOMPARE(w.EntryCount, 3);
    QCOMPARE(RowFiles(w), files);
    QCOMPARE(Rows(w), names + QStringList(5, QString()));
    QCOMPARE(Shown(w), kCake);
    QCOMPARE(int(w.header().calories), 300);
    QCOMPARE(p.messages().texts(), QStringList());
    QVERIFY(UnpackAction(w)->isEnabled());

    // A row of a sub-folder's entry opens it.
    const int pudding = int(files.indexOf(kPudding));
    QTest::mouseClick(Panel(w, pudding), Qt::LeftButton);
    QCOMPARE(w.CurrentRow, pudding);
    QCOMPARE(Shown(w), kPudding);
    QCOMPARE(int(w.header().calories), 200);
}

// The gallery lists the same entries, searches and sorts them.
void TestArchiveWindow::galleryShowsEntries() {
    Program p;
    StartOn(p, CopyArchive(p, QStringLiteral("snacks.lzh")));
    TFMain &w = p.main();
    w.ShowGallery();
    TFGallery &g = w.galleryWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    GalleryModel &model = g.model();
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, kPatienceMs);
    model.setSort(GalleryModel::Sort::Calories, false);
    QStringList files;
    for (int row = 0; row < model.rowCount(); ++row) {
        files << ShownFileName(model.fileNameAt(row));
        QCOMPARE(model.stateAt(row), GalleryModel::State::Picture);
    }
    QCOMPARE(files, (QStringList{kSoda, kPudding, kCake}));
    model.setFilterText(QStringLiteral("プリン"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(ShownFileName(model.fileNameAt(0)), kPudding);
}

// 更新 and 捨てる would write into the archive: refused with a message, the archive as it was, the
// edit kept.
void TestArchiveWindow::writesRefused() {
    Program p;
    const QString path = CopyArchive(p, QStringLiteral("snacks.lzh"));
    const QByteArray before = fixture::ReadFile(path);
    StartOn(p, path);
    TFMain &w = p.main();
    TypeCalories(w, QStringLiteral("777"));
    QVERIFY(w.modified());
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled());

    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].caption, QStringLiteral("読み取り専用"));
    QVERIFY(p.messages().entries()[0].text.contains(QStringLiteral("読み取り専用")));
    QVERIFY(w.modified());
    QCOMPARE(int(w.header().calories), 777);

    p.messages().clear();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].caption, QStringLiteral("読み取り専用"));
    QCOMPARE(fixture::ReadFile(path), before);
    QCOMPARE(QDir(p.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("snacks.lzh")));

    // "はい" to the question before a move in the list is an update too: refused, and the move does not
    // happen; "いいえ" moves on.
    p.messages().clear();
    p.messages().answerNext(MsgAnswer::Yes);
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QCOMPARE(p.messages().entries().size(), 2);
    QCOMPARE(p.messages().entries()[1].caption, QStringLiteral("読み取り専用"));
    QCOMPARE(w.CurrentRow, 0);
    QVERIFY(w.modified());
    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QCOMPARE(w.CurrentRow, 1);
    QCOMPARE(Shown(w), kSoda);
    QCOMPARE(fixture::ReadFile(path), before);
}

// 別名保存 writes the edited entry to a real folder: the dialog opens in the archive's folder with the
// entry's own name.
void TestArchiveWindow::saveAsToFolder() {
    Program p;
    const QString path = CopyArchive(p, QStringLiteral("snacks.lzh"));
    const QByteArray before = fixture::ReadFile(path);
    StartOn(p, path);
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    TypeCalories(w, QStringLiteral("555"));
    QString dialogFolder;
    QString offeredName;
    const QString target = p.path(QStringLiteral("プリン.pac"));
    w.ChooseSavePath = [&] {
        dialogFolder = w.saveDialog()->directory().absolutePath();
        offeredName = w.saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        return target;
    };
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList());
    QCOMPARE(dialogFolder, QDir(p.folder()).absolutePath());
    QCOMPARE(offeredName, QStringLiteral("プリン.pac"));
    const QByteArray saved = fixture::ReadFile(target);
    QVERIFY(saved.size() > kHeaderSize);
    QCOMPARE(int(HeaderOf(reinterpret_cast<const uint8_t *>(saved.constData())).calories), 555);
    QCOMPARE(fixture::ReadFile(path), before);
    QVERIFY(w.listsArchive());
}

// 展開... writes the archive's snack files into the chosen folder and says so; a second time the files
// are there, and nothing is written over.
void TestArchiveWindow::unpack() {
    Program p;
    const QString path = CopyArchive(p, QStringLiteral("snacks-sjis.zip"));
    StartOn(p, path);
    TFMain &w = p.main();
    const QString out = p.path(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(out));
    w.ChooseUnpackFolder = [out] { return out; };
    UnpackAction(w)->trigger();
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].icon, MsgIcon::Information);
    QVERIFY(p.messages().entries()[0].text.startsWith(QStringLiteral("3 個")));
    for (const QString &name : {kCake, kSoda, kPudding})
        QVERIFY2(HasSnackSignature(fixture::ReadFile(out + QLatin1Char('/') + name)), qPrintable(name));
    QVERIFY(!QFile::exists(out + QStringLiteral("/readme.txt")));

    fixture::WriteFile(out + QLatin1Char('/') + kCake, "mine");
    p.messages().clear();
    UnpackAction(w)->trigger();
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].caption, QStringLiteral("展開エラー"));
    QVERIFY(p.messages().entries()[0].text.contains(kCake));
    QCOMPARE(fixture::ReadFile(out + QLatin1Char('/') + kCake), QByteArray("mine"));

    // Cancelled: nothing is said or written.
    p.messages().clear();
    w.ChooseUnpackFolder = [] { return QString(); };
    UnpackAction(w)->trigger();
    QCOMPARE(p.messages().texts(), QStringList());
}

// An archive cut short lists what it read before the cut and says that it is damaged, once.
void TestArchiveWindow::damagedArchiveReported() {
    Program p;
    const QByteArray whole = DataFile(QStringLiteral("snacks.lzh"));
    const QString path = p.path(QStringLiteral("cut.lzh"));
    fixture::WriteFile(path, whole.left(whole.size() * 2 / 3));
    StartOn(p, path);
    TFMain &w = p.main();
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].caption, QStringLiteral("オープンエラー"));
    QVERIFY(p.messages().entries()[0].text.contains(path));
    QVERIFY(w.EntryCount < 3);
    // A move in the list reads no archive again: no second message.
    QTest::mouseClick(Panel(w, 0), Qt::LeftButton);
    QCOMPARE(p.messages().entries().size(), 1);
}

// A dropped archive is listed; a folder typed afterwards lists the folder again, with its new-snack
// entry, and 更新 writes there.
void TestArchiveWindow::dropAndBackToFolder() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    const QString archive = CopyArchive(p, QStringLiteral("snacks-utf8.zip"));
    QVERIFY(Drop(&w, archive));
    QTRY_COMPARE_WITH_TIMEOUT(w.folderText(), archive, kPatienceMs);
    QCOMPARE(RowFiles(w), (QStringList{kCake, kSoda, kPudding}));

    QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), p.folder());
    QVERIFY(!w.listsArchive());
    QVERIFY(!UnpackAction(w)->isEnabled());
    QCOMPARE(Rows(w).first(), kNewEntry);
    QCOMPARE(w.EntryCount, 3);
    QCOMPARE(p.messages().texts(), QStringList());
}

// The archive is the folder the settings keep: the next start lists it again.
void TestArchiveWindow::keptAcrossRestart() {
    Program p;
    const QString path = CopyArchive(p, QStringLiteral("snacks.lzh"));
    StartOn(p.main(), path, true);
    QVERIFY(p.main().listsArchive());
    QVERIFY(p.main().close());
    TFMain again;
    StartOn(again, QString(), true);
    QCOMPARE(again.folderText(), path);
    QVERIFY(again.listsArchive());
    QCOMPARE(RowFiles(again), (QStringList{kCake, kSoda, kPudding}));
    // The save dialog opens beside the archive.
    QCOMPARE(again.saveDialog()->directory().absolutePath(), QDir(p.folder()).absolutePath());
    QCOMPARE(p.messages().texts(), QStringList());
}

// The folder chooser lists an archive of the folder after its sub-folders, previews its snacks once it
// is opened, and "ＯＫ" lists it in the main window.
void TestArchiveWindow::chosenInFolderChooser() {
    Program p;
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("more")));
    const QString archive = CopyArchive(p, QStringLiteral("snacks-sjis.zip"));
    fixture::WriteFile(p.path(QStringLiteral("notes.zip")), "not an archive");
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFDir &d = p.dir();
    QStringList items;
    int preview = -1;
    QTimer::singleShot(0, &d, [&] {
        if (QTest::qWaitForWindowActive(&d)) {
            auto *list = d.findChild<QListWidget *>(QStringLiteral("DirectoryListBox1"));
            for (int i = list->currentRow() + 1; i < list->count(); ++i)
                items << list->item(i)->text();
            list->setFocus();
            list->setCurrentRow(list->count() - 1);
            QTest::keyClick(list, Qt::Key_Return);
            preview = d.PreviewCount;
        }
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Button5")), Qt::LeftButton);
    QCOMPARE(items, (QStringList{QStringLiteral("more"), QStringLiteral("snacks-sjis.zip")}));
    QCOMPARE(preview, 3);
    QCOMPARE(d.folder(), archive);
    QCOMPARE(w.folderText(), archive);
    QVERIFY(w.listsArchive());
    QCOMPARE(RowFiles(w), (QStringList{kCake, kPudding, kSoda}));
    QCOMPARE(p.messages().texts(), QStringList());
}

// An entry that does not read inside an archive that does is named in one calm notice when the archive
// is listed; the others are listed, and moving in the list tells nothing more.
void TestArchiveWindow::badEntryNoticed() {
    Program p;
    const QString path = p.path(QStringLiteral("damaged.zip"));
    fixture::WriteFile(path, DamageZipEntry(DataFile(QStringLiteral("snacks-utf8.zip")), "ソーダ.pac"));
    StartOn(p, path);
    TFMain &w = p.main();
    QCOMPARE(RowFiles(w), (QStringList{kCake, kPudding}));
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry notice = p.messages().entries().at(0);
    QCOMPARE(notice.caption, QStringLiteral("お知らせ"));
    QCOMPARE(notice.text.split(QLatin1Char('\n')).mid(0, 2),
             (QStringList{QStringLiteral("書庫ﾌｧｲﾙの中に読めないﾌｧｲﾙがあり、一覧に出していません。"),
                          QStringLiteral("fname=") + path}));
    QVERIFY2(notice.text.contains(QStringLiteral("\nソーダ.pac: ")), qPrintable(notice.text));
    QVERIFY2(!notice.text.contains(kCake), qPrintable(notice.text));
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QCOMPARE(Shown(w), kPudding);
    QCOMPARE(p.messages().entries().size(), 1);
}

// An archive in a folder whose name is Shift-JIS, itself named in Shift-JIS, as copied from a Windows
// disc: it opens from the command line, the field shows its path decoded, and the settings keep it.
void TestArchiveWindow::shiftJisArchivePath() {
    Program p;
    const QByteArray folder = MakeShiftJisFolder(p.folder(), 0);
    QVERIFY(!folder.isEmpty());
    const QByteArray archive = folder + "/\x83\x50\x81\x5b\x83\x4c.lzh"; // ケーキ.lzh
    QVERIFY(fixture::WriteNativeFile(archive, DataFile(QStringLiteral("snacks.lzh"))));
    const QString shown = p.folder() + QStringLiteral("/プリン/ケーキ.lzh");
    TFMain &w = p.main();
    w.SetRunModes(false, false);
    w.SetStartPath(archive);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.firstListed(), kPatienceMs);
    QCOMPARE(platform::PathBytes(w.folderText()), archive);
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(), shown);
    QVERIFY(w.listsArchive());
    QCOMPARE(RowFiles(w), (QStringList{kCake, kSoda, kPudding}));
    QCOMPARE(Shown(w), kCake);
    QVERIFY(w.close());

    TFMain again;
    StartOn(again, QString(), true);
    QCOMPARE(platform::PathBytes(again.folderText()), archive);
    QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(), shown);
    QVERIFY(again.listsArchive());
    QCOMPARE(RowFiles(again), (QStringList{kCake, kSoda, kPudding}));
    QCOMPARE(p.messages().texts(), QStringList());
}

QTEST_MAIN(TestArchiveWindow)
#include "tst_archivewindow.moc"
