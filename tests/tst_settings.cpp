/*
 * Starts the whole program in process over a settings folder made afresh for each run, and checks
 * what the main window and the gallery take from the settings file at start and put back at close.
 * A test seeds the file through Store, which goes by way of QSettings, or writes raw bytes to
 * settingsFile() when the values must be broken or serialized. Seeding comes before Start, which
 * points the program at the folder, shows the window and waits for the first listing. Saved values
 * are checked after the main window is closed, and a second Program in the same test stands for
 * the next start. With debug on, trouble with the settings shows up as message boxes, which
 * DebugTexts picks out.
 */
#include "app/tfmain.h"
#include "browse/tfgallery.h"
#include "platform/messagebox.h"
#include "platform/pathtext.h"
#include "platform/settingsformat.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
const QString kDebug = QStringLiteral("デバッグモード");

// The history as the folder box lists it, from the top. Empty entries are kept, so a list of one
// empty text (a first run) differs from a list with nothing in it (settings not read).
QStringList Items(TFMain &w) {
    QStringList items;
    for (int i = 0; i < w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(); ++i)
        items << w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->itemText(i);
    return items;
}

// The texts of the settings' own debug-mode boxes; the list's and the temporary file's are not counted.
QStringList DebugTexts(const MessageRecorder &messages) {
    QStringList texts;
    for (const MessageRecorder::Entry &e : messages.entries())
        if (e.caption == kDebug && e.text.startsWith(QStringLiteral("レジストリ")))
            texts << e.text;
    return texts;
}

// The gallery of a started program, shown.
TFGallery &OpenGallery(TFMain &w) {
    w.ShowGallery();
    TFGallery &g = w.galleryWindow();
    // QVERIFY leaves by a plain return, which a function returning a reference cannot do, so it
    // sits in a lambda. A failure is recorded against the test, but g is still returned and the
    // caller goes on.
    [&g] { QVERIFY(QTest::qWaitForWindowExposed(&g)); }();
    return g;
}

// Gives null when no child of that type has the name; the callers use the result unchecked, so a
// renamed control ends the test program rather than failing one check.
template <typename Control> Control *Find(TFGallery &g, const char *name) {
    return g.findChild<Control *>(QString::fromLatin1(name));
}

// What the gallery shows as a user sees it: its size and place, its picture size, its order, its
// captions and its snacks' files in the order shown.
struct GalleryShown {
    QSize size;
    QPoint pos;
    int pictureSize = 0;
    QString sort;
    bool descending = false;
    QString caption;
    QByteArrayList files;
};

GalleryShown Shown(TFGallery &g) {
    // The values stand in the order of the members of GalleryShown. The files start empty and are
    // filled row by row from the model, so they carry its current order.
    GalleryShown shown{g.size(),
                       g.pos(),
                       g.pictureSize(),
                       Find<QComboBox>(g, "ComboSort")->currentText(),
                       Find<QCheckBox>(g, "CheckDescending")->isChecked(),
                       Find<QComboBox>(g, "ComboCaption")->currentText(),
                       {}};
    for (int row = 0; row < g.model().rowCount(); ++row)
        shown.files << g.model().fileNameAt(row);
    return shown;
}

// The gallery as it first opens: nothing kept.
void VerifyFirstLayout(TFGallery &g) {
    // Compares everything in GalleryShown except the place and the files. A failed QCOMPARE
    // returns from this helper only; the calling test continues, already marked as failed.
    const GalleryShown shown = Shown(g);
    QCOMPARE(shown.size, QSize(720, 520));
    QCOMPARE(shown.pictureSize, 64);
    QCOMPARE(shown.sort, QStringLiteral("ファイル名順"));
    QCOMPARE(shown.descending, false);
    QCOMPARE(shown.caption, QStringLiteral("名前"));
}

// Changes everything the gallery keeps, as a user does: size, place, picture size, order, captions.
void ChangeLayout(TFGallery &g) {
    g.resize(500, 400);
    g.move(150, 60);
    // Sets the slider's position, not pixels: position 6 is the picture size 96 that
    // galleryRestoredAtNextStart expects, against 64 at first.
    Find<QSlider>(g, "SliderSize")->setValue(6);
    auto *sort = Find<QComboBox>(g, "ComboSort");
    sort->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand; without it a slot connected to it would not run.
    emit sort->activated(1);
    Find<QCheckBox>(g, "CheckDescending")->setChecked(true);
    auto *caption = Find<QComboBox>(g, "ComboCaption");
    caption->setCurrentIndex(1);
    emit caption->activated(1);
}
} // namespace

