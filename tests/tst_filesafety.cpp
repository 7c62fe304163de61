// Two writers and one file: the window's question before it writes over another program's change, the
// writers' lock (a waiter, a writer that gives up, two writers of every kind run many times), signals
// during a save, temporary files left by a killed save and a user's files named like them, sticky
// folders, extended attributes and ACLs, and the refusals every writer of the program shares.
#include "app/settingskeys.h"
#include "app/tfmain.h"
#include "cli/clicommands.h"
#include "pictures/alphaimage.h"
#include "pictures/tfpicture.h"
#include "platform/bitmap.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "platform/settingsformat.h"
#include "platform/sjis.h"
#include "platform/syscalls.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackpictures.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace listing;
using platform::sys::Call;

namespace {

QByteArray Native(const QString &path) {
    return QFile::encodeName(path);
}

// A snack named name, with calories.
QByteArray Snack(const QString &name, uint32_t calories) {
    QByteArray bytes = fixture::Named(name);
    HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())).calories = calories;
    return bytes;
}

const SnackHeader &Header(const QByteArray &file) {
    return HeaderOf(reinterpret_cast<const uint8_t *>(file.constData()));
}
QString NameIn(const QByteArray &file) {
    return FromCp932(ShownBytes(Header(file).name));
}

// Everything in a folder, hidden names included, sorted.
QStringList Entries(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Files and folders of a user's own, named like the program's temporaries (its own name forms, old
// and new, among them), made in folder: every file by its path under folder, and its bytes.
QHash<QString, QByteArray> PlantLookalikes(const QString &folder) {
    const QHash<QString, QByteArray> files{
        {QStringLiteral(".tastrell-backup/a.pac"), Snack(QStringLiteral("いち"), 1)},
        {QStringLiteral(".tastrell-backup/b.pac"), Snack(QStringLiteral("に"), 2)},
        {QStringLiteral(".tastrell-backup/c.pac"), Snack(QStringLiteral("さん"), 3)},
        {QStringLiteral(".tastrell-Draft1"), QByteArrayLiteral("notes\n")},
        {QStringLiteral(".tastrell-Photos/cat.png"), QByteArrayLiteral("\x89PNG not really")},
        {QStringLiteral(".tastrell-Ab3xZ9"), QByteArrayLiteral("mine")},
        {QStringLiteral(".tastrell-tmp-ABCDEFGHIJKL"), QByteArrayLiteral("mine too")},
        {QStringLiteral(".tastrell-batch-ABCDEFGHIJKL/0"), QByteArrayLiteral("mine, 0")},
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + it.key()).path());
        fixture::WriteFile(folder + QLatin1Char('/') + it.key(), it.value());
    }
    return files;
}

// What folder holds under the given names: each file (one level into folders) by its path under
// folder, and its bytes.
QHash<QString, QByteArray> Lookalikes(const QString &folder, const QStringList &names) {
    QHash<QString, QByteArray> files;
    for (const QString &name : Entries(folder)) {
        if (!names.contains(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo(path).isDir()) {
            files[name] = fixture::ReadFile(path);
            continue;
        }
        for (const QString &inside : Entries(path))
            files[name + QLatin1Char('/') + inside] = fixture::ReadFile(path + QLatin1Char('/') + inside);
    }
    return files;
}

// The names directly in the folder of a set of files made by PlantLookalikes.
QStringList TopNames(const QHash<QString, QByteArray> &files) {
    QStringList names;
    for (const QString &path : files.keys())
        names.append(path.section(QLatin1Char('/'), 0, 0));
    names.removeDuplicates();
    names.sort();
    return names;
}

// The folder where this user's saves record the temporaries they make.
QString RecordsOfTemporaries() {
    return QFileInfo(QFile::decodeName(platform::UnfinishedSavesFolder())).path() +
           QStringLiteral("/temporaries");
}

// Another program's saves: in place (the same file, other bytes), by a new file renamed over it (as
// most editors and sync clients save), or the file removed.
enum class Other { InPlace, Renamed, Removed, Touched };

void OtherProgram(Other how, const QString &path, const QByteArray &bytes) {
    switch (how) {
    case Other::InPlace: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        break;
    }
    case Other::Renamed: {
        const QString temp = path + QStringLiteral(".other~");
        fixture::WriteFile(temp, bytes);
        QVERIFY(::rename(Native(temp).constData(), Native(path).constData()) == 0);
        break;
    }
    case Other::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case Other::Touched: {
        // The same bytes written again: the times change, the contents do not.
        struct timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
        QVERIFY(::utimensat(AT_FDCWD, Native(path).constData(), times, 0) == 0);
        break;
    }
    }
}

// The seam runs action before the call-th system call of kind call (from 1), once.
struct Trigger {
    Call call;
    int at = 1;
    std::function<void()> action;
    int seen = 0;
};
platform::sys::Verdict RunTrigger(Call call, void *context) {
    auto *trigger = static_cast<Trigger *>(context);
    if (call == trigger->call && ++trigger->seen == trigger->at)
        trigger->action();
    return {};
}

// A save's own clean-up left out (the listing of the records of temporaries fails), and the function
// that context points to run before each rename.
platform::sys::Verdict WithoutCleanUp(Call call, void *context) {
    if (call == Call::Opendir)
        return {EIO, false};
    if (call == Call::Rename)
        (*static_cast<std::function<void()> *>(context))();
    return {};
}

// The status tastrell-cli returns, run in this process, and its error output.
int Cli(const QStringList &arguments, QString *errors = nullptr) {
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    FILE *none = std::fopen("/dev/null", "r");
    QList<QByteArray> bytes{QByteArrayLiteral("tastrell-cli")};
    for (const QString &argument : arguments)
        bytes.append(QFile::encodeName(argument));
    const int status = RunCli(bytes, out, err, none);
    std::fclose(none);
    if (errors) {
        std::rewind(err);
        QByteArray text;
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, err)) > 0;)
            text.append(block, qsizetype(n));
        *errors = QString::fromUtf8(text);
    }
    std::fclose(out);
    std::fclose(err);
    return status;
}

// What `check` writes of a folder, run in this process, through a stream that calls onWrite before
// each of its writes reaches the text (unbuffered: a write a line, or a piece of one).
QByteArray CheckOutput(const QString &folder, const std::function<void()> &onWrite = {}) {
    struct Written {
        QByteArray text;
        std::function<void()> onWrite;
    } written{QByteArray(), onWrite};
    cookie_io_functions_t io{};
    io.write = [](void *cookie, const char *data, size_t size) -> ssize_t {
        auto *to = static_cast<Written *>(cookie);
        if (to->onWrite)
            to->onWrite();
        to->text.append(data, qsizetype(size));
        return ssize_t(size);
    };
    FILE *out = ::fopencookie(&written, "w", io);
    std::setvbuf(out, nullptr, _IONBF, 0);
    FILE *err = std::tmpfile();
    FILE *none = std::fopen("/dev/null", "r");
    RunCli({QByteArrayLiteral("tastrell-cli"), QByteArrayLiteral("check"), Native(folder)}, out, err, none);
    std::fclose(none);
    std::fclose(err);
    std::fclose(out);
    return written.text;
}

// The name of the record an unfinished save in place of the file at path keeps in the record folder:
// the file's device and inode in hexadecimal.
QByteArray RecordNameOf(const QString &path) {
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev), 16) + '-' +
           QByteArray::number(qulonglong(st.st_ino), 16);
}

QProcess *StartCli(const QString &folder, const QStringList &arguments, QObject *parent) {
    auto *process = new QProcess(parent);
    process->setWorkingDirectory(folder);
    process->start(QStringLiteral(TASTRELL_CLI), arguments);
    return process;
}

// A 32 x 32 image with transparency, of many colours.
QString PictureFile(const QString &folder) {
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgba(x * 8, y * 8, (x + y) * 4, (x + y) % 5 == 0 ? 0 : 255));
    const QString path = folder + QStringLiteral("/big32.png");
    image.save(path);
    return path;
}

// f.pac in dir holds bytes afresh, with a second name link.pac when inPlace (so that saves write it in
// place); false when it cannot be made.
bool FreshCopy(const QTemporaryDir &dir, const QByteArray &bytes, bool inPlace) {
    const QByteArray path = Native(dir.filePath(QStringLiteral("f.pac")));
    const QByteArray link = Native(dir.filePath(QStringLiteral("link.pac")));
    ::unlink(path.constData());
    ::unlink(link.constData());
    return fixture::WriteNativeFile(path, bytes) &&
           (!inPlace || ::link(path.constData(), link.constData()) == 0);
}

// The window over a folder with a.pac (おやつ, 320 kcal), opened from the list and its calories edited
// to 77; the path of a.pac.
QString OpenAndEdit(Program &p) {
    const QString path = p.path(QStringLiteral("a.pac"));
    fixture::WriteFile(path, Snack(QStringLiteral("おやつ"), 320));
    Start(p, p.folder());
    QTest::mouseClick(Panel(p.main(), 1), Qt::LeftButton);
    p.main().header().calories = 77;
    p.main().MarkModified();
    return path;
}

// The picture editor over the template's pictures saves them by writer (the name of a button or an
// action of its) to target, which its file dialog answers.
void SavePictureBy(Program &p, const QString &writer, const QString &target) {
    const SnackPictures pictures = DecodeSnackPictures(fixture::NewDocument());
    TFPicture &e = p.picture();
    e.SetSnack(pictures.picture1, pictures.picture2, QString());
    e.RunPictureDialog = [target](PictureFileDialog &) { return target; };
    if (auto *button = e.findChild<QPushButton *>(writer))
        button->click();
    else
        e.findChild<QAction *>(writer)->trigger();
}

// Makes the standard action of the signals the writer handles the default again in a child process
// (the test library catches them).
void DefaultStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
}
} // namespace

class TestFileSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowAsksBeforeWritingOver_data();
    void windowAsksBeforeWritingOver();
    void windowAsksAgainAfterNo();
    void windowWritesOverWhatWasThereAtTheQuestion();
    void cliRefusesAChangeUnderIt_data();
    void cliRefusesAChangeUnderIt();
    void newAndExtractNeverReplace();
    void writerGivesUpOnABusyFile();
    void waiterLocksTheFileThatReplacedTheOne();
    void twoCommandsAtOnce_data();
    void twoCommandsAtOnce();
    void windowAndCommandAtOnce();
    void signalDuringSave_data();
    void signalDuringSave();
    void signalDuringCommand_data();
    void signalDuringCommand();
    void inPlaceOnlyForRefusals_data();
    void inPlaceOnlyForRefusals();
    void temporariesOfKilledSaves();
    void lookalikesKeptByEveryWriter_data();
    void lookalikesKeptByEveryWriter();
    void checkSeesAnUnfinishedSaveInPlace();
    void saveWatchTellsOfEveryRecord_data();
    void saveWatchTellsOfEveryRecord();
    void folderCheckSeesARecordMadeWhileItRuns();
    void stickyFolder();
    void attributesCarriedOver();
    void readOnlyRefusedByEveryWriter_data();
    void readOnlyRefusedByEveryWriter();
    void pictureSaveUnderFileSizeLimit_data();
    void pictureSaveUnderFileSizeLimit();

private:
    QTemporaryDir m_state;
};

void TestFileSafety::initTestCase() {
    qputenv("XDG_STATE_HOME", Native(m_state.path()));
}

void TestFileSafety::windowAsksBeforeWritingOver_data() {
    QTest::addColumn<int>("other");
    QTest::addColumn<int>("answer"); // -1: the box's default
    QTest::addColumn<QString>("text");
    const QString changed =
        QStringLiteral("ファイルがほかのプログラムで書き換えられています\nfname=%1\n上書きしますか？");
    const QString replaced =
        QStringLiteral("ファイルがほかのプログラムで置き換えられています\nfname=%1\n上書きしますか？");
    const QString removed =
        QStringLiteral("ファイルがほかのプログラムで削除されています\nfname=%1\n保存しますか？");
    for (auto [name, answer] : {std::pair{"いいえ", int(MsgAnswer::No)},
                                std::pair{"はい", int(MsgAnswer::Yes)}, std::pair{"default", -1}}) {
        QTest::addRow("changed in place, %s", name) << int(Other::InPlace) << answer << changed;
        QTest::addRow("replaced by rename, %s", name) << int(Other::Renamed) << answer << replaced;
        QTest::addRow("removed, %s", name) << int(Other::Removed) << answer << removed;
    }
    QTest::addRow("times changed, bytes not") << int(Other::Touched) << int(MsgAnswer::No) << QString();
}

void TestFileSafety::windowAsksBeforeWritingOver() {
    QFETCH(int, other);
    QFETCH(int, answer);
    QFETCH(QString, text);
    Program p;
    const QString path = p.path(QStringLiteral("a.pac"));
    const QByteArray original = Snack(QStringLiteral("おやつ"), 320);
    fixture::WriteFile(path, original);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QCOMPARE(Shown(w), QStringLiteral("a.pac"));

    // The user types 77 into the calories.
    auto *calories = Control<QLineEdit>(w, QStringLiteral("Edit3B"));
    calories->selectAll();
    QTest::keyClicks(calories, QStringLiteral("77"));
    QVERIFY(w.modified());
    // Another program saves the file meanwhile: new name "zzz", calories 555.
    const QByteArray theirs = Snack(QStringLiteral("zzz"), 555);
    OtherProgram(Other(other), path, Other(other) == Other::Touched ? original : theirs);
    if (answer >= 0)
        p.messages().answerNext(MsgAnswer(answer));
    QTest::mouseClick(Control<QPushButton>(w, QStringLiteral("Button1")), Qt::LeftButton);

    QByteArray mine = original;
    HeaderOf(reinterpret_cast<uint8_t *>(mine.data())).calories = 77;
    if (text.isEmpty()) {
        // Nothing another program changed: no question, the document is written.
        QVERIFY(p.messages().entries().isEmpty());
        QCOMPARE(fixture::ReadFile(path), mine);
        QVERIFY(!w.modified());
        return;
    }
    QCOMPARE(p.messages().entries().size(), 1);
    const MessageRecorder::Entry &question = p.messages().entries().first();
    QCOMPARE(question.text, text.arg(path));
    QCOMPARE(question.caption, QStringLiteral("確認"));
    QCOMPARE(question.icon, MsgIcon::Warning);
    QCOMPARE(question.buttons, MsgButtons::YesNo);
    // The cautious answer is the default: Enter writes nothing.
    QCOMPARE(question.defaultAnswer, MsgAnswer::No);

    if (answer == int(MsgAnswer::Yes)) {
        QCOMPARE(fixture::ReadFile(path), mine);
        QVERIFY(!w.modified());
        QCOMPARE(uint32_t(w.header().calories), 77u);
    } else {
        // Nothing written: the other program's file stays byte for byte (or stays away), and the
        // document stays open and modified, to be saved under another name or asked about again.
        if (Other(other) == Other::Removed)
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(fixture::ReadFile(path), theirs);
        QVERIFY(w.modified());
        QVERIFY(Control<QPushButton>(w, QStringLiteral("Button1"))->isEnabled());
        QCOMPARE(uint32_t(w.header().calories), 77u);
        QCOMPARE(Shown(w), QStringLiteral("a.pac"));
    }
    QStringList expected;
    if (answer == int(MsgAnswer::Yes) || Other(other) != Other::Removed)
        expected.append(QStringLiteral("a.pac"));
    QCOMPARE(Entries(p.folder()), expected);
}