// QtTest calls init and cleanup around each test function and around each row of its data, so no
// row sees the settings another one left.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restoredAtNextStart();
    void historyOfThree();
    void firstRun();
    void badPosition_data();
    void badPosition();
    void missingPictureFolder();
    void noRegistry_data();
    void noRegistry();
    void unreadableSettings_data();
    void unreadableSettings();
    void malformedFileKeepsWhatItHolds();
    void positionOffTheScreen_data();
    void positionOffTheScreen();
    void failedWrite();
    void serializedValuesAreNoValues_data();
    void serializedValuesAreNoValues();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void shiftJisFolderKept();
    void unknownKeysKept();
    void readOnlyFileKept();
    void galleryRestoredAtNextStart_data();
    void galleryRestoredAtNextStart();
    void galleryBadValues_data();
    void galleryBadValues();
    void galleryNoRegistry();

private:
    // Starts the program's main window over the settings folder of this test.
    void Start(Program &p, bool noRegistry = false, bool debug = false);
    QString settingsFile() const;
    void Store(const QString &key, const QVariant &value);

    // Holds the settings folder for one row. Resetting it deletes the folder with all that is in
    // it, by which time the Programs local to the test function are gone.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestSettings::init() {
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
}

void TestSettings::cleanup() {
    m_config.reset();
}

// The run modes and the folder are set before the window is shown, since the settings are read
// after that: firstRun puts in a stale picture folder before calling this and finds it replaced. A
// timeout returns from here only, so the caller still runs on with the test marked as failed.
void TestSettings::Start(Program &p, bool noRegistry, bool debug) {
    platform::SetPlainSettingsFolder(m_config->path());
    p.main().SetRunModes(noRegistry, debug);
    p.main().show();
    QTRY_VERIFY_WITH_TIMEOUT(p.main().firstListed(), kPatienceMs);
}

QString TestSettings::settingsFile() const {
    // Where QSettings puts a native user-scope file on Unix: a folder named for the organization,
    // then the application name with .conf. The digits and the dot are full-width characters and
    // must match the names in Store exactly.
    return m_config->filePath(QStringLiteral("Quillby/Tastrell２．０.conf"));
}

void TestSettings::Store(const QString &key, const QVariant &value) {
    // setPath affects only QSettings objects made after it, so it comes first. The store writes
    // its changes out when it is destroyed at the end of the function, so the file is on disk once
    // Store returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
    QSettings store(QStringLiteral("Quillby"), QStringLiteral("Tastrell２．０"));
    store.setValue(key, value);
}

void TestSettings::restoredAtNextStart() {
    QTemporaryDir head(QDir::tempPath() + QStringLiteral("/おやつ-XXXXXX"));
    // Eight entries, as many as the keys Dir0 to Dir7 hold. The relative and the empty one have to
    // come back as they were, neither made absolute nor dropped.
    const QStringList folders = {head.path(),
                                 QStringLiteral("relative/dir"),
                                 QString(),
                                 QStringLiteral("/a"),
                                 QStringLiteral("/b"),
                                 QStringLiteral("/c"),
                                 QStringLiteral("/d"),
                                 QStringLiteral("/e")};
    {
        Program p;
        Start(p);
        // Each added folder goes to the top of the history, so they are added from last to first
        // to end up in the order of the list.
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            p.main().AddFolderToHistory(*it);
        p.main().setPictureFolder(QStringLiteral("/home/u/絵"));
        p.main().move(123, 77);
        // Shows that the move took effect before the close, so that a wrong place after the
        // restart can be laid to the settings.
        QCOMPARE(p.main().pos(), QPoint(123, 77));
        p.main().close();
    }
    QVERIFY(QFile::exists(settingsFile()));
    Program p;
    Start(p);
    QCOMPARE(Items(p.main()), folders);
    QCOMPARE(p.main().folderText(), head.path());
    QCOMPARE(p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->toolTip(), head.path());
    QCOMPARE(p.main().pictureFolder(), QStringLiteral("/home/u/絵"));
    QCOMPARE(p.main().pos(), QPoint(123, 77));
    QCOMPARE(p.main().saveDialog()->directory().absolutePath(), head.path());
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSettings::historyOfThree() {
    {
        Program p;
        Start(p, true); // nothing read: the history holds exactly the three folders
        // Turns the settings back on after a start that read nothing; otherwise the close below
        // would write nothing either.
        p.main().SetRunModes(false, false);
        for (const char *folder : {"/three", "/two", "/one"})
            p.main().AddFolderToHistory(QString::fromUtf8(folder));
        p.main().close();
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
    const QSettings store(QStringLiteral("Quillby"), QStringLiteral("Tastrell２．０"));
    const QStringList expected = {QStringLiteral("/one"), QStringLiteral("/two"), QStringLiteral("/three")};
    for (int i = 0; i < 8; ++i) {
        const QString key = QStringLiteral("Dir%1").arg(i);
        // A missing key and an empty value both read as an empty string, so the presence of the
        // key is checked by itself: unused places are written too, as empty texts.
        QVERIFY2(store.contains(key), qPrintable(key));
        QCOMPARE(store.value(key).toString(), i < 3 ? expected.at(i) : QString());
    }

    // Equal values collapse: the five empty ones become one item behind the three folders.
    Program p;
    Start(p);
    QCOMPARE(Items(p.main()), expected + QStringList{QString()});
}

void TestSettings::firstRun() {
    Program p;
    // A value that must not survive: the start has to set the empty default, not merely leave the
    // field alone when nothing is stored.
    p.main().setPictureFolder(QStringLiteral("stale"));
    Start(p);
    QCOMPARE(Items(p.main()), QStringList{QString()});
    QCOMPARE(p.main().folderText(), QString());
    QCOMPARE(p.main().pictureFolder(), QString());
    QCOMPARE(p.main().pos(), QPoint(100, 100));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSettings::badPosition_data() {
    QTest::addColumn<QVariant>("top");
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<bool>("debug");
    QTest::newRow("top not a number") << QVariant(QStringLiteral("abc")) << QVariant(50) << false;
    QTest::newRow("top not a number, debug") << QVariant(QStringLiteral("abc")) << QVariant(50) << true;
    // An invalid QVariant stands for a key that is not stored at all; the test skips Store for it.
    QTest::newRow("left missing") << QVariant(60) << QVariant() << true;
    // 4294967296 is 2 to the power 32. Cut down to 32 bits it would be 0, a believable position,
    // so it must be refused rather than shortened.
    QTest::newRow("top beyond 32 bits") << QVariant(QStringLiteral("4294967296")) << QVariant(50) << true;
    QTest::newRow("left a fraction") << QVariant(60) << QVariant(QStringLiteral("1.5")) << true;
}

// One bad coordinate discards both. With Top=60 and no Left the window goes to (100, 100), not to
// (100, 60). The trouble is told once, and only in debug mode.
void TestSettings::badPosition() {
    QFETCH(QVariant, top);
    QFETCH(QVariant, left);
    QFETCH(bool, debug);
    Store(QStringLiteral("Top"), top);
    if (left.isValid())
        Store(QStringLiteral("Left"), left);
    Program p;
    // Moved away from the default first, so that (100, 100) afterwards can only have been set by
    // the start.
    p.main().move(300, 200);
    Start(p, false, debug);
    QCOMPARE(p.main().pos(), QPoint(100, 100));
    QCOMPARE(DebugTexts(p.messages()),
             debug ? QStringList{QStringLiteral("レジストリ読み込みエラー")} : QStringList());
    QCOMPARE(p.messages().entries().isEmpty(), !debug);
}

// Unlike a missing coordinate, a missing picture folder is no error: it becomes empty, the
// position is still used (Left=20 is x, Top=10 is y), and debug mode has nothing to report.
void TestSettings::missingPictureFolder() {
    Store(QStringLiteral("Top"), 10);
    Store(QStringLiteral("Left"), 20);
    Store(QStringLiteral("Dir0"), QStringLiteral("/x"));
    Program p;
    p.main().setPictureFolder(QStringLiteral("stale"));
    Start(p, false, true);
    QCOMPARE(p.main().pictureFolder(), QString());
    QCOMPARE(p.main().pos(), QPoint(20, 10));
    QCOMPARE(DebugTexts(p.messages()), QStringList());
}

void TestSettings::noRegistry_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("no settings yet") << false;
    QTest::newRow("settings kept") << true;
}

void TestSettings::noRegistry() {
    QFETCH(bool, existing);
    if (existing) {
        Store(QStringLiteral("Dir0"), QStringLiteral("/kept"));
        Store(QStringLiteral("Top"), 10);
        Store(QStringLiteral("Left"), 20);
    }
    // Taken before the program starts, so the comparison at the end covers the reading, the
    // changes in between and the close.
    const QByteArray before = fixture::ReadFile(settingsFile());
    {
        Program p;
        p.main().move(300, 200);
        Start(p, true, true);
        // Not even the single empty entry that a first run lists, because the step that fills the
        // box from the settings is left out.
        QCOMPARE(p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(), 0);
        QCOMPARE(p.main().pos(), QPoint(300, 200));
        p.main().AddFolderToHistory(QStringLiteral("/new"));
        p.main().setPictureFolder(QStringLiteral("/pictures"));
        p.main().close();
        QCOMPARE(DebugTexts(p.messages()), QStringList());
    }
    QCOMPARE(QFile::exists(settingsFile()), existing);
    QCOMPARE(fixture::ReadFile(settingsFile()), before);
    // Not even the folder of the settings is made.
    QCOMPARE(QFileInfo::exists(m_config->filePath(QStringLiteral("Quillby"))), existing);
}

void TestSettings::unreadableSettings_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO, which would block the start") << QStringLiteral("fifo");
}

void TestSettings::unreadableSettings() {
    // Something where the settings file should be that is no file: the settings cannot be read at all.
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    // Opening a FIFO for reading waits until someone opens it for writing, and here nobody does.
    // The timeout in Start could not end such a wait, as it is polled on the same thread.
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(settingsFile()));
    else
        QVERIFY(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600) == 0);
    Program p;
    p.main().move(300, 200);
    Start(p, false, true);
    QCOMPARE(DebugTexts(p.messages()), QStringList{QStringLiteral("レジストリキーオープンエラー")});
    // Every value takes its default, as on a first run.
    QCOMPARE(Items(p.main()), QStringList{QString()});
    QCOMPARE(p.main().pos(), QPoint(100, 100));

    // Cleared so that the box from the close is counted apart from the one at the start; both
    // carry the same text.
    p.messages().clear();
    p.main().close();
    QCOMPARE(DebugTexts(p.messages()), QStringList{QStringLiteral("レジストリキーオープンエラー")});
    QCOMPARE(QFileInfo(settingsFile()).isDir(), kind == QStringLiteral("folder"));
}