void TestFileSafety::windowAsksAgainAfterNo() {
    Program p;
    const QString path = OpenAndEdit(p);
    TFMain &w = p.main();
    const QByteArray theirs = Snack(QStringLiteral("zzz"), 555);
    OtherProgram(Other::Renamed, path, theirs);
    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Control<QPushButton>(w, QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(fixture::ReadFile(path), theirs);
    // The move into the list asks to save first; that save asks again about the other program's file.
    p.messages().answerNext(MsgAnswer::Yes);
    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Panel(w, 0), Qt::LeftButton);
    QCOMPARE(p.messages().texts().size(), 3);
    QVERIFY(p.messages().texts().at(2).startsWith(
        QStringLiteral("ファイルがほかのプログラムで置き換えられています")));
    QCOMPARE(fixture::ReadFile(path), theirs);
    // The save did not happen: the list did not move and the edit is kept.
    QCOMPARE(Shown(w), QStringLiteral("a.pac"));
    QVERIFY(w.modified());
}

void TestFileSafety::windowWritesOverWhatWasThereAtTheQuestion() {
    // "はい" writes over the file as the question saw it; a change made while the question was up is
    // asked about again.
    Program p;
    const QString path = OpenAndEdit(p);
    TFMain &w = p.main();
    OtherProgram(Other::InPlace, path, Snack(QStringLiteral("zzz"), 555));
    // While the first question is up, a third program replaces the file: the seam runs it as the
    // second attempt starts (its first call, the look for links in the path).
    Trigger third{Call::Realpath, 2,
                  [&path] { OtherProgram(Other::Renamed, path, Snack(QStringLiteral("yyy"), 9)); }};
    p.messages().answerNext(MsgAnswer::Yes);
    p.messages().answerNext(MsgAnswer::No);
    platform::sys::SetHook(RunTrigger, &third);
    QTest::mouseClick(Control<QPushButton>(w, QStringLiteral("Button1")), Qt::LeftButton);
    platform::sys::SetHook(nullptr, nullptr);
    QCOMPARE(third.seen, 2);
    QCOMPARE(p.messages().texts().size(), 2);
    QVERIFY(p.messages().texts().at(0).startsWith(
        QStringLiteral("ファイルがほかのプログラムで書き換えられています")));
    QVERIFY(p.messages().texts().at(1).startsWith(
        QStringLiteral("ファイルがほかのプログラムで置き換えられています")));
    QCOMPARE(NameIn(fixture::ReadFile(path)), QStringLiteral("yyy"));
    QVERIFY(w.modified());
}

void TestFileSafety::cliRefusesAChangeUnderIt_data() {
    QTest::addColumn<int>("other");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("message");
    // The other program saves between set's read and its write: as the writer reads the file's bytes
    // for its check or, with --force, which checks nothing, as it makes its new file.
    const QString changed =
        QStringLiteral("読み込んだ後でほかのプログラムが書き換えました（上書きするには --force）");
    const QString removed =
        QStringLiteral("読み込んだ後でほかのプログラムが削除しました（保存するには --force）");
    QTest::newRow("changed in place") << int(Other::InPlace) << false << changed;
    QTest::newRow("replaced by rename") << int(Other::Renamed) << false << changed;
    QTest::newRow("removed") << int(Other::Removed) << false << removed;
    QTest::newRow("changed in place, --force") << int(Other::InPlace) << true << QString();
    QTest::newRow("replaced by rename, --force") << int(Other::Renamed) << true << QString();
}

void TestFileSafety::cliRefusesAChangeUnderIt() {
    QFETCH(int, other);
    QFETCH(bool, force);
    QFETCH(QString, message);
    TestFolder dir;
    const QString path = dir.filePath(QStringLiteral("f.pac"));
    fixture::WriteFile(path, Snack(QStringLiteral("おやつ"), 320));
    const QByteArray theirs = Snack(QStringLiteral("zzz"), 555);
    Trigger trigger{force ? Call::CreateNew : Call::Pread, 1,
                    [&] { OtherProgram(Other(other), path, theirs); }};
    QStringList arguments{QStringLiteral("set"), path, QStringLiteral("--calories"), QStringLiteral("77")};
    if (force)
        arguments.append(QStringLiteral("--force"));
    QString errors;
    platform::sys::SetHook(RunTrigger, &trigger);
    const int status = Cli(arguments, &errors);
    platform::sys::SetHook(nullptr, nullptr);
    QVERIFY(trigger.seen >= 1);
    if (force) {
        QCOMPARE(status, 0);
        QCOMPARE(uint32_t(Header(fixture::ReadFile(path)).calories), 77u);
        QCOMPARE(NameIn(fixture::ReadFile(path)), QStringLiteral("おやつ"));
    } else {
        QCOMPARE(status, 1);
        QCOMPARE(errors, QStringLiteral("%1: %2\n").arg(path, message));
        if (Other(other) == Other::Removed)
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(fixture::ReadFile(path), theirs);
    }
    QStringList expected;
    if (force || Other(other) != Other::Removed)
        expected.append(QStringLiteral("f.pac"));
    QCOMPARE(Entries(dir.path()), expected);
}

void TestFileSafety::newAndExtractNeverReplace() {
    // A file that appears between new's decision and its write is never replaced without --force.
    TestFolder dir;
    const QString path = dir.filePath(QStringLiteral("n.pac"));
    const QByteArray theirs = Snack(QStringLiteral("zzz"), 555);
    Trigger trigger{Call::CreateNew, 1, [&] { fixture::WriteFile(path, theirs); }};
    QString errors;
    platform::sys::SetHook(RunTrigger, &trigger);
    const int status = Cli({QStringLiteral("new"), path}, &errors);
    platform::sys::SetHook(nullptr, nullptr);
    QCOMPARE(status, 1);
    QCOMPARE(errors, QStringLiteral("%1: すでにあります（上書きするには --force）\n").arg(path));
    QCOMPARE(fixture::ReadFile(path), theirs);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("n.pac")});
    QCOMPARE(Cli({QStringLiteral("new"), path, QStringLiteral("--force")}), 0);
    QCOMPARE(fixture::ReadFile(path), fixture::NewDocument());
}

void TestFileSafety::writerGivesUpOnABusyFile() {
    TestFolder dir;
    const QByteArray path = Native(dir.filePath(QStringLiteral("a.pac")));
    fixture::WriteFile(QFile::decodeName(path), "old");
    platform::WriteLock other;
    QVERIFY(other.acquire(path).ok);
    QVERIFY(other.exists());
    int told = 0;
    platform::SaveOptions options;
    options.wait.timeoutMs = 300;
    options.wait.waiting = [&told] { ++told; };
    const platform::SaveResult busy = platform::SaveWholeFile(path, "new", 3, options);
    QCOMPARE(int(busy.failedAt), int(platform::SaveStage::Busy));
    QCOMPARE(told, 1);
    QCOMPARE(fixture::ReadFile(QFile::decodeName(path)), QByteArray("old"));
    other.release();
    QVERIFY(platform::SaveWholeFile(path, "new", 3, options).ok());
    QCOMPARE(told, 1);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("a.pac")});
}

void TestFileSafety::waiterLocksTheFileThatReplacedTheOne() {
    // A second writer of this program waits for the first, which replaces the file by a new one; the
    // waiter then locks the new file and finds what the first one wrote, so its check refuses to write
    // over it, and without a check it writes over the new file, never the old one.
    TestFolder dir;
    const QByteArray path = Native(dir.filePath(QStringLiteral("a.pac")));
    fixture::WriteFile(QFile::decodeName(path), "first");
    platform::WriteLock lock;
    QVERIFY(lock.acquire(path).ok);
    const platform::FileState read = platform::StateOfBytes(lock.stamp(), "first", 5);
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The waiter: it tells the parent it is about to wait, then saves with the check.
        platform::SaveOptions options;
        options.expected = &read;
        options.wait.timeoutMs = 30000;
        options.wait.waiting = [&] {
            if (::write(pipeFds[1], "w", 1) != 1)
                ::_exit(2);
        };
        const platform::SaveResult r = platform::SaveWholeFile(path, "waiter", 6, options);
        ::_exit(r.failedAt == platform::SaveStage::Changed && r.change == platform::FileChange::Replaced ? 0
                                                                                                         : 1);
    }
    char c = 0;
    QCOMPARE(::read(pipeFds[0], &c, 1), ssize_t(1));
    platform::SaveOptions first;
    first.lock = &lock;
    QVERIFY(platform::SaveWholeFile(path, "second", 6, first).ok());
    lock.release();
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(fixture::ReadFile(QFile::decodeName(path)), QByteArray("second"));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