void TestSettings::malformedFileKeepsWhatItHolds() {
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    // The broken lines, a section without its closing bracket and an entry without a key, follow
    // the good ones. What was read before them still counts.
    fixture::WriteFile(settingsFile(), QByteArray("[General]\nDir0=/kept\nLeft=40\nTop=50\n[broken\n=\n"));
    Program p;
    Start(p);
    QCOMPARE(p.main().folderText(), QStringLiteral("/kept"));
    QCOMPARE(p.main().pos(), QPoint(40, 50));
}

void TestSettings::positionOffTheScreen_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("shown");
    // The expected places are worked out from the actual screen, as its size depends on where the
    // tests run.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside, so right() + 1 is the first one outside. On an
    // area from 0 to 799 the stored x is 1799 and the shown one 799 + 1 - 500 = 300, which puts a
    // window 500 wide flush with the right edge.
    QTest::newRow("right of the screen")
        << QPoint(area.right() + 1000, 50) << QPoint(area.right() + 1 - 500, 50);
    QTest::newRow("above and left") << QPoint(-3000, -3000) << area.topLeft();
    // The same sum for the height, with 260 for the window: on an area from 0 to 599, a stored 604
    // becomes 340. Only the coordinate that is off the screen changes; x stays 10.
    QTest::newRow("below") << QPoint(10, area.bottom() + 5) << QPoint(10, area.bottom() + 1 - 260);
    QTest::newRow("on the screen stays") << QPoint(20, 30) << QPoint(20, 30);
}