void TestFileSafety::twoCommandsAtOnce_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("picture");
    QTest::newRow("replaced by new files") << false << false;
    QTest::newRow("in place, a picture beside a name") << true << true;
}

void TestFileSafety::twoCommandsAtOnce() {
    QFETCH(bool, inPlace);
    QFETCH(bool, picture);
    TestFolder dir;
    const QString image = PictureFile(dir.path());
    const QByteArray original = Snack(QStringLiteral("おやつ"), 320);
    const QString path = dir.filePath(QStringLiteral("f.pac"));
    const QStringList first =
        picture ? QStringList{QStringLiteral("set"),        QStringLiteral("f.pac"),
                              QStringLiteral("--picture"),  image,
                              QStringLiteral("--calories"), QStringLiteral("111")}
                : QStringList{QStringLiteral("set"),  QStringLiteral("f.pac"),      QStringLiteral("--name"),
                              QStringLiteral("AAAA"), QStringLiteral("--calories"), QStringLiteral("111")};
    const QStringList second{QStringLiteral("set"),         QStringLiteral("f.pac"),
                             QStringLiteral("--name"),      QStringLiteral("BBBBBBBB"),
                             QStringLiteral("--remaining"), QStringLiteral("7")};
    int bothDone = 0;
    for (int pair = 0; pair < 40; ++pair) {
        QVERIFY(FreshCopy(dir, original, inPlace));
        QObject owner;
        QProcess *a = StartCli(dir.path(), first, &owner);
        QProcess *b = StartCli(dir.path(), second, &owner);
        QVERIFY(a->waitForFinished(60000) && b->waitForFinished(60000));
        const QByteArray result = fixture::ReadFile(path);
        const QString where = QStringLiteral("pair %1: %2 / %3")
                                  .arg(pair)
                                  .arg(QString::fromUtf8(a->readAllStandardError()),
                                       QString::fromUtf8(b->readAllStandardError()));
        // Whole: the check finds nothing wrong, and every name sees it.
        QVERIFY2(CheckSnackBytes(result).isEmpty(), qPrintable(where));
        if (inPlace)
            QVERIFY2(fixture::ReadFile(dir.filePath(QStringLiteral("link.pac"))) == result,
                     qPrintable(where));
        // Every change that reported success is there.
        QVERIFY2(a->exitCode() == 0 && b->exitCode() == 0, qPrintable(where));
        QCOMPARE(uint32_t(Header(result).calories), 111u);
        QCOMPARE(uint16_t(Header(result).remaining), uint16_t(7));
        if (picture)
            QCOMPARE(NameIn(result), QStringLiteral("BBBBBBBB"));
        else
            QVERIFY2(NameIn(result) == QStringLiteral("AAAA") || NameIn(result) == QStringLiteral("BBBBBBBB"),
                     qPrintable(where));
        if (picture)
            QVERIFY2(DecodeSnackPictures(result).picture1.width() == 32, qPrintable(where));
        QStringList names{QStringLiteral("big32.png"), QStringLiteral("f.pac")};
        if (inPlace)
            names.append(QStringLiteral("link.pac"));
        names.sort();
        QCOMPARE(Entries(dir.path()), names);
        ++bothDone;
    }
    QCOMPARE(bothDone, 40);
}

void TestFileSafety::windowAndCommandAtOnce() {
    // The window saves an edit while tastrell-cli set changes another field of the same file. Whatever
    // the order, each change that was reported done is in the file: the command's exit 0, the window's
    // save without a box. A question the window asks (the command saved between the window's read and
    // its save) is answered with its default, which writes nothing.
    Program p;
    const QString path = p.path(QStringLiteral("a.pac"));
    fixture::WriteFile(path, Snack(QStringLiteral("おやつ"), 320));
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    for (int round = 0; round < 30; ++round) {
        fixture::WriteFile(path, Snack(QStringLiteral("おやつ"), 320));
        // The file opened afresh, the last round's edit dropped.
        w.ScanFolder(ScanMode::Redraw);
        QCOMPARE(Shown(w), QStringLiteral("a.pac"));
        QCOMPARE(uint32_t(w.header().calories), 320u);
        w.header().calories = 1000 + round;
        w.MarkModified();
        p.messages().clear();
        QObject owner;
        QProcess *command = StartCli(p.folder(),
                                     {QStringLiteral("set"), QStringLiteral("a.pac"),
                                      QStringLiteral("--remaining"), QString::number(round)},
                                     &owner);
        // Some rounds save at once, some once the command is under way.
        if (round % 3 != 0)
            command->waitForStarted();
        if (round % 3 == 2)
            QTest::qWait(round % 7);
        QTest::mouseClick(Control<QPushButton>(w, QStringLiteral("Button1")), Qt::LeftButton);
        QVERIFY(command->waitForFinished(60000));
        const bool windowDone = p.messages().entries().isEmpty() && !w.modified();
        const QByteArray result = fixture::ReadFile(path);
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(CheckSnackBytes(result).isEmpty(), qPrintable(where));
        if (windowDone)
            QVERIFY2(Header(result).calories == uint32_t(1000 + round), qPrintable(where));
        if (command->exitCode() == 0)
            QVERIFY2(Header(result).remaining == uint16_t(round), qPrintable(where));
        QVERIFY2(windowDone || command->exitCode() == 0, qPrintable(where));
        QCOMPARE(Entries(p.folder()), QStringList{QStringLiteral("a.pac")});
    }
}

void TestFileSafety::signalDuringSave_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("inPlace");
    for (auto [name, signal] :
         {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP}}) {
        QTest::addRow("%s, replaced by a new file", name) << signal << false;
        QTest::addRow("%s, in place", name) << signal << true;
    }
}

void TestFileSafety::signalDuringSave() {
    // The signal comes before each system call of the save in turn: the process ends by that signal,
    // leaving the old file (or the new one, once it is in place) and nothing beside it.
    QFETCH(int, signal);
    QFETCH(bool, inPlace);
    const QByteArray old(5000, 'o');
    const QByteArray fresh(7000, 'n');
    struct Count {
        int calls = 0;
        int renameAt = 0;
        int firstWriteAt = 0;
    } count;
    const auto prepare = [&](TestFolder &dir) {
        fixture::WriteFile(dir.filePath(QStringLiteral("a.pac")), old);
        if (inPlace)
            QVERIFY(::link(Native(dir.filePath(QStringLiteral("a.pac"))).constData(),
                           Native(dir.filePath(QStringLiteral("b.pac"))).constData()) == 0);
    };
    {
        TestFolder dir;
        prepare(dir);
        platform::sys::SetHook(
            [](Call call, void *context) {
                auto *c = static_cast<Count *>(context);
                ++c->calls;
                if (call == Call::Rename && c->renameAt == 0)
                    c->renameAt = c->calls;
                if (call == Call::Pwrite && c->firstWriteAt == 0)
                    c->firstWriteAt = c->calls;
                return platform::sys::Verdict{};
            },
            &count);
        QVERIFY(platform::SaveWholeFile(Native(dir.filePath(QStringLiteral("a.pac"))), fresh.constData(),
                                        fresh.size())
                    .ok());
        platform::sys::SetHook(nullptr, nullptr);
    }
    // The last call at which the signal still leaves the old file: the one before the rename, or, in
    // place, before the file's own first write (the record kept first is renamed into place too).
    const int lastOldCall = (inPlace ? count.firstWriteAt : count.renameAt) - 1;
    QVERIFY(lastOldCall > 0);
    for (int at = 1; at <= count.calls; ++at) {
        TestFolder dir;
        prepare(dir);
        struct Raise {
            int at;
            int signal;
            int calls = 0;
        } raise{at, signal};
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            DefaultStopSignals();
            platform::sys::SetHook(
                [](Call, void *context) {
                    auto *r = static_cast<Raise *>(context);
                    if (++r->calls == r->at)
                        ::kill(::getpid(), r->signal);
                    return platform::sys::Verdict{};
                },
                &raise);
            platform::SaveWholeFile(Native(dir.filePath(QStringLiteral("a.pac"))), fresh.constData(),
                                    fresh.size());
            ::_exit(0); // not reached: the signal ends the process once the save is over
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        const QString where = QStringLiteral("signal before call %1 of %2").arg(at).arg(count.calls);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, qPrintable(where));
        const QByteArray now = fixture::ReadFile(dir.filePath(QStringLiteral("a.pac")));
        QVERIFY2(now == (at <= lastOldCall ? old : fresh), qPrintable(where));
        QStringList expected{QStringLiteral("a.pac")};
        if (inPlace)
            expected.append(QStringLiteral("b.pac"));
        QVERIFY2(Entries(dir.path()) == expected,
                 qPrintable(where + Entries(dir.path()).join(QLatin1Char(' '))));
        QVERIFY2(Entries(QFile::decodeName(platform::UnfinishedSavesFolder())).isEmpty(), qPrintable(where));
    }
}