void TestSettings::positionOffTheScreen() {
    QFETCH(QPoint, stored);
    QFETCH(QPoint, shown);
    Store(QStringLiteral("Left"), stored.x());
    Store(QStringLiteral("Top"), stored.y());
    Program p;
    Start(p);
    QCOMPARE(p.main().pos(), shown);
}

void TestSettings::failedWrite() {
    Store(QStringLiteral("Dir0"), QStringLiteral("/old"));
    const QByteArray before = fixture::ReadFile(settingsFile());
    Program p;
    Start(p, false, true);
    p.main().AddFolderToHistory(QStringLiteral("/new"));
    p.messages().clear();
    // The file system takes no file larger than a few bytes while the settings are written.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, which the program can report.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not bring back a hard limit once lowered.
    tiny.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &tiny);
    p.main().close();
    // The limit holds for the whole process, so it is put back before the checks, any of which may
    // leave the function or write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(DebugTexts(p.messages()), QStringList{QStringLiteral("レジストリ書き込みエラー")});
    QCOMPARE(fixture::ReadFile(settingsFile()), before);
}

void TestSettings::serializedValuesAreNoValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QPoint>("position");
    // A serialized value whose declared length asks for 15 GB as Qt decodes it.
    const QByteArray huge = "@Variant(\\0\\0\\0Gran\\0\\0\\0\\x1)";
    // Dir0 stands unquoted, which Qt's format reads as a list of three; the folder has to come out
    // as the one text. The serialized Left also voids the good Top=5, hence (100, 100).
    QTest::newRow("position as a serialized value")
        << QByteArray("[General]\nDir0=a, b, c\nLeft=" + huge + "\nTop=5\n") << QStringLiteral("a, b, c")
        << QPoint(100, 100);
    // Values are judged apart: a folder that is refused becomes empty, while the position beside
    // it is still used.
    QTest::newRow("folder as a serialized value")
        << QByteArray("[General]\nDir0=" + huge + "\nLeft=40\nTop=50\n") << QString() << QPoint(40, 50);
    QTest::newRow("folder as a byte array")
        << QByteArray("[General]\nDir0=@ByteArray(/x)\nLeft=40\nTop=50\n") << QString() << QPoint(40, 50);
    QTest::newRow("position as a point") << QByteArray("[General]\nDir0=/x\nLeft=@Point(1 2)\nTop=50\n")
                                         << QStringLiteral("/x") << QPoint(100, 100);
    // Qt doubles a leading @ in plain text to tell it from a serialized value, so @@home means the
    // folder @home and must not be refused.
    QTest::newRow("a doubled @ is one @") << QByteArray("[General]\nDir0=@@home\nLeft=40\nTop=50\n")
                                          << QStringLiteral("@home") << QPoint(40, 50);
}

void TestSettings::serializedValuesAreNoValues() {
    QFETCH(QByteArray, file);
    QFETCH(QString, folder);
    QFETCH(QPoint, position);
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    fixture::WriteFile(settingsFile(), file);
    {
        Program p;
        Start(p);
        QCOMPARE(p.main().folderText(), folder);
        QCOMPARE(p.main().pos(), position);
        // The close rewrites the file, so the second start below reads what the program wrote, not
        // the bytes given above.
        p.main().close();
    }
    // Written back as plain values, which the next start reads the same.
    const QByteArray written = fixture::ReadFile(settingsFile());
    QVERIFY2(!written.contains("@Variant") && !written.contains("@ByteArray") && !written.contains("@Point"),
             written.constData());
    Program p;
    Start(p);
    QCOMPARE(p.main().folderText(), folder);
    QCOMPARE(p.main().pos(), position);
}

void TestSettings::textsRoundTrip_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("Japanese") << QStringLiteral("/home/u/おやつ〜");
    QTest::newRow("comma and semicolon") << QStringLiteral("/a, b;c=d");
    // Unquoted, the comma would split the value into a list and the semicolon would begin a
    // comment.
    QTest::newRow("leading @") << QStringLiteral("@work/x");
    QTest::newRow("@Variant( as a name") << QStringLiteral("@Variant(x)");
    // Blanks around an unquoted value are dropped on reading, so this one survives only if it is
    // quoted.
    QTest::newRow("blanks at both ends") << QStringLiteral(" /x ");
    QTest::newRow("quotes and backslashes") << QStringLiteral("/a\"b\\c");
    // A \x escape takes in the hex digits that follow it. The character 0x01 and then f, written
    // as \x1f, would come back as the single character 0x1F; the 9 after 0x7F is there for the
    // same reason.
    QTest::newRow("control characters and a hex digit after them")
        << (QStringLiteral("/a") + QChar(0x01) + QStringLiteral("f\tb\nc") + QChar(0x7F) +
            QStringLiteral("9"));
    // U+1F36A takes two UTF-16 units in a QString, and both have to come back as the one
    // character.
    QTest::newRow("outside the basic plane") << QStringLiteral("/絵/\U0001F36A");
}