void TestFileSafety::signalDuringCommand_data() {
    signalDuringSave_data();
}

void TestFileSafety::signalDuringCommand() {
    // tastrell-cli set --picture stopped by a signal at moments spread over its run: the file is the old
    // or the new one, whole, and nothing is left beside it.
    QFETCH(int, signal);
    QFETCH(bool, inPlace);
    TestFolder dir;
    const QString image = PictureFile(dir.path());
    const QString path = dir.filePath(QStringLiteral("f.pac"));
    const QByteArray original = Snack(QStringLiteral("おやつ"), 320);
    QRandomGenerator random(1234 + signal);
    for (int run = 0; run < 25; ++run) {
        QVERIFY(FreshCopy(dir, original, inPlace));
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(TASTRELL_CLI),
                      {QStringLiteral("set"), QStringLiteral("f.pac"), QStringLiteral("--picture"), image});
        QVERIFY(process.waitForStarted());
        const pid_t pid = pid_t(process.processId());
        QVERIFY(pid > 0);
        QTest::qWait(int(random.bounded(60)));
        // A command that is done already is left alone: QProcess reaps its child only while events are
        // handled, so the pid still names it here, and a pid of 0 would signal this whole process group.
        if (process.state() != QProcess::NotRunning)
            ::kill(pid, signal);
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
        const QByteArray now = fixture::ReadFile(path);
        const QString where = QStringLiteral("run %1").arg(run);
        QVERIFY2(now == original ||
                     (CheckSnackBytes(now).isEmpty() && DecodeSnackPictures(now).picture1.width() == 32),
                 qPrintable(where));
        QStringList names{QStringLiteral("big32.png"), QStringLiteral("f.pac")};
        if (inPlace)
            names.append(QStringLiteral("link.pac"));
        names.sort();
        QVERIFY2(Entries(dir.path()) == names,
                 qPrintable(where + Entries(dir.path()).join(QLatin1Char(' '))));
        QVERIFY2(Entries(QFile::decodeName(platform::UnfinishedSavesFolder())).isEmpty(), qPrintable(where));
    }
}

void TestFileSafety::inPlaceOnlyForRefusals_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("err");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("inPlace");
    // A refusal where a new file would be made or given the owner: the file itself is written.
    QTest::newRow("new file refused") << int(Call::CreateNew) << 1 << EACCES << true << true;
    QTest::newRow("owner refused") << int(Call::Fchown) << 1 << EPERM << true << true;
    QTest::newRow("rename refused (sticky folder)") << int(Call::Rename) << 1 << EPERM << true << true;
    // A failing disk is no refusal: the save fails and the file stays.
    QTest::newRow("new file: I/O error") << int(Call::CreateNew) << 1 << EIO << false << false;
    QTest::newRow("new file: disk full") << int(Call::CreateNew) << 1 << ENOSPC << false << false;
    QTest::newRow("owner: I/O error") << int(Call::Fchown) << 1 << EIO << false << false;
    // A failed look at the file is no "no file".
    QTest::newRow("look at the file: I/O error") << int(Call::Fstatat) << 1 << EIO << false << false;
    QTest::newRow("look after the lock: I/O error") << int(Call::Fstatat) << 2 << EIO << false << false;
    // The folder that will not flush after the rename: the new file is in place all the same.
    QTest::newRow("folder flush after the rename") << int(Call::Fsync) << 2 << EIO << true << false;
}

void TestFileSafety::inPlaceOnlyForRefusals() {
    QFETCH(int, call);
    QFETCH(int, at);
    QFETCH(int, err);
    QFETCH(bool, saved);
    QFETCH(bool, inPlace);
    if (::geteuid() != 0)
        QSKIP("needs root to give the file another owner");
    TestFolder dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    fixture::WriteFile(path, "old bytes");
    QVERIFY(::chown(Native(path).constData(), 4242, 4343) == 0);
    QVERIFY(::chmod(Native(path).constData(), 0640) == 0);
    struct stat before;
    QVERIFY(::stat(Native(path).constData(), &before) == 0);
    struct Fail {
        Call call;
        int at;
        int err;
        int seen = 0;
    } fail{Call(call), at, err};
    platform::sys::SetHook(
        [](Call c, void *context) {
            auto *f = static_cast<Fail *>(context);
            if (c == f->call && ++f->seen == f->at)
                return platform::sys::Verdict{f->err, false};
            return platform::sys::Verdict{};
        },
        &fail);
    const platform::SaveResult result = platform::SaveWholeFile(Native(path), "new bytes!", 10);
    platform::sys::SetHook(nullptr, nullptr);
    QCOMPARE(fail.seen >= at, true);
    QCOMPARE(result.ok(), saved);
    if (!saved)
        QCOMPARE(result.err, err);
    QCOMPARE(fixture::ReadFile(path), saved ? QByteArray("new bytes!") : QByteArray("old bytes"));
    struct stat after;
    QVERIFY(::stat(Native(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino == before.st_ino, inPlace || !saved);
    QCOMPARE(after.st_uid, uid_t(4242));
    QCOMPARE(after.st_gid, gid_t(4343));
    QCOMPARE(int(after.st_mode & 07777), 0640);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("a.pac")});
}

void TestFileSafety::temporariesOfKilledSaves() {
    // Leftovers of saves and a batch that were killed (a child process ending itself before the rename
    // or the commit) go at the next save in the folder; a save under way keeps its temporary file; and
    // no file or folder the program did not make is touched, whatever its name.
    TestFolder dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    fixture::WriteFile(path, "old");
    const QHash<QString, QByteArray> planted = PlantLookalikes(dir.path());
    const QString records = RecordsOfTemporaries();

    // Each child leaves out its own clean-up (the listing of the records fails), so that the leftovers
    // wait for the test's save.
    const auto killedSave = [](const QString &target, const QByteArray &bytes) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::function<void()> atRename = [] { ::_exit(0); };
            platform::sys::SetHook(WithoutCleanUp, &atRename);
            platform::SaveWholeFile(Native(target), bytes.constData(), bytes.size());
            ::_exit(1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    QVERIFY(killedSave(path, QByteArray(4000, 'x')));
    QVERIFY(killedSave(dir.filePath(QStringLiteral("b.pac")), QByteArray(10, 'y')));
    std::fflush(nullptr);
    const pid_t batch = ::fork();
    if (batch == 0) {
        std::function<void()> atRename = [] { ::_exit(2); };
        platform::sys::SetHook(WithoutCleanUp, &atRename);
        platform::DurableBatch killed(Native(dir.path()));
        bool held = false;
        killed.add("x.bmp", "staged", 6, false, &held);
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    QVERIFY(::waitpid(batch, &status, 0) == batch && WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A save under way: it stops before its rename until the test lets it go on.
    int ready[2];
    int go[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(go) == 0);
    std::fflush(nullptr);
    const pid_t live = ::fork();
    if (live == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        std::function<void()> atRename = [&] {
            char c = 0;
            if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
                ::_exit(2);
        };
        platform::sys::SetHook(WithoutCleanUp, &atRename);
        const QString target = dir.filePath(QStringLiteral("c.pac"));
        ::_exit(platform::SaveWholeFile(Native(target), "live bytes", 10).ok() ? 0 : 1);
    }
    // The test's own ends only: a test that stops early closes them, and the child ends too.
    ::close(ready[1]);
    ::close(go[0]);
    const auto release = qScopeGuard([&] {
        ::close(go[1]);
        ::close(ready[0]);
        int status = 0;
        ::waitpid(live, &status, 0);
    });
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));

    QStringList strays;
    for (const QString &name : Entries(dir.path()))
        if (!TopNames(planted).contains(name) && name != QStringLiteral("a.pac"))
            strays.append(name);
    QCOMPARE(strays.size(), 4); // three temporary files and a batch's hidden folder
    QCOMPARE(Entries(records).size(), 4);

    QVERIFY(platform::SaveWholeFile(Native(path), "new", 3).ok());
    QCOMPARE(fixture::ReadFile(path), QByteArray("new"));
    QCOMPARE(Lookalikes(dir.path(), TopNames(planted)), planted);
    QStringList left;
    for (const QString &name : Entries(dir.path()))
        if (!TopNames(planted).contains(name) && name != QStringLiteral("a.pac"))
            left.append(name);
    QCOMPARE(left.size(), 1);
    QCOMPARE(fixture::ReadFile(dir.filePath(left.first())), QByteArray("live bytes"));
    QCOMPARE(Entries(records).size(), 1);

    QCOMPARE(::write(go[1], &c, 1), ssize_t(1));
    QVERIFY(::waitpid(live, &status, 0) == live && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("c.pac"))), QByteArray("live bytes"));
    QStringList expected = TopNames(planted);
    expected << QStringLiteral("a.pac") << QStringLiteral("c.pac");
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
    QCOMPARE(Entries(records), QStringList());
}

void TestFileSafety::lookalikesKeptByEveryWriter_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("tastrell-cli set") << QStringLiteral("set");
    QTest::newRow("tastrell-cli extract --out") << QStringLiteral("extract");
    QTest::newRow("更新") << QStringLiteral("Button1");
    QTest::newRow("別名保存") << QStringLiteral("Button2");
    QTest::newRow("セーブ１") << QStringLiteral("ButtonSave1");
    QTest::newRow("PNG保存") << QStringLiteral("ActionImageSave");
    QTest::newRow("settings") << QStringLiteral("settings");
}

void TestFileSafety::lookalikesKeptByEveryWriter() {
    // A user's own files and folders named like the program's temporaries, beside what each writer
    // of the program saves, stay byte for byte; only the saved file is new.
    QFETCH(QString, writer);
    Program p;
    QString folder = p.folder();
    QString made;
    QHash<QString, QByteArray> planted;
    if (writer == QStringLiteral("set") || writer == QStringLiteral("extract")) {
        const QString snack = p.path(QStringLiteral("s.pac"));
        fixture::WriteFile(snack, Snack(QStringLiteral("おやつ"), 320));
        planted = PlantLookalikes(folder);
        const QStringList arguments =
            writer == QStringLiteral("set")
                ? QStringList{writer, snack, QStringLiteral("--kind"), QStringLiteral("2")}
                : QStringList{writer, snack, QStringLiteral("--out"), folder};
        QString errors;
        QCOMPARE(Cli(arguments, &errors), 0);
        QCOMPARE(errors, QString());
        if (writer == QStringLiteral("set"))
            QCOMPARE(int(Header(fixture::ReadFile(snack)).kind), 2);
        else
            made = QStringLiteral("s.png");
    } else if (writer == QStringLiteral("Button1") || writer == QStringLiteral("Button2")) {
        const QString path = OpenAndEdit(p);
        planted = PlantLookalikes(folder);
        p.main().ChooseSavePath = [&p] { return p.path(QStringLiteral("b.pac")); };
        QTest::mouseClick(Control<QPushButton>(p.main(), writer), Qt::LeftButton);
        const QString saved = writer == QStringLiteral("Button1") ? path : p.path(QStringLiteral("b.pac"));
        QCOMPARE(uint32_t(Header(fixture::ReadFile(saved)).calories), 77u);
        if (writer == QStringLiteral("Button2"))
            made = QStringLiteral("b.pac");
    } else if (writer == QStringLiteral("settings")) {
        // As the program starts, with its settings (the list's own start leaves them out).
        p.main().SetRunModes(false, false);
        Control<QComboBox>(p.main(), QStringLiteral("ComboBox1"))->setEditText(p.folder());
        p.main().show();
        QTRY_VERIFY_WITH_TIMEOUT(p.main().firstListed(), kPatienceMs);
        const QSettings organisation(platform::PlainSettingsFormat(), QSettings::UserScope,
                                     settings::kOrganization, QString());
        folder =
            QFileInfo(organisation.fileName()).absolutePath() + QLatin1Char('/') + settings::kOrganization;
        QVERIFY(QDir().mkpath(folder));
        planted = PlantLookalikes(folder);
        p.main().close();
        made = settings::kApplication + QStringLiteral(".conf");
        QVERIFY(fixture::ReadFile(folder + QLatin1Char('/') + made).contains("Dir0="));
    } else {
        planted = PlantLookalikes(folder);
        made =
            writer == QStringLiteral("ActionImageSave") ? QStringLiteral("a.png") : QStringLiteral("a1.bmp");
        const QString target = p.path(made);
        SavePictureBy(p, writer, target);
        QVERIFY(!fixture::ReadFile(target).isEmpty());
    }
    QCOMPARE(p.messages().entries().size(), 0);
    QCOMPARE(Lookalikes(folder, TopNames(planted)), planted);
    QStringList hidden = Entries(folder).filter(QRegularExpression(QStringLiteral("^\\.tastrell-")));
    QCOMPARE(hidden, TopNames(planted));
    if (!made.isEmpty())
        QVERIFY(QFile::exists(folder + QLatin1Char('/') + made));
}