void TestSettings::textsRoundTrip() {
    QFETCH(QString, folder);
    {
        Program p;
        // Started without the settings, so the history is empty and the folder added below is its
        // only entry; the modes are then switched so that the close writes.
        Start(p, true);
        p.main().SetRunModes(false, false);
        p.main().AddFolderToHistory(folder);
        p.main().close();
    }
    Program p;
    Start(p);
    // value(0) gives an empty text for an empty list, where at(0) would stop the program, so a
    // lost history shows as a failed comparison.
    QCOMPARE(Items(p.main()).value(0), folder);
    // The file is one Qt's own native format reads the same, as earlier versions of the program did. It
    // is read from a copy: within a process QSettings shares what it read of a path between formats.
    const QString copy = m_config->filePath(QStringLiteral("native-copy.conf"));
    QVERIFY(QFile::copy(settingsFile(), copy));
    const QSettings native(copy, QSettings::NativeFormat);
    QCOMPARE(native.value(QStringLiteral("Dir0")).toString(), folder);
}

// A folder whose name is Shift-JIS is kept in the settings as its bytes: after a restart it is the
// history's head again, listed, and shown decoded.
void TestSettings::shiftJisFolderKept() {
    TestFolder parent;
    const QByteArray folder = listing::MakeShiftJisFolder(parent.path(), 2);
    QVERIFY(!folder.isEmpty());
    {
        Program p;
        Start(p, true);
        p.main().SetRunModes(false, false);
        p.main().AddFolderToHistory(QStringLiteral("/other"));
        p.main().AddFolderToHistory(platform::PathText(folder));
        p.main().close();
    }
    // Written as UTF-8 text all the same, each byte that is no UTF-8 as the escape of the character
    // that carries it, U+DC80 + the byte.
    const QByteArray written = fixture::ReadFile(settingsFile());
    // Decoding replaces bytes that are not valid UTF-8, so the text encodes back to the same bytes
    // only if the whole file was valid.
    QCOMPARE(QString::fromUtf8(written).toUtf8(), written);
    // The folder's name is 83 76 83 8A 83 93 in Shift-JIS. 0x83 becomes U+DC80 + 0x83 = U+DD03,
    // written \xdd03, while 0x76 is plain ASCII and stays v; as v is no hex digit, it ends the
    // escape before it.
    QVERIFY2(written.contains("Dir0=" + QFile::encodeName(parent.path()) +
                              "/\\xdd03v\\xdd03\\xdd0a\\xdd03\\xdd13\n"),
             written.constData());
    QVERIFY2(written.contains("Dir1=/other\n"), written.constData());
    // Qt's own reader gives the same bytes back.
    const QString copy = m_config->filePath(QStringLiteral("native-copy.conf"));
    QVERIFY(QFile::copy(settingsFile(), copy));
    const QSettings native(copy, QSettings::NativeFormat);
    QCOMPARE(platform::PathBytes(native.value(QStringLiteral("Dir0")).toString()), folder);

    Program p;
    Start(p);
    TFMain &w = p.main();
    // The box shows the decoded name, which is not the path on disk. The path has to be taken from
    // folderText() or historyFolder(), whose bytes are checked below.
    const QString shown = parent.path() + QStringLiteral("/プリン");
    QCOMPARE(Items(w), (QStringList{shown, QStringLiteral("/other"), QString()}));
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(), shown);
    QCOMPARE(platform::PathBytes(w.folderText()), folder);
    QCOMPARE(platform::PathBytes(w.historyFolder(0)), folder);
    // The entry for a new snack and the two snacks made in the folder, so the folder was really
    // opened by its raw bytes.
    QCOMPARE(w.EntryCount, 3);
    QCOMPARE(listing::Rows(w).mid(0, 3),
             (QStringList{listing::kNewEntry, listing::SnackName(1), listing::SnackName(2)}));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSettings::unknownKeysKept() {
    // What the program does not read is written back as it stood, serialized values included.
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    // Kept as raw text and compared as such: reading it into a value and writing that out again
    // could change its spelling.
    const QByteArray other = "Other=@Variant(\\0\\0\\0\\x1)";
    fixture::WriteFile(settingsFile(), "[General]\n" + other + "\nTop=5\n\n[Extra]\nsize=@Size(1 2)\n");
    {
        Program p;
        Start(p);
        p.main().close();
    }
    const QByteArray written = fixture::ReadFile(settingsFile());
    // The line break in front makes sure the entry starts a line of its own and is not the tail of
    // a longer one.
    QVERIFY2(written.contains("\n" + other + "\n"), written.constData());
    QVERIFY2(written.contains("[Extra]\nsize=@Size(1 2)\n"), written.constData());
}