void TestFileSafety::checkSeesAnUnfinishedSaveInPlace() {
    // A save in place stopped half-way through its write (by the seam, in a process of its own): check
    // calls the file unfinished, not sound, while the save runs and after it was cut short; the
    // window's list puts the old bytes back before it shows the file.
    Program p;
    const QString path = p.path(QStringLiteral("a.pac"));
    const QByteArray old = Snack(QStringLiteral("まえ"), 320);
    fixture::WriteFile(path, old);
    QVERIFY(::link(Native(path).constData(), Native(p.path(QStringLiteral("b.pac"))).constData()) == 0);
    QByteArray fresh = Snack(QStringLiteral("あと"), 1);
    fresh.append(QByteArray(3000, 'x')); // bytes after the pictures: the check's own problem
    int toParent[2];
    int toChild[2];
    QVERIFY(::pipe(toParent) == 0 && ::pipe(toChild) == 0);
    struct Pause {
        int toParent;
        int toChild;
        int writes = 0;
    } pause{toParent[1], toChild[0]};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        platform::sys::SetHook(
            [](Call call, void *context) {
                auto *pause = static_cast<Pause *>(context);
                if (call != Call::Pwrite)
                    return platform::sys::Verdict{};
                // The first write is cut short; before the second the parent looks, then the process
                // stops, as a crash would stop it.
                if (++pause->writes == 2) {
                    char c = 0;
                    if (::write(pause->toParent, "w", 1) != 1 || ::read(pause->toChild, &c, 1) != 1)
                        ::_exit(2);
                    ::_exit(0);
                }
                return platform::sys::Verdict{0, true};
            },
            &pause);
        platform::SaveWholeFile(Native(path), fresh.constData(), fresh.size());
        ::_exit(1);
    }
    char c = 0;
    QCOMPARE(::read(toParent[0], &c, 1), ssize_t(1));
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const QByteArray during = fixture::ReadFile(path);
    QVERIFY(during != old && during != fresh);
    QVERIFY(CheckSnackFile(path, buffer.data()).problems.contains(SnackProblem::SaveUnfinished));
    // A check of the folder says so of both names of the file.
    const QByteArray unfinished = QStringLiteral(": 保存の途中です").toUtf8();
    QCOMPARE(CheckOutput(p.folder()).count(unfinished), 2);
    QCOMPARE(::write(toChild[1], "go", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(CheckSnackFile(path, buffer.data()).problems.contains(SnackProblem::SaveUnfinished));
    QCOMPARE(Cli({QStringLiteral("check"), path}), 1);
    QCOMPARE(CheckOutput(p.folder()).count(unfinished), 2);

    // The list shows the file put back, in both its rows, before any of them is opened.
    Start(p, p.folder());
    QCOMPARE(fixture::ReadFile(path), old);
    QCOMPARE(Label(p.main(), 1)->text(), QStringLiteral("まえ"));
    QCOMPARE(Label(p.main(), 2)->text(), QStringLiteral("まえ"));
    QTest::mouseClick(Panel(p.main(), 1), Qt::LeftButton);
    QCOMPARE(Shown(p.main()), QStringLiteral("a.pac"));
    QCOMPARE(uint32_t(p.main().header().calories), 320u);
    QCOMPARE(fixture::ReadFile(path), old);
    QCOMPARE(fixture::ReadFile(p.path(QStringLiteral("b.pac"))), old);
    QVERIFY(CheckSnackFile(path, buffer.data()).sound());
    QCOMPARE(Entries(QFile::decodeName(platform::UnfinishedSavesFolder())), QStringList());
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

void TestFileSafety::saveWatchTellsOfEveryRecord_data() {
    // Steps on the record folder of a state folder of its own, and what the watch says at each look:
    // "quiet" (no record at any moment since the last look) or "stirred". "watch" makes the watch; "make"
    // makes the record folder (with its parents), "add" and "remove" a record in it, "replace" puts
    // another empty folder under its path, "drop" removes the empty folder.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a record made and removed between two looks")
        << QStringList{QStringLiteral("make"),  QStringLiteral("watch"),  QStringLiteral("quiet"),
                       QStringLiteral("add"),   QStringLiteral("remove"), QStringLiteral("stirred"),
                       QStringLiteral("quiet"), QStringLiteral("quiet")};
    QTest::newRow("a record there from before, until it goes")
        << QStringList{QStringLiteral("make"),    QStringLiteral("add"),     QStringLiteral("watch"),
                       QStringLiteral("stirred"), QStringLiteral("stirred"), QStringLiteral("remove"),
                       QStringLiteral("stirred"), QStringLiteral("quiet")};
    QTest::newRow("no record folder, then one made with a record")
        << QStringList{QStringLiteral("watch"),   QStringLiteral("quiet"),   QStringLiteral("make"),
                       QStringLiteral("stirred"), QStringLiteral("quiet"),   QStringLiteral("add"),
                       QStringLiteral("stirred"), QStringLiteral("stirred"), QStringLiteral("remove"),
                       QStringLiteral("stirred"), QStringLiteral("quiet")};
    QTest::newRow("a record made and removed in a folder made meanwhile") << QStringList{
        QStringLiteral("watch"),  QStringLiteral("quiet"),   QStringLiteral("make"), QStringLiteral("add"),
        QStringLiteral("remove"), QStringLiteral("stirred"), QStringLiteral("quiet")};
    QTest::newRow("another folder under the path")
        << QStringList{QStringLiteral("make"),    QStringLiteral("watch"),   QStringLiteral("quiet"),
                       QStringLiteral("replace"), QStringLiteral("stirred"), QStringLiteral("quiet"),
                       QStringLiteral("add"),     QStringLiteral("stirred")};
    QTest::newRow("the folder removed, made again with a record") << QStringList{
        QStringLiteral("make"),    QStringLiteral("watch"),  QStringLiteral("quiet"), QStringLiteral("drop"),
        QStringLiteral("stirred"), QStringLiteral("quiet"),  QStringLiteral("make"),  QStringLiteral("add"),
        QStringLiteral("stirred"), QStringLiteral("stirred")};
}

void TestFileSafety::saveWatchTellsOfEveryRecord() {
    QFETCH(QStringList, steps);
    QTemporaryDir state;
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_STATE_HOME", saved); });
    qputenv("XDG_STATE_HOME", Native(state.path()));
    const QString folder = QFile::decodeName(platform::UnfinishedSavesFolder());
    QVERIFY(folder.startsWith(state.path()));
    const QString record = folder + QStringLiteral("/801-2a");
    std::unique_ptr<platform::UnfinishedSaveWatch> watch;
    int look = 0;
    for (const QString &step : steps) {
        if (step == QLatin1String("watch")) {
            watch = std::make_unique<platform::UnfinishedSaveWatch>();
        } else if (step == QLatin1String("make")) {
            QVERIFY(QDir().mkpath(folder));
        } else if (step == QLatin1String("add")) {
            QVERIFY(fixture::WriteNativeFile(Native(record), QByteArrayLiteral("record")));
        } else if (step == QLatin1String("remove")) {
            QVERIFY(QFile::remove(record));
        } else if (step == QLatin1String("replace")) {
            QVERIFY(QDir().rename(folder, folder + QStringLiteral("-old")));
            QVERIFY(QDir().mkpath(folder));
        } else if (step == QLatin1String("drop")) {
            QVERIFY(QDir().rmdir(folder));
        } else {
            ++look;
            QVERIFY2(watch->quiet() == (step == QLatin1String("quiet")),
                     qPrintable(QStringLiteral("look %1").arg(look)));
        }
    }
}

void TestFileSafety::folderCheckSeesARecordMadeWhileItRuns() {
    // A folder of many sound snacks, checked; as the first line is written, a save in place of every one
    // of them is recorded and each is written half-way (its first bytes, in place). Whatever the check read
    // before that is sound; whatever it read after it must be reported unfinished, never as the half
    // file alone.
    Program p;
    const int count = 300;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths.append(p.path(QStringLiteral("s%1.pac").arg(i, 3, 10, QLatin1Char('0'))));
        fixture::WriteFile(paths.last(), Snack(QStringLiteral("おやつ"), uint32_t(i)));
    }
    const QString folder = QFile::decodeName(platform::UnfinishedSavesFolder());
    QVERIFY(QDir().mkpath(folder));
    QStringList records;
    for (const QString &path : paths)
        records.append(folder + QLatin1Char('/') + QFile::decodeName(RecordNameOf(path)));
    const auto removeRecords = qScopeGuard([&records] {
        for (const QString &record : records)
            QFile::remove(record);
    });
    const QByteArray unfinished = QStringLiteral("保存の途中です").toUtf8();
    QCOMPARE(CheckOutput(p.folder()).count(": OK\n"), count);

    bool made = false;
    const QByteArray text = CheckOutput(p.folder(), [&] {
        if (made)
            return;
        made = true;
        for (int i = 0; i < count; ++i) {
            QFile file(paths[i]);
            made = made && fixture::WriteNativeFile(Native(records[i]), QByteArrayLiteral("record")) &&
                   file.open(QIODevice::ReadWrite) && file.write("halfway!") == 8;
        }
    });
    QVERIFY(made);
    const QList<QByteArray> lines = text.trimmed().split('\n');
    QCOMPARE(lines.size(), count + 1); // and the summary
    int sound = 0;
    for (int i = 0; i < count; ++i) {
        QVERIFY(lines[i].startsWith(Native(paths[i]) + ": "));
        if (lines[i].endsWith(": OK"))
            ++sound;
        else
            QVERIFY2(lines[i].contains(unfinished), lines[i].constData());
    }
    QVERIFY(sound < count);
}

void TestFileSafety::stickyFolder() {
    // A folder like /tmp (mode 1777): another user's file of mode 666, which this user may write but
    // not replace. The save writes it in place, keeping its owner.
    if (::geteuid() != 0)
        QSKIP("needs root to act as two users");
    TestFolder base;
    QVERIFY(::chmod(Native(base.path()).constData(), 0755) == 0);
    const QString sticky = base.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(sticky));
    QVERIFY(::chmod(Native(sticky).constData(), 01777) == 0);
    const QString path = sticky + QStringLiteral("/theirs.pac");
    const QByteArray old = Snack(QStringLiteral("おやつ"), 320);
    fixture::WriteFile(path, old);
    QVERIFY(::chown(Native(path).constData(), 4242, 4242) == 0);
    QVERIFY(::chmod(Native(path).constData(), 0666) == 0);
    const QString state = base.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkdir(state));
    QVERIFY(::chown(Native(state).constData(), 4343, 4343) == 0);
    const QByteArray fresh = Snack(QStringLiteral("あたらしい"), 77);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(4343) != 0 || ::setuid(4343) != 0)
            ::_exit(3);
        qputenv("XDG_STATE_HOME", Native(state));
        const platform::SaveResult r = platform::SaveWholeFile(Native(path), fresh.constData(), fresh.size());
        ::_exit(r.ok() ? 0 : 10 + r.err);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(fixture::ReadFile(path), fresh);
    struct stat st;
    QVERIFY(::stat(Native(path).constData(), &st) == 0);
    QCOMPARE(st.st_uid, uid_t(4242));
    QCOMPARE(st.st_gid, gid_t(4242));
    QCOMPARE(int(st.st_mode & 07777), 0666);
    QCOMPARE(Entries(sticky), QStringList{QStringLiteral("theirs.pac")});
    QCOMPARE(Entries(state + QStringLiteral("/tastrell/in-place-saves")), QStringList());
}