void TestSettings::readOnlyFileKept() {
    // The settings file is saved by the program's writer: a file with no write permission is refused,
    // for root too, and a file's extended attributes are kept.
    Store(QStringLiteral("Dir0"), QStringLiteral("/old"));
    const QByteArray path = QFile::encodeName(settingsFile());
    // Some file systems take no user attributes. The test then goes on without the check of the
    // attribute; the 8 is the length of the text without its final zero.
    const bool tagged = ::setxattr(path.constData(), "user.xdg.tags", "dotfiles", 8, 0) == 0;
    {
        Program p;
        Start(p, false, true);
        p.main().AddFolderToHistory(QStringLiteral("/new"));
        p.messages().clear();
        p.main().close();
        QVERIFY(p.messages().entries().isEmpty());
    }
    QVERIFY(fixture::ReadFile(settingsFile()).contains("Dir0=/new"));
    if (tagged) {
        char value[16] = {};
        // getxattr returns the length of the value, or -1 when the attribute is gone, as it would
        // be after a replacement by a new file that did not copy it.
        QCOMPARE(::getxattr(path.constData(), "user.xdg.tags", value, sizeof value), ssize_t(8));
    }
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    const QByteArray before = fixture::ReadFile(settingsFile());
    Program p;
    Start(p, false, true);
    p.main().AddFolderToHistory(QStringLiteral("/newer"));
    p.messages().clear();
    p.main().close();
    // The refusal is reported like any other failed write, and the folder added in this run does
    // not reach the file.
    QCOMPARE(DebugTexts(p.messages()), QStringList{QStringLiteral("レジストリ書き込みエラー")});
    QCOMPARE(fixture::ReadFile(settingsFile()), before);
}

void TestSettings::galleryRestoredAtNextStart_data() {
    QTest::addColumn<bool>("openedBetween");
    QTest::newRow("next start") << false;
    // The run in between never shows the gallery, so its close must carry the stored layout over
    // rather than write defaults in its place.
    QTest::newRow("kept through a run that does not open the gallery") << true;
}

void TestSettings::galleryRestoredAtNextStart() {
    QFETCH(bool, openedBetween);
    // Three snacks whose names sort against their files' order: a "ぶ", b "あ", c "い".
    const QString snacks = m_config->filePath(QStringLiteral("snacks"));
    QVERIFY(QDir().mkpath(snacks));
    fixture::WriteFile(snacks + QStringLiteral("/a.pac"), fixture::Named(QStringLiteral("ぶ")));
    fixture::WriteFile(snacks + QStringLiteral("/b.pac"), fixture::Named(QStringLiteral("あ")));
    fixture::WriteFile(snacks + QStringLiteral("/c.pac"), fixture::Named(QStringLiteral("い")));
    // As the head of the history this folder is the one listed at start, and so the one whose
    // snacks the gallery shows.
    Store(QStringLiteral("Dir0"), snacks);
    {
        Program p;
        Start(p);
        TFGallery &g = OpenGallery(p.main());
        VerifyFirstLayout(g);
        QCOMPARE(Shown(g).files, (QByteArrayList{"a.pac", "b.pac", "c.pac"}));
        ChangeLayout(g);
        // Names in descending order run ぶ, い, あ, which is a, c, b. Descending file names would
        // give c, b, a and ascending names b, c, a, so this order appears only if both settings
        // took effect.
        QCOMPARE(Shown(g).files, (QByteArrayList{"a.pac", "c.pac", "b.pac"}));
        g.close();
        p.main().close();
    }
    if (openedBetween) {
        Program p;
        Start(p);
        p.main().close();
    }
    Program p;
    Start(p);
    TFGallery &g = OpenGallery(p.main());
    const GalleryShown shown = Shown(g);
    QCOMPARE(shown.size, QSize(500, 400));
    QCOMPARE(shown.pos, QPoint(150, 60));
    QCOMPARE(shown.pictureSize, 96);
    QCOMPARE(shown.sort, QStringLiteral("名前順"));
    QCOMPARE(shown.descending, true);
    QCOMPARE(shown.caption, QStringLiteral("ファイル名"));
    // The order and the captions are those of the model, not only of the controls.
    QCOMPARE(shown.files, (QByteArrayList{"a.pac", "c.pac", "b.pac"}));
    // The display text of the first item is its caption: the file name now, where the name ぶ would
    // stand if only the combo box had been restored.
    QCOMPARE(g.model().index(0).data().toString(), QStringLiteral("a.pac"));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSettings::galleryBadValues_data() {
    QTest::addColumn<QByteArray>("values");
    // Each of the first two rows spoils four settings at once, every one in its own way;
    // VerifyFirstLayout then checks that each fell back to its default.
    QTest::newRow("picture size not offered")
        << QByteArray("GalleryPictureSize=50\nGallerySort=9\nGalleryCaption=2\nGalleryDescending=2\n");
    QTest::newRow("picture size too large")
        << QByteArray("GalleryPictureSize=256\nGallerySort=-1\nGalleryCaption=x\nGalleryDescending=yes\n");
    QTest::newRow("serialized values") << QByteArray("GalleryPictureSize=@Variant(\\0\\0\\0\\x2\\0\\0\\0`)\n"
                                                     "GallerySort=@Point(1 2)\n");
    // The size counts only as a whole: with the width missing, the good height of 300 is dropped
    // too and the gallery opens at 720 by 520.
    QTest::newRow("no width") << QByteArray("GalleryLeft=10\nGalleryTop=10\nGalleryHeight=300\n");
    QTest::newRow("zero width") << QByteArray(
        "GalleryLeft=10\nGalleryTop=10\nGalleryWidth=0\nGalleryHeight=300\n");
    // 4294967796 is 2 to the power 32 plus 500. Cut down to 32 bits it would pass for a width of
    // 500, so the range has to be checked before the number is narrowed.
    QTest::newRow("size beyond 32 bits")
        << QByteArray("GalleryLeft=10\nGalleryTop=10\nGalleryWidth=4294967796\nGalleryHeight=300\n");
}

void TestSettings::galleryBadValues() {
    // What is no such value gives what a first run shows.
    QFETCH(QByteArray, values);
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    // The main window's position is valid, so only the gallery's values are at fault in this file.
    fixture::WriteFile(settingsFile(), "[General]\nLeft=40\nTop=50\n" + values);
    Program p;
    Start(p);
    VerifyFirstLayout(OpenGallery(p.main()));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestSettings::galleryNoRegistry() {
    // Neither read nor written: the gallery opens as at a first run and leaves the file as it was.
    Store(QStringLiteral("GalleryPictureSize"), 128);
    // The stored values differ from the first layout, so reading any of those that
    // VerifyFirstLayout compares would show there.
    Store(QStringLiteral("GallerySort"), 3);
    Store(QStringLiteral("GalleryWidth"), 400);
    Store(QStringLiteral("GalleryHeight"), 300);
    Store(QStringLiteral("GalleryLeft"), 10);
    Store(QStringLiteral("GalleryTop"), 20);
    const QByteArray before = fixture::ReadFile(settingsFile());
    Program p;
    Start(p, true);
    TFGallery &g = OpenGallery(p.main());
    VerifyFirstLayout(g);
    // Gives the gallery something to save; without a change, an untouched file would prove little
    // about writing being off.
    ChangeLayout(g);
    g.close();
    p.main().close();
    QCOMPARE(fixture::ReadFile(settingsFile()), before);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