void TestFileSafety::attributesCarriedOver() {
    TestFolder dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    fixture::WriteFile(path, "old");
    QVERIFY(::chmod(Native(path).constData(), 0640) == 0);
    const QByteArray tags = "red,favourite";
    if (::setxattr(Native(path).constData(), "user.xdg.tags", tags.constData(), size_t(tags.size()), 0) != 0)
        QSKIP("the test folder's file system keeps no extended attributes");
    // An ACL giving user 4242 read access: version 2, then tag, permissions and id of each entry.
    QByteArray acl;
    const auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
        char bytes[8];
        qToLittleEndian(tag, bytes);
        qToLittleEndian(perm, bytes + 2);
        qToLittleEndian(id, bytes + 4);
        acl.append(bytes, 8);
    };
    char version[4];
    qToLittleEndian(quint32(2), version);
    acl.append(version, 4);
    entry(0x01, 6, 0xffffffff); // owner rw
    entry(0x02, 4, 4242);       // user 4242 r
    entry(0x04, 4, 0xffffffff); // group r
    entry(0x10, 4, 0xffffffff); // mask r
    entry(0x20, 0, 0xffffffff); // others nothing
    const bool withAcl = ::setxattr(Native(path).constData(), "system.posix_acl_access", acl.constData(),
                                    size_t(acl.size()), 0) == 0;

    QVERIFY(platform::SaveWholeFile(Native(path), "new", 3).ok());
    QCOMPARE(fixture::ReadFile(path), QByteArray("new"));
    char value[256];
    const ssize_t length = ::getxattr(Native(path).constData(), "user.xdg.tags", value, sizeof value);
    QCOMPARE(QByteArray(value, int(std::max<ssize_t>(length, 0))), tags);
    if (withAcl) {
        const ssize_t aclLength =
            ::getxattr(Native(path).constData(), "system.posix_acl_access", value, sizeof value);
        QCOMPARE(QByteArray(value, int(std::max<ssize_t>(aclLength, 0))), acl);
    }
    struct stat st;
    QVERIFY(::stat(Native(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("a.pac")});
}

void TestFileSafety::readOnlyRefusedByEveryWriter_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("セーブ１") << QStringLiteral("ButtonSave1");
    QTest::newRow("セーブ２") << QStringLiteral("ButtonSave2");
    QTest::newRow("PNG保存") << QStringLiteral("ActionImageSave");
    QTest::newRow("tastrell-cli extract --force") << QStringLiteral("extract");
    QTest::newRow("tastrell-cli new --force") << QStringLiteral("new");
}

void TestFileSafety::readOnlyRefusedByEveryWriter() {
    // A file with no write permission at all is refused, for root too, by every writer of the program.
    QFETCH(QString, writer);
    Program p;
    const QString target = p.path(writer == QStringLiteral("new")               ? QStringLiteral("a.pac")
                                  : writer == QStringLiteral("extract")         ? QStringLiteral("s1.bmp")
                                  : writer == QStringLiteral("ActionImageSave") ? QStringLiteral("a.png")
                                                                                : QStringLiteral("a1.bmp"));
    const QByteArray old = "read-only, keep me";
    fixture::WriteFile(target, old);
    QVERIFY(::chmod(Native(target).constData(), 0444) == 0);
    if (writer == QStringLiteral("new") || writer == QStringLiteral("extract")) {
        const QString snack = p.path(QStringLiteral("s.pac"));
        fixture::WriteFile(snack, fixture::NewDocument());
        const QStringList arguments = writer == QStringLiteral("new")
                                          ? QStringList{writer, target, QStringLiteral("--force")}
                                          : QStringList{writer,
                                                        snack,
                                                        QStringLiteral("--bmp"),
                                                        QStringLiteral("--force"),
                                                        QStringLiteral("--out"),
                                                        p.folder()};
        QString errors;
        QCOMPARE(Cli(arguments, &errors), 1);
        QVERIFY2(errors.startsWith(target + QStringLiteral(": ファイルが開けません: ")) &&
                     errors.contains(QStringLiteral("(err=%1)").arg(EACCES)),
                 qPrintable(errors));
        QCOMPARE(fixture::ReadFile(target), old);
        return;
    }
    SavePictureBy(p, writer, target);
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().text, QStringLiteral("%1 を作成できません").arg(target));
    QCOMPARE(fixture::ReadFile(target), old);
    QCOMPARE(Entries(p.folder()), QStringList{QFileInfo(target).fileName()});
}

void TestFileSafety::pictureSaveUnderFileSizeLimit_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("over an existing bitmap") << true;
    QTest::newRow("a new name") << false;
}

void TestFileSafety::pictureSaveUnderFileSizeLimit() {
    // ulimit -f 4: the 128 x 128 picture does not fit. The old bitmap stays whole; a new name gets
    // nothing, not a broken 4096-byte file.
    QFETCH(bool, existing);
    Program p;
    const QString target = p.path(QStringLiteral("a1.bmp"));
    const SnackPictures pictures = DecodeSnackPictures(fixture::NewDocument());
    const QByteArray old = pictures.picture1.toBmp();
    if (existing)
        fixture::WriteFile(target, old);
    TFPicture &e = p.picture();
    QImage big(128, 128, QImage::Format_Indexed8);
    big.setColorTable(Bitmap::halftoneTable());
    big.fill(3);
    e.SetSnack(Bitmap(big), pictures.picture2, QString());
    e.RunPictureDialog = [target](PictureFileDialog &) { return target; };
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    e.findChild<QPushButton *>(QStringLiteral("ButtonSave1"))->click();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().text, QStringLiteral("%1 を作成できません").arg(target));
    if (existing)
        QCOMPARE(fixture::ReadFile(target), old);
    QCOMPARE(Entries(p.folder()), existing ? QStringList{QStringLiteral("a1.bmp")} : QStringList());
}

QTEST_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
