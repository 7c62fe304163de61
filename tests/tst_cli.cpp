// tastrell-cli as a user runs it: the built program on files in a temporary folder, its output, exit
// status and the bytes it writes.
#include "app/tfmain.h"
#include "bmpfixture.h"
#include "cli/clioutput.h"
#include "platform/bitmap.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"
#include "testsupport.h"
#include "ui_FMain.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {
using Change = std::function<void(SnackHeader &)>;

// The baseline the tests start from: a 904-byte header followed by two 16x16 pictures of 1334
// bytes each, 904 + 1334 + 1334 = 3572 bytes. The offsets 904 and 904 + 1334 used throughout these
// tests rest on that layout, so a template of another size would break the cuts as well as the
// comparisons.
QByteArray NewDocument() {
    return fixture::NewDocument();
}

// Gives the bytes a test expects: the change is made through the header structure laid directly
// over the private copy's first bytes. The length stays the same and the pictures behind the
// header are untouched, so a comparison with the program's result also shows a write to the wrong
// field.
QByteArray Changed(const Change &change) {
    QByteArray bytes = NewDocument();
    change(HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())));
    return bytes;
}

// What one run left behind. exitCode keeps -1 when the program could not be started from here, was
// ended by a signal or ran over its time. An exit status lies between 0 and 255, so -1 can't be
// mistaken for an expected one.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    // The captured output before decoding. Output that is itself a snack file has to be compared
    // here, since decoding it as UTF-8 for out replaces invalid bytes with U+FFFD.
    QByteArray outBytes;
};

// How the program is started besides its arguments.
struct Launch {
    QByteArray input;                // its standard input
    QByteArray outputPath;           // where its standard output goes; empty: captured
    QList<QByteArray> environment;   // added to the test's own, "NAME=value"
    bool respectPermissions = false; // root's power over permission bits dropped, for root too
    // The caller keeps ownership: RunCliBytes duplicates it onto descriptor 1 in the child and
    // does not close it in the test. Whoever made the pipe must close this end too, or its reader
    // never sees the end of the output.
    int outputDescriptor = -1;       // its standard output on this descriptor (a pipe) instead
    bool readerGone = false;         // its standard output a pipe that nobody reads any more
    // Closed after the redirections, so naming 0, 1 or 2 undoes the file that was put there.
    QList<int> closedAtStart;        // standard descriptors it starts without
    // Called after the fork and before the wait. The one-minute limit starts when it returns, so a
    // callback that blocks is not cut off by that limit.
    std::function<void()> meanwhile; // done by the test while the program runs
};

// Runs the built program with arguments given as the system's bytes, which may be no UTF-8 at all (a
// QProcess takes only texts). Standard input, output and error go through files, so that nothing waits
// on a pipe; a run that does not end within a minute is killed and fails.
Run RunCliBytes(const QString &folder, const QList<QByteArray> &arguments, const Launch &launch = {}) {
    // Holds the three stream files apart from the folder under test, so that a test listing its
    // folder does not find them there. It is deleted when this function returns, which is why the
    // output is read into Run before that.
    QTemporaryDir io;
    const QByteArray inPath = QFile::encodeName(io.filePath(QStringLiteral("in")));
    const QByteArray outPath = launch.outputPath.isEmpty()
                                   ? QFile::encodeName(io.filePath(QStringLiteral("out")))
                                   : launch.outputPath;
    const QByteArray errPath = QFile::encodeName(io.filePath(QStringLiteral("err")));
    // Written even when the input is empty, because the child opens this path without O_CREAT and
    // would otherwise end with 127.
    fixture::WriteNativeFile(inPath, launch.input);
    // argv owns the words and argp only points into them, so argv must stay unchanged and alive
    // until the fork. The loop below takes references for the same reason: data() of a copy would
    // point into an array that is gone after each pass.
    QList<QByteArray> argv{QByteArrayLiteral(TASTRELL_CLI)};
    argv += arguments;
    std::vector<char *> argp;
    for (QByteArray &word : argv)
        argp.push_back(word.data());
    // execve finds the end of an argument list by its null pointer; envp gets one below for the
    // same reason.
    argp.push_back(nullptr);
    // The launch's own entries replace the test's of the same name (another test may have set it).
    QList<QByteArray> environment;
    // The '=' stays part of the compared name. "LANGUAGE=en" gives "LANGUAGE=", which the launch's
    // "LANGUAGE=ja" starts with, so the test's entry is left out. "LANG=C" gives "LANG=" and is
    // kept, since "LANGUAGE=ja" does not start with that.
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(launch.environment.begin(), launch.environment.end(),
                         [&name](const QByteArray &own) { return own.startsWith(name); }))
            environment.append(entry);
    }
    environment += launch.environment;
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Encoded here, before the fork, like the argument and environment arrays. Between fork and
    // execve the child should not allocate memory: a lock held by another thread of the test at
    // the moment of the fork would never be released in the child.
    const QByteArray where = QFile::encodeName(folder);
    int pipeOut = launch.outputDescriptor;
    // Makes a pipe and closes its read end before the fork, so that neither process holds a reader
    // and the program's first write already fails. With O_CLOEXEC the child's original of the
    // write end disappears at execve, while the copy dup2 puts on descriptor 1 stays open.
    if (launch.readerGone) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return Run();
        ::close(ends[0]);
        pipeOut = ends[1];
    }

    const pid_t pid = ::fork();
    // In the child. The paths are opened before chdir, so a relative outputPath would be taken
    // from the test's own working directory, whereas the program's arguments are taken from the
    // given folder.
    if (pid == 0) {
        const int in = ::open(inPath.constData(), O_RDONLY);
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup ends with 127, a status no test expects. _exit is used instead of exit so
        // that the child does not run the test's exit handlers or write out its copied stdio
        // buffers.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(where.constData()) != 0)
            ::_exit(127);
        // Takes the place of the capture file on descriptor 1. That file was still created and
        // stays empty, so outBytes is empty for a run into a pipe.
        if (pipeOut >= 0 && ::dup2(pipeOut, 1) < 0)
            ::_exit(127);
        // Has to follow the dup2 calls, which would open these numbers again.
        for (const int fd : launch.closedAtStart)
            ::close(fd);
        // As a shell starts it: a write into a pipe whose reader is gone ends it unless it says otherwise.
        ::signal(SIGPIPE, SIG_DFL);
        // Dropping needs CAP_SETPCAP. For an ordinary user both calls fail without effect, and the
        // permission bits bind such a user anyway. For root without that capability the drop fails
        // as well, which is why a test that depends on it asks PermissionsBindTheProgram first.
        if (launch.respectPermissions) {
            // Dropped from the bounding set, the two capabilities stay lost across exec, also for root.
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    // Closes the test's copy of the write end made above. A descriptor passed in as
    // outputDescriptor is left alone, since it belongs to the caller.
    if (launch.readerGone)
        ::close(pipeOut);
    Run run;
    // The fork failed: exitCode is still -1, so the caller's comparison of the status fails.
    if (pid < 0)
        return run;
    // Must come before the wait: a program writing into a full pipe does not end until this
    // callback reads from the pipe or closes it.
    if (launch.meanwhile)
        launch.meanwhile();
    int status = 0;
    QDeadlineTimer deadline(60000);
    // waitpid has no time limit of its own, so the child is polled every 5 ms; with WNOHANG the
    // call gives 0 while it is still running. After SIGKILL a second, blocking waitpid collects
    // the child so that no zombie is left, and the run is returned with exitCode -1 and without
    // output.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        QThread::msleep(5);
    }
    // Death by a signal also leaves -1. This is how the tests of closed pipes tell a program
    // killed by SIGPIPE from one that reports the error and ends with 1.
    if (!WIFEXITED(status))
        return run;
    run.exitCode = WEXITSTATUS(status);
    // Read back only from the capture file. A given outputPath may be a device such as /dev/full,
    // which yields zero bytes without end when read.
    if (launch.outputPath.isEmpty())
        run.outBytes = fixture::ReadFile(io.filePath(QStringLiteral("out")));
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(fixture::ReadFile(io.filePath(QStringLiteral("err"))));
    return run;
}

// For words that are proper text. Names and values in other encodings go to RunCliBytes as they
// are, because a QString could not carry them.
QList<QByteArray> Utf8(const QStringList &words) {
    QList<QByteArray> bytes;
    for (const QString &word : words)
        bytes.append(word.toUtf8());
    return bytes;
}

// The usual way to run the program: words as text, paths relative to the folder. The launch is
// passed on unchanged.
Run RunCli(const QString &folder, const QStringList &arguments, const Launch &launch = {}) {
    return RunCliBytes(folder, Utf8(arguments), launch);
}

// The broken kinds of snack file, each as the checker names it.
QByteArray BrokenPicture1() {
    // Overwrites the width in picture 1's BMP header, which stands at byte 18: 14 bytes of file
    // header and 4 into the information header. A width of -5 makes the picture undecodable while
    // the file keeps its length, so picture 2 is still found where it was and is not reported.
    QByteArray bytes = NewDocument();
    qToLittleEndian<qint32>(-5, bytes.data() + 904 + 18);
    return bytes;
}
// Picture 2 is replaced with a valid 8x8 picture beside the 16x16 picture 1. Both decode on their
// own, so the disagreement in size is the one problem left to report.
QByteArray SmallMask() {
    return NewDocument().left(904 + 1334) +
           bmpfixture::Indexed(8, 8, 8, Bitmap::halftoneTable(), [](int, int) { return 255; });
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot whose name ends
// in _data first to fill the table for the slot of the same name; a new test with rows needs both.
// The class has no members, so nothing passes from one test to the next except through the process
// itself, such as its environment.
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
    void controlBytesThroughWindow();
    void setPicture();
    void extractBmp();
    void extractPng();
    void namesAsBytes_data();
    void namesAsBytes();
    void jsonFileUndecodable_data();
    void jsonFileUndecodable();
    void optionsEndAtDoubleDash();
    void checkEveryEntry_data();
    void checkEveryEntry();
    void escapedNames_data();
    void escapedNames();
    void pathLineBytes_data();
    void pathLineBytes();
    void escapedTexts();
    void controlBytes();
    void jsonSchema();
    void checkJson();
    void exitStatus_data();
    void exitStatus();
    void systemMessagesInJapanese();
    void setManyFiles();
    void setIntoHead();
    void setPictureRefused_data();
    void setPictureRefused();
    void setRecordFolderFails();
    void setTextNotUtf8();
    void standardStreams_data();
    void standardStreams();
    void pictureKeepsTransparency();
    void extractNames_data();
    void extractNames();
    void extractSameNameTwice();
    void durableBatch();
    void bashCompletion();
    void zshCompletion();
};

// Each row gives the file's bytes, the exit status and the line printed for the file; check() adds
// the summary line itself. The cuts sit at the edges of the layout: 903 is one byte short of the
// header, 904 is the header alone, and 904 + 1334 ends exactly after picture 1.
void TestCli::check_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");

    QTest::newRow("good") << NewDocument() << 0 << QStringLiteral("in.pac: OK");
    QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("in.pac: 空のファイルです");
    QTest::newRow("too short") << NewDocument().left(903) << 1
                               << QStringLiteral("in.pac: ヘッダ（904バイト）より短いファイルです");
    // 3572 + 70000 = 73572 bytes. The length is the one complaint expected, although these are
    // also bytes after the pictures.
    QTest::newRow("too long") << NewDocument() + QByteArray(70000, 'z') << 1
                              << QStringLiteral("in.pac: 65536バイト以上のファイルです");
    QTest::newRow("header only") << NewDocument().left(904) << 1
                                 << QStringLiteral("in.pac: ヘッダの後に絵１がありません");
    QTest::newRow("no picture 2") << NewDocument().left(904 + 1334) << 1
                                  << QStringLiteral("in.pac: 絵１の後に絵２がありません");
    QTest::newRow("picture 1 broken")
        << BrokenPicture1() << 1 << QStringLiteral("in.pac: 絵１のデータが壊れています");
    // The file ends 100 bytes into picture 2 while picture 1 has its bad width. Two problems of
    // one file are joined on its single line, and the summary still counts one file.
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
    // Derived from the status: exactly one file is checked per row, so it is either the sound one
    // or the faulty one.
    const QString summary = exitCode == 0 ? QStringLiteral("1 ファイル: 正常 1、問題あり 0")
                                          : QStringLiteral("1 ファイル: 正常 0、問題あり 1");
    QCOMPARE(run.out, line + QLatin1Char('\n') + summary + QLatin1Char('\n'));
    // What check finds is its result and belongs on standard output; standard error stays empty
    // even for a broken file.
    QCOMPARE(run.err, QString());
    // Checking never writes.
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), bytes);
}

// A FIFO named like a snack file is refused at once instead of waiting for a writer.
void TestCli::fifoRefused() {
    // Opening a FIFO for reading in the ordinary way blocks until somebody opens it for writing.
    // Nobody does here, so a program that waited would be killed after a minute and the status
    // would be -1 instead of 1.
    QTemporaryDir dir;
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("in.pac"))).constData(), 0600), 0);
    const Run check = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("in.pac")});
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.out,
             QStringLiteral("in.pac: 通常のファイルではありません\n1 ファイル: 正常 0、問題あり 1\n"));
    const Run info = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("in.pac")});
    // The same refusal that check prints on standard output comes on standard error here, since
    // info has nothing to show for such a file.
    QCOMPARE(info.exitCode, 1);
    QCOMPARE(info.out, QString());
    QCOMPARE(info.err, QStringLiteral("in.pac: 通常のファイルではありません\n"));
    // set says what the path is, not the open's complaint about it ("Permission denied").
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("box.pac")));
    // Both paths are refused for what they are, and the second is reported although the first
    // already failed.
    const Run set =
        RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("in.pac"), QStringLiteral("box.pac"),
                            QStringLiteral("--kind"), QStringLiteral("3")});
    QCOMPARE(set.exitCode, 1);
    QCOMPARE(set.err, QStringLiteral("in.pac: 通常のファイルではありません\nbox.pac: フォルダです\n"));
}

// Folders are searched for *.pac in any letter case, sorted; subfolders only with --recursive.
void TestCli::checkFolder() {
    TestFolder dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("box/sub")));
    fixture::WriteFile(dir.filePath(QStringLiteral("box/b.pac")), NewDocument());
    // Cut to 10 bytes so that the file is reported as too short. Its upper-case extension shows
    // that it was found, and its place before b.pac shows the order.
    fixture::WriteFile(dir.filePath(QStringLiteral("box/A.PAC")), NewDocument().left(10));
    fixture::WriteFile(dir.filePath(QStringLiteral("box/notes.txt")), "not a snack");
    fixture::WriteFile(dir.filePath(QStringLiteral("box/sub/c.pac")), NewDocument());

    Run run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("box")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("box/A.PAC: ヘッダ（904バイト）より短いファイルです\n"
                                     "box/b.pac: OK\n"
                                     "2 ファイル: 正常 1、問題あり 1\n"));
    // Arguments are worked through in the order given: the folder's c.pac comes before b.pac
    // although b.pac would sort first by path. Sorting applies inside a folder, not across
    // arguments.
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("--recursive"),
                              QStringLiteral("box/sub"), QStringLiteral("box/b.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("box/sub/c.pac: OK\nbox/b.pac: OK\n2 ファイル: 正常 2、問題あり 0\n"));
    // The subfolder's file comes after the files of the folder itself, directly before the
    // summary.
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("-r"), QStringLiteral("box")});
    QVERIFY(run.out.contains(QStringLiteral("box/sub/c.pac: OK\n3 ファイル: 正常 2、問題あり 1\n")));
    // A path that does not exist counts as one file with a problem, so a mistyped name can't end
    // in a status of 0.
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("missing")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("missing: ファイルが開けません: No such file or directory (err=2)\n"
                                     "1 ファイル: 正常 0、問題あり 1\n"));
    QCOMPARE(run.err, QString());

    // A name copied raw from Windows media: Shift-JIS bytes, not UTF-8. It is read by its bytes and
    // shown with the bytes that are no UTF-8 escaped.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sjis")));
    // Of the six name bytes three are ASCII in their own right: 0x50 is P, 0x5b is [ and 0x4c is
    // L. These are shown as they are and the others as \x83, \x81 and \x83, which gives the
    // expected \x83P\x81[\x83L.
    const QByteArray cake =
        QFile::encodeName(dir.filePath(QStringLiteral("sjis/"))) + "\x83\x50\x81\x5b\x83\x4c.pac";
    QVERIFY(fixture::WriteNativeFile(cake, NewDocument()));
    run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("sjis")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("sjis/\\x83P\\x81[\\x83L.pac: OK\n1 ファイル: 正常 1、問題あり 0\n"));
}

// The message is a part to look for, not the whole of standard error, because usage() also expects
// a pointer to --help there.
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
    // x.pac does not exist either, yet the status is 2 and the folder is named: the target is
    // checked as part of the command line, before a snack file is opened.
    QTest::newRow("extract to a missing folder")
        << QStringList{QStringLiteral("extract"), QStringLiteral("--out"), QStringLiteral("nowhere"),
                       QStringLiteral("x.pac")}
        << QStringLiteral("フォルダが見つかりません");
    QTest::newRow("new with two files")
        << QStringList{QStringLiteral("new"), QStringLiteral("a.pac"), QStringLiteral("b.pac")}
        << QStringLiteral("ファイルは一つだけ指定してください");
    // Also refused before the file is looked at: x.pac is missing, but the complaint is about the
    // missing values.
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
    // A refused command line must leave nothing behind; "new a.pac b.pac", for one, creates
    // neither file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // These checks don't depend on the row and are repeated with each. The Japanese and the
    // English part must both be in the help, because HelpOptions cuts the text at "Usage:".
    const Run help = RunCli(dir.path(), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("使い方: tastrell-cli")));
    QVERIFY(help.out.contains(QStringLiteral("Usage: tastrell-cli")));
    QCOMPARE(RunCli(dir.path(), {QStringLiteral("--version")}).out, QStringLiteral("tastrell-cli 2.0.0\n"));
}

void TestCli::info() {
    QTemporaryDir dir;
    // Values picked for how they print. Kind 112 and sound 7 have no name and appear as bare
    // numbers. A remaining count of 0x8000 is above 32767, so it shows as unlimited with its own
    // number, 32768, behind. The line break in the name continues on an indented line.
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
    // Only four bytes: the message goes to standard error and the status becomes 1, while the
    // sound file is still printed in full.
    fixture::WriteFile(dir.filePath(QStringLiteral("short.pac")), "PGAC");
    const Run run =
        RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("in.pac"), QStringLiteral("short.pac")});
    QCOMPARE(run.exitCode, 1);
    // Times are printed without leading zeros, so 9 hours 5 minutes 0 seconds is 9:5:0. The
    // seconds are not set above and come from the template.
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
                                     "  絵２ (picture 2): 16x16、8ビット、1334バイト\n"
                                     "  問題 (problems): なし\n"));
    QCOMPARE(run.err, QStringLiteral("short.pac: ヘッダ（904バイト）より短いファイルです\n"));
}

void TestCli::infoJson() {
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("a.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("b.pac")), SmallMask());
    Run run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("a.pac")});
    QCOMPARE(run.exitCode, 0);
    // One file is an array of one, as any number of files is.
    const QJsonObject a = QJsonDocument::fromJson(run.out.toUtf8()).array().at(0).toObject();
    QCOMPARE(a[QStringLiteral("name")].toString(), QStringLiteral("<新規おやつ>"));
    QCOMPARE(a[QStringLiteral("kind")].toInt(), 0);
    QCOMPARE(a[QStringLiteral("kindName")].toString(), QStringLiteral("子供もの"));
    QCOMPARE(a[QStringLiteral("bestBefore")].toInt(), 90);
    QCOMPARE(a[QStringLiteral("unopened")].toBool(), true);
    QCOMPARE(a[QStringLiteral("reservedC")].toInt(), 880);
    // Picture 2 starts behind the header and picture 1: 904 + 1334 = 2238.
    QCOMPARE(a[QStringLiteral("picture2")].toObject()[QStringLiteral("offset")].toInt(), 2238);
    QCOMPARE(a[QStringLiteral("picture1")].toObject()[QStringLiteral("depth")].toInt(), 8);

    run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("a.pac"),
                              QStringLiteral("b.pac")});
    const QJsonArray both = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(both.size(), 2);
    const QJsonObject b = both.at(1).toObject();
    // The mask is described as it is stored, 8 pixels wide, although it does not fit picture 1;
    // the mismatch is given separately under problems.
    QCOMPARE(b[QStringLiteral("picture2")].toObject()[QStringLiteral("width")].toInt(), 8);
    const QJsonObject problem = b[QStringLiteral("problems")].toArray().at(0).toObject();
    QCOMPARE(problem[QStringLiteral("message")].toString(),
             QStringLiteral("絵２（マスク）の大きさが絵１と違います"));
    QCOMPARE(problem[QStringLiteral("code")].toString(), QStringLiteral("mask-size-mismatch"));
    // A file with a problem makes the status 1 even though its object is complete and the other
    // file is sound.
    QCOMPARE(run.exitCode, 1);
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

// Pairs of options with the complete file expected afterwards. Building the expectation from the
// template means that a header field changed by accident fails the row just as a wrong value does.
void TestCli::setValues_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name, const QStringList &options, const Change &change) {
        QTest::newRow(name) << options << Changed(change);
    };
    row("name", {QStringLiteral("--name"), QStringLiteral("ケーキ")},
        [](SnackHeader &h) { StoreBytes(h.name, ToCp932(QStringLiteral("ケーキ"))); });
    // A typed line feed is stored as CR LF, the break the header uses, so each line break takes
    // two bytes of the field.
    row("comment on two lines", {QStringLiteral("--comment"), QStringLiteral("一行目\n二行目")},
        [](SnackHeader &h) { StoreBytes(h.comment, ToCp932(QStringLiteral("一行目\r\n二行目"))); });
    // The longest text a field takes; setRefuses_data has the cases with 256 bytes.
    row("rights of 255 bytes", {QStringLiteral("--rights"), QString(255, QLatin1Char('r'))},
        [](SnackHeader &h) { StoreBytes(h.rights, QByteArray(255, 'r')); });
    // An empty text is a valid value and clears the field, unlike an empty number, which
    // setRefuses_data shows being refused.
    row("empty name", {QStringLiteral("--name"), QString()}, [](SnackHeader &h) { StoreBytes(h.name, {}); });
    row("kind by name", {QStringLiteral("--kind"), QStringLiteral("持つ")},
        [](SnackHeader &h) { h.kind = 130; });
    row("kind by code", {QStringLiteral("--kind"), QStringLiteral("112")},
        [](SnackHeader &h) { h.kind = 112; });
    // The fraction is cut off, not rounded: 12.9 is stored as 12.
    row("calories with a fraction", {QStringLiteral("--calories"), QStringLiteral("12.9")},
        [](SnackHeader &h) { h.calories = 12; });
    // The field is unsigned, so a negative number is stored modulo 2^32: 4294967296 - 5 =
    // 4294967291.
    row("negative calories", {QStringLiteral("--calories"), QStringLiteral("-5")},
        [](SnackHeader &h) { h.calories = 4294967291u; });
    row("sound by name", {QStringLiteral("--sound"), QStringLiteral("バリバリ")},
        [](SnackHeader &h) { h.sound = 1; });
    row("sound by code", {QStringLiteral("--sound"), QStringLiteral("9")},
        [](SnackHeader &h) { h.sound = 9; });
    row("remaining count", {QStringLiteral("--remaining"), QStringLiteral("32767")},
        [](SnackHeader &h) { h.remaining = 32767; });
    // The word is stored as 0xFFFF, while counts end at 32767. Values from 32768 on can be in a
    // file too, but are not accepted as plain numbers.
    row("remaining unlimited", {QStringLiteral("--remaining"), QStringLiteral("unlimited")},
        [](SnackHeader &h) { h.remaining = 0xFFFF; });
    row("best-before count", {QStringLiteral("--best-before"), QStringLiteral("0")},
        [](SnackHeader &h) { h.bestBefore = 0; });
    row("no best-before", {QStringLiteral("--best-before"), QStringLiteral("none")},
        [](SnackHeader &h) { h.bestBefore = 0xFFFF; });
    // One moment, written in four ways in the rows below. No weekday has to be given: the program
    // works it out, counting Sunday as 0, so Tuesday is 2. 2000 is divisible by 400 and therefore
    // has a 29 February.
    const Change opened = [](SnackHeader &h) {
        h.openedYear = 2000;
        h.openedMonth = 2;
        h.openedDay = 29;
        h.openedHour = 23;
        h.openedMinute = 59;
        h.openedSecond = 58;
        h.openedWeekday = 2; // a Tuesday
    };
    // This option may take a second word for the time; the row below gives the same as one word.
    row("opened, date and time as two words",
        {QStringLiteral("--opened"), QStringLiteral("2000/2/29"), QStringLiteral("23:59:58")}, opened);
    row("opened, one word", {QStringLiteral("--opened"), QStringLiteral("2000/02/29 23:59:58")}, opened);
    // Without a time the hour, minute and second are expected to stay at the template's values. 1
    // January 1999 was a Friday, hence 5.
    row("opened, date only", {QStringLiteral("--opened"), QStringLiteral("1999/1/1")}, [](SnackHeader &h) {
        h.openedYear = 1999;
        h.openedMonth = h.openedDay = 1;
        h.openedWeekday = 5;
    });
    // An existing CR LF must not grow into CR CR LF when line feeds are turned into CR LF, and the
    // lone CR at the end is stored as it stands.
    row("CR LF typed is one line break", {QStringLiteral("--name"), QStringLiteral("上\r\n下\r")},
        [](SnackHeader &h) { StoreBytes(h.name, ToCp932(QStringLiteral("上\r\n下\r"))); });
    // All five bytes are compared, so the zeros matter: they show that the rest of the template's
    // longer code is wiped out and not left behind AB.
    row("info code", {QStringLiteral("--info-code"), QStringLiteral("AB")},
        [](SnackHeader &h) { std::memcpy(h.infoCode, "AB\0\0\0", 5); });
    // Two double-byte characters take exactly the four bytes allowed; the fifth stays zero as the
    // end of the text.
    row("info code of two double-byte characters", {QStringLiteral("--info-code"), QStringLiteral("菓子")},
        [](SnackHeader &h) {
            std::memcpy(h.infoCode, ToCp932(QStringLiteral("菓子")).append('\0').constData(), 5);
        });
    row("empty info code", {QStringLiteral("--info-code"), QString()},
        [](SnackHeader &h) { std::memset(h.infoCode, 0, 5); });
    // Both ends of the 16-bit range are covered, 0 and 65535. Four different values also show if
    // two of the options were stored in each other's field.
    row("info numbers",
        {QStringLiteral("--info-number1"), QStringLiteral("65535"), QStringLiteral("--info-number2"),
         QStringLiteral("2"), QStringLiteral("--info-number3"), QStringLiteral("0"),
         QStringLiteral("--info-number4"), QStringLiteral("300")},
        [](SnackHeader &h) {
            h.infoNumber1 = 65535;
            h.infoNumber2 = 2;
            h.infoNumber3 = 0;
            h.infoNumber4 = 300;
        });
    row("largest calories", {QStringLiteral("--calories"), QStringLiteral("4294967295")},
        [](SnackHeader &h) { h.calories = 4294967295u; });
    row("calories with an exponent", {QStringLiteral("--calories"), QStringLiteral("1.5e3")},
        [](SnackHeader &h) { h.calories = 1500; });
    // The words that info prints are accepted back. Without a number they mean the same as
    // "unlimited" and give 0xFFFF.
    row("remaining as info shows it", {QStringLiteral("--remaining"), QStringLiteral("∞（無限）")},
        [](SnackHeader &h) { h.remaining = 0xFFFF; });
    // With the number in parentheses exactly that value is stored, so copying what info shows does
    // not turn 0x8000 into 0xFFFF.
    row("remaining as info shows it, with its number",
        {QStringLiteral("--remaining"), QStringLiteral("∞（無限） (32768)")},
        [](SnackHeader &h) { h.remaining = 0x8000; });
    row("best-before as info shows it", {QStringLiteral("--best-before"), QStringLiteral("期限なし")},
        [](SnackHeader &h) { h.bestBefore = 0xFFFF; });
    row("opened, ISO 8601", {QStringLiteral("--opened"), QStringLiteral("2000-02-29T23:59:58")}, opened);
    row("opened, ISO 8601 date", {QStringLiteral("--opened"), QStringLiteral("2000-01-05")},
        [](SnackHeader &h) {
            h.openedYear = 2000;
            h.openedMonth = 1;
            h.openedDay = 5;
            h.openedWeekday = 3;
        });
    // The weekday as info prints it is accepted between date and time when it agrees with the
    // date; a row of setRefuses_data has one that does not.
    row("opened, as info shows it", {QStringLiteral("--opened"), QStringLiteral("2000/2/29 火 (2) 23:59:58")},
        opened);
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
    // Compared before the status, so that a failing row shows the program's own message and not
    // just a wrong number.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("in.pac: 更新しました\n"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), expected + "tail");

    // A file made unopened again is the template's unopened state.
    if (options.first() == QStringLiteral("--opened")) {
        // Run on the file that was just given a date. Comparing the whole file with the template
        // shows that unopened resets each part of the date and time, the weekday included.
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

    // Declared before the lambda because the lambda refers to it. The rows built by the lambda use
    // a sound file and expect status 2, as the value itself is at fault; the rows at the end are
    // added by hand because their status is 1.
    const QByteArray doc = NewDocument();
    const auto row = [&doc](const char *name, const QStringList &options, const QString &message) {
        QTest::newRow(name) << doc << options << 2 << message;
    };
    // 128 characters of two bytes each make 256, one more than fits. The limit counts stored
    // bytes, not characters.
    row("name over 255 bytes", {QStringLiteral("--name"), QString(128, QChar(0x3042))},
        QStringLiteral("--name: 256バイトあります（255バイトまで）"));
    // 127 line feeds become 254 bytes as CR LF, and with "ab" that is 256. Counting the typed
    // characters would give 129 and let the text through.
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
    // 2^32, the first value the 32-bit field can't hold; setValues_data stores 4294967295.
    row("calories beyond 32 bits", {QStringLiteral("--calories"), QStringLiteral("4294967296")},
        QStringLiteral("--calories: 4294967296 は範囲外です（-2147483648～4294967295）"));
    row("calories of eleven digits", {QStringLiteral("--calories"), QStringLiteral("99999999999")},
        QStringLiteral("--calories: 99999999999 は範囲外です（-2147483648～4294967295）"));
    // Beyond what a double can hold, yet still reported as out of range, while the word "inf"
    // further down is reported as no number.
    row("calories beyond a double", {QStringLiteral("--calories"), QStringLiteral("1e9999")},
        QStringLiteral("--calories: 1e9999 は範囲外です（-2147483648～4294967295）"));
    // One below the smallest signed 32-bit value, the lower end of what is accepted.
    row("calories below 32 bits", {QStringLiteral("--calories"), QStringLiteral("-2147483649")},
        QStringLiteral("--calories: -2147483649 は範囲外です（-2147483648～4294967295）"));
    // An unset variable ("--calories $UNSET") would have zeroed every file named.
    row("calories empty", {QStringLiteral("--calories"), QString()},
        QStringLiteral("--calories: '' は浮動小数点数ではありません"));
    row("calories blank", {QStringLiteral("--calories"), QStringLiteral("  ")},
        QStringLiteral("--calories: '  ' は浮動小数点数ではありません"));
    row("info number empty", {QStringLiteral("--info-number3"), QString()},
        QStringLiteral("--info-number3: 0～65535 の数を指定してください"));
    row("calories infinite", {QStringLiteral("--calories"), QStringLiteral("inf")},
        QStringLiteral("--calories: 'inf' は浮動小数点数ではありません"));
    row("info number beyond 16 bits", {QStringLiteral("--info-number2"), QStringLiteral("65536")},
        QStringLiteral("--info-number2: 0～65535 の数を指定してください"));
    row("info number negative", {QStringLiteral("--info-number1"), QStringLiteral("-1")},
        QStringLiteral("--info-number1: 0～65535 の数を指定してください"));
    row("info code of five bytes", {QStringLiteral("--info-code"), QStringLiteral("ABCDE")},
        QStringLiteral("--info-code: 5バイトあります（4バイトまで）"));
    row("info code of three double-byte characters",
        {QStringLiteral("--info-code"), QStringLiteral("あいう")},
        QStringLiteral("--info-code: 6バイトあります（4バイトまで）"));
    // The wording for no limit goes only with a number that means no limit; 5 is an ordinary
    // count, so the two contradict each other.
    row("remaining no-limit wording with a count",
        {QStringLiteral("--remaining"), QStringLiteral("∞（無限） (5)")},
        QStringLiteral("--remaining: 0～32767 の数か unlimited を指定してください"));
    // 24 December 1999 was a Friday and the value says Saturday. The program does not pick one of
    // the two but refuses and names the right weekday.
    row("opened weekday not the date's",
        {QStringLiteral("--opened"), QStringLiteral("1999/12/24 土 18:30:0")},
        QStringLiteral("--opened: 曜日が日付と合いません（1999/12/24 は金曜日）"));
    // The header has no place for a time zone, so an offset is refused rather than dropped
    // silently.
    row("opened with a time zone", {QStringLiteral("--opened"), QStringLiteral("2000-01-05T09:05:00+09:00")},
        QStringLiteral(
            "--opened: \"年/月/日 時:分:秒\"、\"年-月-日T時:分:秒\" か unopened を指定してください"));
    row("sound out of range", {QStringLiteral("--sound"), QStringLiteral("256")},
        QStringLiteral("--sound: 効果音の名前か 0～255 の数を指定してください"));
    row("remaining negative", {QStringLiteral("--remaining"), QStringLiteral("-1")},
        QStringLiteral("--remaining: 0～32767 の数か unlimited を指定してください"));
    // 32768 may be in a file, but as a plain number it would look like a count; it is taken only
    // together with its wording, as a row of setValues_data shows.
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
        QStringLiteral(
            "--opened: \"年/月/日 時:分:秒\"、\"年-月-日T時:分:秒\" か unopened を指定してください"));
    // The good name must not be stored when another value is refused: setRefuses() finds the file
    // unchanged.
    row("one bad value among good ones",
        {QStringLiteral("--name"), QStringLiteral("ok"), QStringLiteral("--kind"), QStringLiteral("-1")},
        QStringLiteral("--kind: 種類の名前か 0～255 の数を指定してください"));
    // From here on the status is 1: the values are valid but a file can't be used. Problems of the
    // snack file begin with its name, those of the picture with the option.
    QTest::newRow("file too short") << doc.left(900)
                                    << QStringList{QStringLiteral("--name"), QStringLiteral("x")} << 1
                                    << QStringLiteral("in.pac: ヘッダ（904バイト）より短いファイルです");
    // The header is all zeros and the pictures stay in place, so the length is right and just the
    // signature is missing.
    QTest::newRow("file without the signature")
        << QByteArray(904, '\0') + doc.mid(904) << QStringList{QStringLiteral("--name"), QStringLiteral("x")}
        << 1 << QStringLiteral("in.pac: おやつﾌｧｲﾙの印（PGAC）がありません");
    QTest::newRow("picture that is no image")
        << doc << QStringList{QStringLiteral("--picture"), QStringLiteral("in.pac")} << 1
        << QStringLiteral("--picture: in.pac は絵として読めません");
    QTest::newRow("picture missing")
        << doc << QStringList{QStringLiteral("--picture"), QStringLiteral("none.png")} << 1
        << QStringLiteral("--picture: none.png: ファイルが開けません: No such file or directory (err=2)");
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
    // Hidden files are listed too, so that a temporary file left by an abandoned save would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("in.pac")});
}

// What set writes is what the window then shows.
void TestCli::setThenOpenInWindow() {
    Program p;
    // The file goes into the folder the window is then pointed at, so that the program and the
    // window work on the same bytes.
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

    // Sets the folder and the current row's file name directly, in place of choosing the file in
    // the list. Both have to be in place before OpenSnack is called with that name.
    p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    p.main().RowFileNames[static_cast<size_t>(p.main().CurrentRow)] = QByteArrayLiteral("s.pac");
    QVERIFY(p.main().OpenSnack(QByteArrayLiteral("s.pac")));
    const TFMain &w = p.main();
    // The file holds CR LF and the editor gives a plain line feed, so the two lines compare equal
    // to the text that was typed.
    QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1A"))->toPlainText(),
             QStringLiteral("ケーキ\n二段"));
    QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1B"))->toPlainText(), QStringLiteral("甘い"));
    QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1C"))->toPlainText(),
             QStringLiteral("(c) 私"));
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox3A"))->currentText(), QStringLiteral("踊る"));
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Edit3B"))->text(), QStringLiteral("250"));
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox3C"))->currentText(),
             QStringLiteral("バリバリ"));
    // An unlimited number shows as a ticked box with the field beside it empty; the best-before
    // count below is the opposite case, box clear and number shown.
    QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("CheckBox2B"))->isChecked());
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Edit2A"))->text(), QString());
    QVERIFY(!w.findChild<QCheckBox *>(QStringLiteral("CheckBox5B"))->isChecked());
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Edit5A"))->text(), QStringLiteral("30"));
    // The box is clear because a date was given. The weekday was not typed, so 火 shows what set
    // worked out for 5 January 1999, and 9:05:00 comes back as 9:5:0.
    QVERIFY(!w.findChild<QCheckBox *>(QStringLiteral("CheckBox4A"))->isChecked());
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Edit4B"))->text(), QStringLiteral("1999/1/5"));
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("ComboBox4C"))->currentText(), QStringLiteral("火"));
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Edit4D"))->text(), QStringLiteral("9:5:0"));
    // Opening the file must not have brought up a message.
    QVERIFY(p.messages().entries().isEmpty());
}

// The window reads the control bytes set stored as the same characters, and stores them back as the
// same bytes when the field is edited.
void TestCli::controlBytesThroughWindow() {
    Program p;
    fixture::WriteFile(p.path(QStringLiteral("s.pac")), NewDocument());
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1aB" in
    // one piece would be read as a single character.
    const Run run = RunCliBytes(p.folder(), {"set", "s.pac", "--name",
                                             "A\x1a"
                                             "B\x7f"});
    QCOMPARE(run.exitCode, 0);
    p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    p.main().RowFileNames[static_cast<size_t>(p.main().CurrentRow)] = QByteArrayLiteral("s.pac");
    QVERIFY(p.main().OpenSnack(QByteArrayLiteral("s.pac")));
    QPlainTextEdit *memo = p.main().findChild<QPlainTextEdit *>(QStringLiteral("Memo1A"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("A\u001aB\u007f"));
    // The key is typed at the end of the text, so the C is appended and the bytes already there
    // keep their order.
    QTextCursor end = memo->textCursor();
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    QTest::keyClick(memo, 'C');
    QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("w.pac"))));
    // Compared in a newly written file, so that the bytes come from the window's field and not
    // from what set left in s.pac.
    const QByteArray written = fixture::ReadFile(p.path(QStringLiteral("w.pac")));
    QCOMPARE(ShownBytes(HeaderOf(reinterpret_cast<const uint8_t *>(written.constData())).name),
             QByteArray("A\x1a"
                        "B\x7f"
                        "C"));
    QVERIFY(p.messages().entries().isEmpty());
}

// An image with transparency becomes picture 1 over its own colour table and the mask from its alpha.
void TestCli::setPicture() {
    QTemporaryDir dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    // Green under an alpha of 0, in the corner only. The checks below can then tell whether the
    // hidden colour finds its way into picture 1.
    image.setPixel(0, 0, qRgba(0, 255, 0, 0));
    QVERIFY(image.save(dir.filePath(QStringLiteral("pic.png"))));
    const Run run = RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("in.pac"),
                                        QStringLiteral("--picture"), QStringLiteral("pic.png")});
    QCOMPARE(run.exitCode, 0);
    const QByteArray bytes = fixture::ReadFile(dir.filePath(QStringLiteral("in.pac")));
    // The length stays 904 + 1334 + 1334: a 16x16 image is stored with 8 bits per pixel, like the
    // pictures it replaces.
    QCOMPARE(bytes.size(), 3572);
    QCOMPARE(bytes.left(904), NewDocument().left(904));
    // Byte 46 of a BMP is the number of colours used, 14 + 32. Zero stands for the full table of
    // 256 entries at 8 bits, and both pictures must have it.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 904 + 46), 0u);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 904 + 1334 + 46), 0u);
    const SnackPictures pictures = DecodeSnackPictures(bytes);
    QVERIFY(pictures.ok());
    QCOMPARE(pictures.picture1.pixel(5, 5), qRgb(255, 0, 0));
    // The transparent pixel is stored black in picture 1, its green dropped. In the mask white
    // marks the transparent pixel and black an opaque one.
    QCOMPARE(pictures.picture1.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(pictures.picture2.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(pictures.picture2.pixel(5, 5), qRgb(0, 0, 0));
}

// --bmp writes the two pictures as the picture editor saves them, under its default names.
void TestCli::extractBmp() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The two pictures differ in size, which check reports, but --bmp writes each for itself and
    // so succeeds. The different sizes also show if the files were swapped.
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
    // Neither file of the second run can be written, for different reasons, and each is reported.
    // The folder listing at the end proves that broken.pac left nothing behind.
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
    // The extension is removed in upper case too, and the rest of the name keeps its case. Without
    // --out the picture goes into the working folder.
    QCOMPARE(run.out, QStringLiteral("Cake.png\n"));
    const QImage image(dir.filePath(QStringLiteral("Cake.png")));
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // The neighbour in the same row must stay opaque, which shows that just the one mask pixel
    // made its point transparent.
    QCOMPARE(image.pixel(1, 0), qRgba(0, 0, 0, 255));
}

namespace {
// Names as Windows media carry them: Shift-JIS bytes, which are no UTF-8.
const QByteArray kSjisFolder("\x82\xa8\x82\xe2\x82\xc2"); // おやつ
// The second byte of each pair is ASCII here: P, [ and L. The shown form below therefore mixes
// escapes with letters, while each of the folder name's six bytes needs an escape.
const QByteArray kSjisCake("\x83\x50\x81\x5b\x83\x4c");   // ケーキ
const QByteArray kSjisPicture("\x8a\x47");                // 絵
const QString kShownSjisFolder = QStringLiteral("\\x82\\xa8\\x82\\xe2\\x82\\xc2");
const QString kShownSjisCake = QStringLiteral("\\x83P\\x81[\\x83L");

// For the parts of a path that are ordinary text; the Shift-JIS parts are appended to it as bytes,
// since a QString would not keep them.
QByteArray Native(const QString &path) {
    return QFile::encodeName(path);
}

// The image setPicture uses, an opaque red square with one transparent green corner, as PNG bytes
// in memory. It can be written under a name Qt could not express, or fed to standard input.
QByteArray PngWithTransparentCorner() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    image.setPixel(0, 0, qRgba(0, 255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Whether a program started with Launch::respectPermissions is refused what the permission bits refuse:
// anyone but root is; root is when it may drop capabilities from the bounding set.
bool PermissionsBindTheProgram() {
    if (::geteuid() != 0)
        return true;
    // Version 3 of this interface fills two structures of 32 bits each, so data must have two
    // elements. CAP_SETPCAP is below 32 and therefore found in the first one. If the call fails
    // the answer is false and the test is skipped rather than run on a wrong assumption.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_SETPCAP)) != 0;
}

// lstat takes the path as bytes and does not follow links, so a link that leads nowhere exists
// too.
bool Exists(const QByteArray &path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}
} // namespace

// Every path a command takes (files, --out, --picture, new's file) is used as the system's bytes.
void TestCli::namesAsBytes_data() {
    // The arguments are relative to the test's folder, out is what must be printed exactly, and
    // made lists files that must exist afterwards. A command that creates nothing has an empty
    // list.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QList<QByteArray>>("made");

    const QByteArray cake = kSjisFolder + '/' + kSjisCake + ".pac";
    const QString shownCake = kShownSjisFolder + QLatin1Char('/') + kShownSjisCake + QStringLiteral(".pac");
    QTest::newRow("check") << QList<QByteArray>{"check", cake}
                           << shownCake + QStringLiteral(": OK\n1 ファイル: 正常 1、問題あり 0\n")
                           << QList<QByteArray>{};
    // Reaches the name by reading the folder instead of from the command line, so the bytes must
    // survive the walk as well. The path shown starts with "./" because "." was named, and the
    // .png in the same folder is not counted.
    QTest::newRow("check a folder of that name")
        << QList<QByteArray>{"check", "-r", "."}
        << QStringLiteral("./") + shownCake + QStringLiteral(": OK\n1 ファイル: 正常 1、問題あり 0\n")
        << QList<QByteArray>{};
    QTest::newRow("set") << QList<QByteArray>{"set", cake, "--kind", "7"}
                         << shownCake + QStringLiteral(": 更新しました\n") << QList<QByteArray>{};
    QTest::newRow("set --picture") << QList<QByteArray>{"set", cake, "--picture",
                                                        kSjisFolder + '/' + kSjisPicture + ".png"}
                                   << shownCake + QStringLiteral(": 更新しました\n") << QList<QByteArray>{};
    QTest::newRow("extract --out") << QList<QByteArray>{"extract", cake, "--out", kSjisFolder}
                                   << kShownSjisFolder + QLatin1Char('/') + kShownSjisCake +
                                          QStringLiteral(".png\n")
                                   << QList<QByteArray>{kSjisFolder + '/' + kSjisCake + ".png"};
    QTest::newRow("extract --bmp") << QList<QByteArray>{"extract", "--bmp", cake, "--out", kSjisFolder}
                                   << kShownSjisFolder + QLatin1Char('/') + kShownSjisCake +
                                          QStringLiteral("1.bmp\n") + kShownSjisFolder + QLatin1Char('/') +
                                          kShownSjisCake + QStringLiteral("2.bmp\n")
                                   << QList<QByteArray>{kSjisFolder + '/' + kSjisCake + "1.bmp",
                                                        kSjisFolder + '/' + kSjisCake + "2.bmp"};
    // 絵 is 0x8a 0x47, and 0x47 is the letter G, hence \x8aG in the output.
    QTest::newRow("new") << QList<QByteArray>{"new", kSjisFolder + '/' + kSjisPicture + ".pac"}
                         << kShownSjisFolder + QLatin1Char('/') + QStringLiteral("\\x8aG.pac\n")
                         << QList<QByteArray>{kSjisFolder + '/' + kSjisPicture + ".pac"};
}

void TestCli::namesAsBytes() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, out);
    QFETCH(QList<QByteArray>, made);
    TestFolder dir;
    const QByteArray root = Native(dir.path()) + '/';
    // Created with the system call, because QDir takes a QString and would encode the name anew
    // instead of using these bytes.
    QCOMPARE(::mkdir((root + kSjisFolder).constData(), 0700), 0);
    QVERIFY(fixture::WriteNativeFile(root + kSjisFolder + '/' + kSjisCake + ".pac", NewDocument()));
    QVERIFY(fixture::WriteNativeFile(root + kSjisFolder + '/' + kSjisPicture + ".png",
                                     PngWithTransparentCorner()));
    const Run run = RunCliBytes(dir.path(), arguments);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, out);
    // Checked as bytes: a file created under the UTF-8 spelling of the same name would not be
    // found here.
    for (const QByteArray &path : made)
        QVERIFY2(Exists(root + path), path.constData());

    // info and info --json name it too: escaped for the terminal, its bytes in hex in JSON.
    const QByteArray cake = kSjisFolder + '/' + kSjisCake + ".pac";
    const Run info = RunCliBytes(dir.path(), {"info", cake});
    QCOMPARE(info.exitCode, 0);
    QVERIFY(
        info.out.startsWith(kShownSjisFolder + QLatin1Char('/') + kShownSjisCake + QStringLiteral(".pac\n")));
    const Run json = RunCliBytes(dir.path(), {"info", "--json", cake});
    QCOMPARE(json.exitCode, 0);
    // Here the name is decoded from Shift-JIS to readable text. The bytes needed to open the file
    // again are in fileHex.
    const QJsonObject object = QJsonDocument::fromJson(json.outBytes).array().at(0).toObject();
    QCOMPARE(object[QStringLiteral("file")].toString(), QStringLiteral("おやつ/ケーキ.pac"));
    QCOMPARE(object[QStringLiteral("fileHex")].toString(), QString::fromLatin1(cake.toHex()));
}

// A byte of a path that is neither UTF-8 nor a Shift-JIS character is U+FFFD in JSON's "file", as in
// the texts, and the bytes are in "fileHex".
void TestCli::jsonFileUndecodable_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("file");
    // The byte after 0x83 is the dot, 0x2e, which can't be the second half of a pair. Just the
    // lead byte is replaced and the dot stays.
    QTest::newRow("lead byte without trail byte") << QByteArray("A\x83.pac") << QStringLiteral("A\uFFFD.pac");
    // 0x40 is a possible second byte, so it is taken together with 0x85 and no @ appears in the
    // result.
    QTest::newRow("pair without character") << QByteArray("B\x85\x40.pac") << QStringLiteral("B\uFFFD.pac");
    // The slash after the odd byte must survive as a separator and not be swallowed as part of a
    // character.
    QTest::newRow("in a folder's name") << QByteArray("d\xfc/c.pac") << QStringLiteral("d\uFFFD/c.pac");
}

void TestCli::jsonFileUndecodable() {
    QFETCH(QByteArray, name);
    QFETCH(QString, file);
    TestFolder dir;
    const Run run = RunCliBytes(dir.path(), {"info", "--json", name});
    // No such file is created, so the status is 1. The object still has to carry the name, as an
    // object for a failed input is what tells the reader which file is meant.
    QCOMPARE(run.exitCode, 1);
    const QJsonObject object = QJsonDocument::fromJson(run.outBytes).array().at(0).toObject();
    QCOMPARE(object[QStringLiteral("file")].toString(), file);
    QCOMPARE(object[QStringLiteral("fileHex")].toString(), QString::fromLatin1(name.toHex()));
}

// "--" ends the options: a file named like an option follows it; what follows it is a file, whatever
// it looks like.
void TestCli::optionsEndAtDoubleDash() {
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("-x.pac")), NewDocument());
    // Without "--" the name would be read as an option; the same file is used below to show the
    // opposite order.
    Run run = RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("--kind"), QStringLiteral("3"),
                                  QStringLiteral("--"), QStringLiteral("-x.pac")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("-x.pac: 更新しました\n"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("-x.pac"))),
             Changed([](SnackHeader &h) { h.kind = 3; }));
    // Here --kind and 4 stand behind "--" and count as file names, which leaves set without a
    // value to store. It is refused as a usage error before a file is changed.
    run = RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("--"), QStringLiteral("-x.pac"),
                              QStringLiteral("--kind"), QStringLiteral("4")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("書き換える値がありません")), qPrintable(run.err));
    // The synopsis shows the order that works.
    const QString help = RunCli(dir.path(), {QStringLiteral("--help")}).out;
    QVERIFY2(help.contains(QStringLiteral("  set [OPTIONS] [--] FILE...\n")), qPrintable(help));
}

// check reports every entry it was asked about, and every *.pac entry it found but could not check.
void TestCli::checkEveryEntry_data() {
    // The expected lines are put together from one piece per entry, so the rows show which entries
    // each way of asking must report and in which order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");

    const QString dangling =
        QStringLiteral("box/dangling.pac: ファイルが開けません: No such file or directory (err=2)\n");
    const QString dir = QStringLiteral("box/dir.pac: フォルダです\n");
    const QString fifo = QStringLiteral("box/fifo.pac: 通常のファイルではありません\n");
    const QString good = QStringLiteral("box/good.pac: OK\n");
    const QString linkToFolder = QStringLiteral("box/linkdir.pac: フォルダです\n");
    const QString loop =
        QStringLiteral("box/loop.pac: ファイルが開けません: Too many levels of symbolic links (err=40)\n");
    // Reported in the recursive row alone, since a subfolder is opened only there. It counts as
    // one entry with a problem.
    const QString locked = QStringLiteral("box/locked: フォルダが読めません: Permission denied (err=13)\n");
    const QString sjis = QStringLiteral("box/") + kShownSjisFolder +
                         QStringLiteral("/broken.pac: ヘッダ（904バイト）より短いファイルです\n");
    QTest::newRow("folder") << QStringList{QStringLiteral("check"), QStringLiteral("box")}
                            << dangling + dir + fifo + good + linkToFolder + loop +
                                   QStringLiteral("6 ファイル: 正常 1、問題あり 5\n");
    // dir.pac has no line here because a recursive check enters it as a folder, and it is empty.
    // The link linkdir.pac is not entered and is still reported as a folder. With locked and the
    // broken file inside the Shift-JIS folder that makes seven.
    QTest::newRow("recursive") << QStringList{QStringLiteral("check"), QStringLiteral("-r"),
                                              QStringLiteral("box")}
                               << dangling + fifo + good + linkToFolder + loop + locked + sjis +
                                      QStringLiteral("7 ファイル: 正常 1、問題あり 6\n");
    // Entries named singly keep the order of the command line, not the sorted one.
    QTest::newRow("named one by one")
        << QStringList{QStringLiteral("check"), QStringLiteral("box/loop.pac"),
                       QStringLiteral("box/fifo.pac"), QStringLiteral("box/dangling.pac"),
                       QStringLiteral("box/missing.pac")}
        << loop + fifo + dangling +
               QStringLiteral("box/missing.pac: ファイルが開けません: No such file or directory (err=2)\n"
                              "4 ファイル: 正常 0、問題あり 4\n");
}

void TestCli::checkEveryEntry() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    if (!PermissionsBindTheProgram())
        QSKIP("running as root without CAP_SETPCAP: the program would read a folder of mode 000");
    TestFolder dir;
    const QByteArray box = Native(dir.filePath(QStringLiteral("box")));
    QCOMPARE(::mkdir(box.constData(), 0700), 0);
    QVERIFY(fixture::WriteNativeFile(box + "/good.pac", NewDocument()));
    QVERIFY(fixture::WriteNativeFile(box + "/notes.txt", "not a snack"));
    // The content is no snack file, so it would add a line and raise the count if hidden files
    // were checked.
    QVERIFY(
        fixture::WriteNativeFile(box + "/.hidden.pac", "hidden files are skipped, as the list skips them"));
    QCOMPARE(::mkfifo((box + "/fifo.pac").constData(), 0600), 0);
    QCOMPARE(::mkdir((box + "/dir.pac").constData(), 0700), 0);
    // A link's target is taken relative to the link's own folder. nowhere.pac does not exist
    // there, and loop.pac in the next line points to itself, which the system gives up on with
    // error 40.
    QCOMPARE(::symlink("nowhere.pac", (box + "/dangling.pac").constData()), 0);
    QCOMPARE(::symlink("loop.pac", (box + "/loop.pac").constData()), 0);
    QCOMPARE(::symlink("dir.pac", (box + "/linkdir.pac").constData()), 0);
    // Mode 000: the folder can't be listed, not even by its owner. This works for root only with
    // the override capabilities dropped, hence respectPermissions below.
    QCOMPARE(::mkdir((box + "/locked").constData(), 0), 0);
    QCOMPARE(::mkdir((box + '/' + kSjisFolder).constData(), 0700), 0);
    QVERIFY(fixture::WriteNativeFile(box + '/' + kSjisFolder + "/broken.pac", "PGAC"));
    Launch launch;
    launch.respectPermissions = true;
    const Run run = RunCli(dir.path(), arguments, launch);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 1);
}

// A name is shown on one line of its own, distinct from every other name.
void TestCli::escapedNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Printed raw, this name would show a forged line of its own saying that fake.pac is OK. With
    // the line feeds escaped it stays on one line.
    QTest::newRow("line feed") << QByteArray("evil\nfake.pac: OK\nz.pac")
                               << QStringLiteral("evil\\nfake.pac: OK\\nz.pac");
    QTest::newRow("carriage return") << QByteArray("a\rb.pac") << QStringLiteral("a\\rb.pac");
    QTest::newRow("escape sequence") << QByteArray("\x1b[31mred.pac") << QStringLiteral("\\e[31mred.pac");
    QTest::newRow("tab and bell") << QByteArray("a\tb\x07.pac") << QStringLiteral("a\\tb\\x07.pac");
    // The name contains a real backslash followed by x83. The backslash is doubled, so it can't be
    // confused with a name holding the byte 0x83, which is shown as \x83.
    QTest::newRow("backslash") << QByteArray("a\\x83.pac") << QStringLiteral("a\\\\x83.pac");
    QTest::newRow("Shift-JIS") << kSjisCake + ".pac" << kShownSjisCake + QStringLiteral(".pac");
    // The same characters as the row before, but encoded in UTF-8. Both files could lie in one
    // folder, and since one is shown plain and the other escaped they can be told apart.
    QTest::newRow("UTF-8 look-alike")
        << QStringLiteral("ケーキ.pac").toUtf8() << QStringLiteral("ケーキ.pac");
    // This character would reverse the display of what follows it, so that the name seems to end
    // in another extension.
    QTest::newRow("right-to-left override")
        << QStringLiteral("a\u202Ecap.exe").toUtf8() << QStringLiteral("a\\u202ecap.exe");
    QTest::newRow("C1 control") << QStringLiteral("a\u009Bb.pac").toUtf8() << QStringLiteral("a\\u009bb.pac");
    QTest::newRow("cut UTF-8") << QByteArray("\xe3\x82.pac") << QStringLiteral("\\xe3\\x82.pac");
}

void TestCli::escapedNames() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    TestFolder dir;
    // Cut after the header so that each row has the same known problem, and a problem's line is
    // tested along with the name.
    QVERIFY(fixture::WriteNativeFile(Native(dir.path()) + '/' + name, NewDocument().left(904)));
    const Run run = RunCliBytes(dir.path(), {"check", name});
    QCOMPARE(run.out,
             shown + QStringLiteral(": ヘッダの後に絵１がありません\n1 ファイル: 正常 0、問題あり 1\n"));
    QCOMPARE(run.exitCode, 1);
    const Run info = RunCliBytes(dir.path(), {"info", name});
    QCOMPARE(info.out.section(QLatin1Char('\n'), 0, 0), shown);
}

// A check's lines take a path's own bytes where it needs no escape: the same bytes as the whole road
// through text gives, for every kind of name.
void TestCli::pathLineBytes_data() {
    // Rows for both sides of the shortcut: plain names it may copy, and each kind that has to be
    // escaped or is no valid UTF-8. A case judged differently by the two routes makes the
    // comparison in pathLineBytes() fail.
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("ASCII") << QByteArray("/snacks/cake.pac");
    QTest::newRow("Japanese") << QStringLiteral("おやつ/ケーキ00001.pac").toUtf8();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("backslash") << QByteArray("a\\b.pac");
    QTest::newRow("line feed") << QByteArray("a\nb.pac");
    QTest::newRow("delete") << QByteArray("a\x7f.pac");
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b.pac").toUtf8();
    QTest::newRow("right-to-left override") << QStringLiteral("a\u202Ecap.exe").toUtf8();
    QTest::newRow("isolate") << QStringLiteral("a\u2067b.pac").toUtf8();
    QTest::newRow("line separator") << QStringLiteral("a\u2028b.pac").toUtf8();
    // At the front and inside are separate rows because a UTF-8 decoder may treat a leading mark
    // as a signature and drop it, though it is part of the name.
    QTest::newRow("byte order mark first") << QStringLiteral("\uFEFFa.pac").toUtf8();
    QTest::newRow("byte order mark inside") << QStringLiteral("a\uFEFFb.pac").toUtf8();
    QTest::newRow("noncharacter") << QByteArray("a\xef\xbf\xbe.pac");
    QTest::newRow("noncharacter block") << QByteArray("a\xef\xb7\x90.pac");
    QTest::newRow("beyond the first plane") << QStringLiteral("a\U0001F370.pac").toUtf8();
    // U+10FFFD, near the upper end of Unicode. The next row would be 0x110000, beyond the end, and
    // is therefore invalid although it has the shape of a four-byte sequence.
    QTest::newRow("last scalar value") << QByteArray("a\xf4\x8f\xbf\xbd.pac");
    QTest::newRow("past the last") << QByteArray("a\xf4\x90\x80\x80.pac");
    // 0xc0 0xaf would be 0x2f, a slash, written in two bytes where one is enough. Such overlong
    // forms are invalid, and the next row is the same slash in three bytes.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf.pac");
    QTest::newRow("overlong three bytes") << QByteArray("a\xe0\x80\xaf.pac");
    // The encoded form of U+D800, half of a surrogate pair, which is not valid in UTF-8.
    QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80.pac");
    QTest::newRow("cut sequence") << QByteArray("\xe3\x82.pac");
    QTest::newRow("cut at the end") << QByteArray("a.pac\xe3");
    QTest::newRow("Shift-JIS") << kSjisCake + ".pac";
}

void TestCli::pathLineBytes() {
    QFETCH(QByteArray, path);
    // Starts with some text so that the comparison also proves that the function appends and keeps
    // what the line already holds.
    QByteArray line("> ");
    cli::AppendTerminalPath(line, path);
    QCOMPARE(line, QByteArray("> ") + cli::TerminalPath(path).toUtf8());
}

// Texts of the header never reach the terminal raw: a CR LF is a new line of the block, a lone CR or
// LF and every control character an escape (0x80 is the C1 control U+0080, as Windows reads it), a byte
// that decodes to nothing its hex.
void TestCli::escapedTexts() {
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), Changed([](SnackHeader &h) {
                           // Goes through the cases in a row: an escape sequence that would clear
                           // the screen, a double-byte character, a CR LF, a lone CR, a lone LF,
                           // the byte 0x80, and a lead byte with nothing after it.
                           StoreBytes(h.name, QByteArray("\x1b[2J\x83\x50\r\nnext\rX\nY\x80\x83"));
                           std::memcpy(h.infoCode, "A\x07\0\0\0", 5);
                       }));
    const Run run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("in.pac")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("  名前 (name): \\e[2Jケ\n    next\\rX\\nY\\u0080\\x83\n")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("  情報コード (infoCode): A\\x07\n")));
    // The raw output is searched as well, since an escape byte anywhere in it would reach the
    // terminal.
    QVERIFY(!run.outBytes.contains('\x1b'));
}

namespace {
// The members every object of info --json has, in this order (docs/cli.md).
const QStringList kInfoKeys = {
    QStringLiteral("file"),        QStringLiteral("fileHex"),        QStringLiteral("error"),
    QStringLiteral("size"),        QStringLiteral("problems"),       QStringLiteral("marker"),
    QStringLiteral("magic"),       QStringLiteral("magicHex"),       QStringLiteral("infoNumber1"),
    QStringLiteral("infoNumber2"), QStringLiteral("infoNumber3"),    QStringLiteral("infoNumber4"),
    QStringLiteral("name"),        QStringLiteral("nameHex"),        QStringLiteral("comment"),
    QStringLiteral("commentHex"),  QStringLiteral("rights"),         QStringLiteral("rightsHex"),
    QStringLiteral("infoCode"),    QStringLiteral("infoCodeHex"),    QStringLiteral("reservedA"),
    QStringLiteral("reservedB"),   QStringLiteral("reservedC"),      QStringLiteral("kind"),
    QStringLiteral("kindName"),    QStringLiteral("calories"),       QStringLiteral("sound"),
    QStringLiteral("soundName"),   QStringLiteral("remaining"),      QStringLiteral("remainingUnlimited"),
    QStringLiteral("bestBefore"),  QStringLiteral("bestBeforeNone"), QStringLiteral("unopened"),
    QStringLiteral("opened"),      QStringLiteral("picture1"),       QStringLiteral("picture2")};
// The five members info --json starts with, too. VerifyTypes checks these for both commands and
// goes on to the header's members only where they are present.
const QStringList kCheckKeys = {QStringLiteral("file"), QStringLiteral("fileHex"), QStringLiteral("error"),
                                QStringLiteral("size"), QStringLiteral("problems")};

// The member names of a JSON object as written, in their order (QJsonObject sorts them).
QStringList KeysInOrder(const QByteArray &objectText) {
    QStringList keys;
    // Exactly four spaces before the quote pick the members of the object itself: nested members
    // are indented deeper and are skipped. This depends on the indented layout that the program
    // writes.
    static const QRegularExpression key(QStringLiteral("^    \"([A-Za-z0-9]+)\": "),
                                        QRegularExpression::MultilineOption);
    for (auto it = key.globalMatch(QString::fromUtf8(objectText)); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

// Each member's type as the schema gives it: what may be null, what is a number, a string, an object.
void VerifyTypes(const QJsonObject &o) {
    // A missing member has the type Undefined, which is neither the wanted type nor null, so it
    // fails too. The lambda records the failure and returns, so the remaining members are still
    // looked at.
    const auto is = [&o](const char *key, QJsonValue::Type type, bool nullable) {
        const QJsonValue v = o[QLatin1String(key)];
        if (!(v.type() == type || (nullable && v.isNull())))
            QTest::qFail(qPrintable(QStringLiteral("%1 has type %2").arg(QLatin1String(key)).arg(v.type())),
                         __FILE__, __LINE__);
    };
    const bool failed = !o[QStringLiteral("error")].isNull();
    is("file", QJsonValue::String, false);
    is("fileHex", QJsonValue::String, true);
    is("error", QJsonValue::Object, true);
    // Null is allowed only for a file that could not be read. A file that was read has an array,
    // empty if it is sound.
    is("problems", QJsonValue::Array, failed);
    is("size", QJsonValue::Double, true);
    if (failed) {
        const QJsonObject error = o[QStringLiteral("error")].toObject();
        QVERIFY(!error[QStringLiteral("code")].toString().isEmpty());
        QVERIFY(!error[QStringLiteral("message")].toString().isEmpty());
        // There is no errno when the program itself refuses the file, as with a FIFO. The name of
        // the errno must then be null as well, and of the two neither may stand alone.
        QVERIFY(error[QStringLiteral("errno")].isDouble() || error[QStringLiteral("errno")].isNull());
        QCOMPARE(error[QStringLiteral("errnoName")].isNull(), error[QStringLiteral("errno")].isNull());
        QCOMPARE(error.keys().size(), 4);
    }
    // The objects of check end here, as they carry no header members at all.
    if (!o.contains(QStringLiteral("marker")))
        return;
    // With info the members are always there, but null when the file gave no header, for example
    // because it is too short. marker stands for the rest: if it is null the others may be null,
    // and if it has a value they must have one.
    const bool header = !o[QStringLiteral("marker")].isNull();
    for (const char *key : {"marker", "infoNumber1", "infoNumber2", "infoNumber3", "infoNumber4", "reservedA",
                            "reservedB", "reservedC", "kind", "calories", "sound", "remaining", "bestBefore"})
        is(key, QJsonValue::Double, !header);
    for (const char *key : {"magic", "name", "comment", "rights", "infoCode"})
        is(key, QJsonValue::String, !header);
    // Null even with a readable header: the hex forms are null where the text decodes exactly, and
    // the names where the code has no name.
    for (const char *key :
         {"magicHex", "nameHex", "commentHex", "rightsHex", "infoCodeHex", "kindName", "soundName"})
        is(key, QJsonValue::String, true);
    for (const char *key : {"remainingUnlimited", "bestBeforeNone", "unopened"})
        is(key, QJsonValue::Bool, !header);
    for (const char *key : {"opened", "picture1", "picture2"})
        is(key, QJsonValue::Object, true);
}
} // namespace

// info --json: an array with one object per input, in order, failed ones too; texts decoded and, where
// they do not decode exactly, their bytes; null where there is no value.
// Every control byte is its own character, as Windows reads code page 932: shown by its escape, given
// in JSON as exactly that text, and stored by set as that byte.
void TestCli::controlBytes() {
    TestFolder dir;
    QByteArray stored("A");
    QString shown = QStringLiteral("A");
    QString text = QStringLiteral("A");
    // Runs from 0x01 to 0x1F and then jumps to 0x7F, after which byte + 1 ends the loop. Zero is
    // left out because it can't be part of a program argument. LF comes before CR here and they
    // are not neighbours, so no CR LF arises and each is treated as a lone character.
    for (int byte = 0x01; byte <= 0x7F; byte = byte == 0x1F ? 0x7F : byte + 1) {
        stored += char(byte);
        text += QChar(char16_t(byte));
        switch (byte) {
        case '\t':
            shown += QStringLiteral("\\t");
            break;
        case '\n':
            shown += QStringLiteral("\\n");
            break;
        case '\r':
            shown += QStringLiteral("\\r");
            break;
        case 0x1B:
            shown += QStringLiteral("\\e");
            break;
        default:
            // Two hex digits with a leading zero: 1 becomes \x01 and 0x7F becomes \x7f.
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        }
    }
    stored += 'B';
    shown += QLatin1Char('B');
    text += QLatin1Char('B');
    fixture::WriteFile(dir.filePath(QStringLiteral("c.pac")),
                       Changed([&stored](SnackHeader &h) { StoreBytes(h.name, stored); }));

    const Run info = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("c.pac")});
    QCOMPARE(info.exitCode, 0);
    // Section 1 is the second line, behind the file name. The whole text has to be on it, since a
    // lone CR or LF does not start a new line of the block.
    QCOMPARE(info.out.section(QLatin1Char('\n'), 1, 1), QStringLiteral("  名前 (name): ") + shown);
    const Run json =
        RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("c.pac")});
    const QJsonObject object = QJsonDocument::fromJson(json.outBytes).array().at(0).toObject();
    QCOMPARE(object[QStringLiteral("name")].toString(), text);
    // Null means that the text alone is enough to get the exact bytes back.
    QVERIFY(object[QStringLiteral("nameHex")].isNull());
    QVERIFY2(json.outBytes.contains("\"A\\u0001\\u0002"), json.outBytes.constData());
    QVERIFY(json.outBytes.contains("\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\\u007fB\""));

    // Typed on the command line: a line feed is stored as CR LF, as the memo stores it; every other
    // control character as its own byte.
    fixture::WriteFile(dir.filePath(QStringLiteral("c.pac")), NewDocument());
    QByteArray typed = stored;
    // CR is left out of the typed text; what becomes of a typed CR is covered by a row of
    // setValues_data. The LF that remains is expected back as CR LF, so it is replaced in the
    // expectation after the run.
    typed.replace('\r', QByteArray());
    const Run set = RunCliBytes(dir.path(), {"set", "c.pac", "--name", typed});
    QCOMPARE(set.exitCode, 0);
    typed.replace('\n', QByteArray("\r\n"));
    const QByteArray written = fixture::ReadFile(dir.filePath(QStringLiteral("c.pac")));
    QCOMPARE(ShownBytes(HeaderOf(reinterpret_cast<const uint8_t *>(written.constData())).name), typed);
}

void TestCli::jsonSchema() {
    TestFolder dir;
    const auto write = [&dir](const char *name, const QByteArray &bytes) {
        fixture::WriteFile(dir.filePath(QString::fromLatin1(name)), bytes);
    };
    write("good.pac", NewDocument());
    write("short.pac", "PGAC");
    write("long.pac", NewDocument() + QByteArray(70000, 'z'));
    // Collects values that have no normal form, so that the null members and the hex members are
    // exercised in a file that is otherwise sound in its layout.
    write("odd.pac", Changed([](SnackHeader &h) {
              StoreBytes(h.name, QByteArray("A\x85\x40"
                                            "B\x83")); // a pair without a character, a lead byte at the end
              StoreBytes(h.comment, QByteArray("a\r\nb\nc")); // CR LF and a lone LF, each kept
              StoreBytes(h.rights, QByteArray("\x87\x90"));   // decodes, but not back to the same bytes
              h.kind = 112;
              h.sound = 9;
              h.openedWeekday = 7;
          }));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.pac"))).constData(), 0600), 0);
    QVERIFY(fixture::WriteNativeFile(Native(dir.path()) + '/' + kSjisCake + ".pac", NewDocument()));
    // The position in this list is the index used in the checks below: 0 is good.pac and 6 the
    // Shift-JIS name. Results must come in the same order, failed ones included.
    const QList<QByteArray> inputs = {"good.pac", "missing.pac", "short.pac",       "long.pac",
                                      "odd.pac",  "fifo.pac",    kSjisCake + ".pac"};
    const Run run = RunCliBytes(dir.path(), QList<QByteArray>{"info", "--json"} + inputs);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString());
    // The parser's error is checked apart from the values: a broken output would otherwise just
    // look like an empty array.
    QJsonParseError parsed;
    const QJsonArray all = QJsonDocument::fromJson(run.outBytes, &parsed).array();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    QCOMPARE(all.size(), inputs.size());
    // Every object has the same members in the same order.
    const QList<QByteArray> objects = run.outBytes.split('\n');
    QByteArray current;
    int seen = 0;
    // Cuts the output into objects by its indentation: a line with a brace behind exactly two
    // spaces closes one object, as nested ones are indented further. The opening bracket that ends
    // up in the first piece does no harm, since KeysInOrder matches only member lines.
    for (const QByteArray &line : objects) {
        current += line + '\n';
        if (line == "  }" || line == "  },") {
            QCOMPARE(KeysInOrder(current), kInfoKeys);
            current.clear();
            ++seen;
        }
    }
    // Makes sure that the loop really compared each object. With another layout it would find
    // none, and the comparison inside would never run.
    QCOMPARE(seen, inputs.size());
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject o = all.at(i).toObject();
        VerifyTypes(o);
        QCOMPARE(o[QStringLiteral("file")].toString(),
                 i == 6 ? QStringLiteral("ケーキ.pac") : QString::fromUtf8(inputs.at(i)));
    }
    // A missing member comes back as Undefined, for which isNull() is false. The null checks below
    // therefore also fail when a member has been left out.
    const auto at = [&all](int i, const char *key) -> QJsonValue {
        return all.at(i).toObject().value(QLatin1String(key));
    };
    // good.pac
    QVERIFY(at(0, "error").isNull());
    QCOMPARE(at(0, "problems").toArray().size(), 0);
    QCOMPARE(at(0, "size").toInt(), 3572);
    QVERIFY(at(0, "fileHex").isNull());
    QVERIFY(at(0, "nameHex").isNull());
    QCOMPARE(at(0, "picture1").toObject()[QStringLiteral("width")].toInt(), 16);
    // missing.pac: the system's reason, in a stable code and in words.
    const QJsonObject missing = at(1, "error").toObject();
    QCOMPARE(missing[QStringLiteral("code")].toString(), QStringLiteral("open-failed"));
    QCOMPARE(missing[QStringLiteral("errno")].toInt(), ENOENT);
    QCOMPARE(missing[QStringLiteral("errnoName")].toString(), QStringLiteral("ENOENT"));
    QCOMPARE(missing[QStringLiteral("message")].toString(),
             QStringLiteral("ファイルが開けません: No such file or directory (err=2)"));
    QVERIFY(at(1, "name").isNull());
    QVERIFY(at(1, "problems").isNull());
    // short.pac: read, but no header to show.
    QVERIFY(at(2, "error").isNull());
    QCOMPARE(at(2, "problems").toArray().at(0).toObject()[QStringLiteral("code")].toString(),
             QStringLiteral("too-short"));
    QVERIFY(at(2, "name").isNull());
    // long.pac: its header, and its length as its problem.
    QCOMPARE(at(3, "size").toInt(), 3572 + 70000);
    QCOMPARE(at(3, "name").toString(), QStringLiteral("<新規おやつ>"));
    QCOMPARE(at(3, "problems").toArray().at(0).toObject()[QStringLiteral("code")].toString(),
             QStringLiteral("too-long"));
    // Null although both pictures are complete in the file: with a length beyond the limit they
    // are not decoded.
    QVERIFY(at(3, "picture1").isNull());
    // odd.pac
    QCOMPARE(at(4, "name").toString(), QStringLiteral("A\uFFFD\uFFFDB\uFFFD"));
    // The bytes of the name in order: 41 is A, 85 40 the pair without a character, 42 is B, and 83
    // the lead byte at the end. The text holds U+FFFD for the undecodable bytes and can't be
    // turned back, so the hex is given.
    QCOMPARE(at(4, "nameHex").toString(), QStringLiteral("4185404283"));
    QCOMPARE(at(4, "comment").toString(), QStringLiteral("a\r\nb\nc"));
    QVERIFY(at(4, "commentHex").isNull());
    QCOMPARE(at(4, "rights").toString(), QStringLiteral("≒"));
    // ≒ has two codes in code page 932, 0x81E0 and 0x8790, and encoding gives the first. The text
    // is readable, but it would not lead back to the stored bytes.
    QCOMPARE(at(4, "rightsHex").toString(), QStringLiteral("8790"));
    QVERIFY(at(4, "kindName").isNull());
    QVERIFY(at(4, "soundName").isNull());
    QVERIFY(at(4, "opened").toObject()[QStringLiteral("weekdayName")].isNull());
    // fifo.pac
    QCOMPARE(at(5, "error").toObject()[QStringLiteral("code")].toString(),
             QStringLiteral("not-regular-file"));
    // The program refuses a FIFO for its type and not because a system call failed, so there is no
    // number to give.
    QVERIFY(at(5, "error").toObject()[QStringLiteral("errno")].isNull());
    // The Shift-JIS name: shown decoded, its bytes given.
    QCOMPARE(at(6, "fileHex").toString(), QString::fromLatin1((kSjisCake + ".pac").toHex()));
}

void TestCli::checkJson() {
    TestFolder dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("box")));
    fixture::WriteFile(dir.filePath(QStringLiteral("box/a.pac")), NewDocument());
    // A header of zeros before sound pictures: the file has the right length and is refused for
    // the missing signature.
    fixture::WriteFile(dir.filePath(QStringLiteral("box/b.pac")),
                       QByteArray(904, '\0') + NewDocument().mid(904));
    const Run run = RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("--json"),
                                        QStringLiteral("box"), QStringLiteral("gone.pac")});
    QCOMPARE(run.exitCode, 1);
    const QJsonArray all = QJsonDocument::fromJson(run.outBytes).array();
    // Two files found in box and the one named directly; a missing file takes its place in the
    // array too.
    QCOMPARE(all.size(), 3);
    for (const QJsonValue &value : all) {
        QCOMPARE(value.toObject().keys().size(), kCheckKeys.size());
        VerifyTypes(value.toObject());
    }
    QCOMPARE(all.at(0).toObject()[QStringLiteral("file")].toString(), QStringLiteral("box/a.pac"));
    QCOMPARE(all.at(1)
                 .toObject()[QStringLiteral("problems")]
                 .toArray()
                 .at(0)
                 .toObject()[QStringLiteral("code")]
                 .toString(),
             QStringLiteral("no-signature"));
    QCOMPARE(all.at(2).toObject()[QStringLiteral("error")].toObject()[QStringLiteral("code")].toString(),
             QStringLiteral("open-failed"));
    // Nothing but the array: no summary.
    QVERIFY(run.out.startsWith(QLatin1Char('[')) && run.out.endsWith(QStringLiteral("]\n")));
    // The runs above end with 1; this one has just the sound file and shows that --json ends with
    // 0 when nothing is wrong.
    const Run empty =
        RunCli(dir.path(), {QStringLiteral("check"), QStringLiteral("--json"), QStringLiteral("box/a.pac")});
    QCOMPARE(empty.exitCode, 0);
}

// One table of exit statuses for every command: 0 done and sound, 1 a file not sound or a failed read
// or write (standard output included), 2 a wrong command line or refused value.
void TestCli::exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Linux lets /dev/full be opened for writing but fails each write with error 28, which stands
    // in for a disk without space.
    const QString full = QStringLiteral("標準出力へ書き込めません: No space left on device (err=28)");
    // The command line is split at spaces, so a word of it can't contain one. An empty message
    // means that standard error must be empty.
    const auto row = [](const char *name, const QString &words, const QByteArray &output, int exitCode,
                        const QString &message) {
        QTest::newRow(name) << words.split(QLatin1Char(' ')) << output << exitCode << message;
    };
    row("info, sound", QStringLiteral("info good.pac"), {}, 0, QString());
    // The file was read and its problem is part of the normal output, so the status is 1 and
    // nothing goes to standard error.
    row("info, not sound", QStringLiteral("info bad.pac"), {}, 1, QString());
    row("info, missing", QStringLiteral("info none.pac"), {}, 1, QStringLiteral("No such file"));
    row("info to a full disk", QStringLiteral("info good.pac"), "/dev/full", 1, full);
    row("info --json to a full disk", QStringLiteral("info --json good.pac"), "/dev/full", 1, full);
    row("check to a full disk", QStringLiteral("check good.pac"), "/dev/full", 1, full);
    row("check, missing", QStringLiteral("check none.pac"), {}, 1, QString());
    row("new to a full disk", QStringLiteral("new -"), "/dev/full", 1, full);
    // The file itself can be written; what fails is printing its name. This counts as a failed
    // write as well.
    row("new, name to a full disk", QStringLiteral("new out.pac"), "/dev/full", 1, full);
    row("extract to a full disk", QStringLiteral("extract --out - good.pac"), "/dev/full", 1, full);
    row("set, missing file", QStringLiteral("set none.pac --kind 1"), {}, 1, QStringLiteral("No such file"));
    row("set, missing picture", QStringLiteral("set good.pac --picture none.png"), {}, 1,
        QStringLiteral("No such file"));
    row("set, refused value", QStringLiteral("set good.pac --kind 999"), {}, 2, QStringLiteral("--kind"));
    row("unknown option", QStringLiteral("info -j good.pac"), {}, 2,
        QStringLiteral("-j というオプションはありません"));
    row("option value missing", QStringLiteral("set good.pac --name"), {}, 2,
        QStringLiteral("--name の値がありません"));
    row("option twice", QStringLiteral("set good.pac --name a --name b"), {}, 2,
        QStringLiteral("--name が二度指定されています"));
    row("flag with a value", QStringLiteral("info --json=yes good.pac"), {}, 2,
        QStringLiteral("--json は値をとりません"));
    // Standard input can be read just once, so a second "-" would find it empty. It is refused as
    // a wrong command line.
    row("standard input twice", QStringLiteral("info - -"), {}, 2, QStringLiteral("一度だけ"));
    row("flag twice", QStringLiteral("info --json --json good.pac"), {}, 2,
        QStringLiteral("--json が二度指定されています"));
    row("force twice", QStringLiteral("set good.pac --force --force --kind 1"), {}, 2,
        QStringLiteral("--force が二度指定されています"));
    // A reader that went away (| head), a standard stream closed before the start: reported once, not a
    // death by signal, and not as the complaint of whatever file took the closed descriptor's number.
    const QString gone = QStringLiteral("標準出力へ書き込めません: Broken pipe (err=32)");
    const QString closedOut = QStringLiteral("標準出力へ書き込めません: Bad file descriptor (err=9)");
    // "pipe without reader" is no path but a word that exitStatus() turns into the launch's
    // readerGone.
    row("info into a pipe without reader", QStringLiteral("info good.pac"), "pipe without reader", 1, gone);
    row("info --json into a pipe without reader", QStringLiteral("info --json good.pac"),
        "pipe without reader", 1, gone);
    row("check into a pipe without reader", QStringLiteral("check good.pac"), "pipe without reader", 1, gone);
    row("set into a pipe without reader", QStringLiteral("set good.pac --kind 1"), "pipe without reader", 1,
        gone);
    // The number after "closed " is the descriptor the program starts without. For set, the file
    // itself is not affected, but its report can't be written, and that alone gives status 1.
    row("check, standard output closed", QStringLiteral("check good.pac"), "closed 1", 1, closedOut);
    row("set, standard output closed", QStringLiteral("set good.pac --kind 1"), "closed 1", 1, closedOut);
    row("info, standard input closed", QStringLiteral("info -"), "closed 0", 1,
        QStringLiteral("-: 標準入力が読めません: Bad file descriptor (err=9)"));
}

void TestCli::exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("good.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("bad.pac")), SmallMask());
    // output: a file to write standard output to, "pipe without reader", or "closed N" for a standard
    // descriptor closed at the start; empty: captured.
    Launch launch;
    // "closed 1" has its number from the eighth character on, hence mid(7). Anything else, the
    // empty value included, is taken as the path for standard output.
    if (output == "pipe without reader")
        launch.readerGone = true;
    else if (output.startsWith("closed "))
        launch.closedAtStart = {output.mid(7).toInt()};
    else
        launch.outputPath = output;
    const Run run = RunCli(dir.path(), arguments, launch);
    QCOMPARE(run.exitCode, exitCode);
    // Counted, not just searched for: an error noticed at each write and again at the end must
    // still be reported a single time.
    QVERIFY2(message.isEmpty() || run.err.count(message) == 1, qPrintable(run.err));
    // Holds in both directions: a message must be there when one is expected, and standard error
    // must be empty when none is.
    QCOMPARE(run.err.isEmpty(), message.isEmpty());
}

// The system's words come in the language of the locale's messages, where the system has them.
void TestCli::systemMessagesInJapanese() {
    // Without this catalogue the library falls back to English and the comparison could not
    // succeed, so the test is skipped.
    if (!QFile::exists(QStringLiteral("/usr/share/locale/ja/LC_MESSAGES/libc.mo")))
        QSKIP("the C library's Japanese messages are not installed (Debian's libc-l10n)");
    TestFolder dir;
    Launch launch;
    // gettext looks at LANGUAGE before the locale's own setting, except in the plain C locale.
    // Just the system's reason changes its language; the program's own words are Japanese in the
    // other tests too.
    launch.environment = {"LANGUAGE=ja"};
    const Run run = RunCli(dir.path(), {QStringLiteral("info"), QStringLiteral("none.pac")}, launch);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err,
             QStringLiteral(
                 "none.pac: ファイルが開けません: そのようなファイルやディレクトリはありません (err=2)\n"));
}

// set takes many files: each is changed on its own; one that cannot be changed does not stop the others.
void TestCli::setManyFiles() {
    TestFolder dir;
    for (const char *name : {"a.pac", "b.pac", "c.pac"})
        fixture::WriteFile(dir.filePath(QString::fromLatin1(name)), NewDocument());
    // A proxy configuration script, the other common kind of file ending in .pac. The 1000 spaces
    // bring it over 904 bytes, so that it is refused for the missing signature and not for being
    // too short.
    const QByteArray proxyScript =
        "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n" + QByteArray(1000, ' ');
    fixture::WriteFile(dir.filePath(QStringLiteral("proxy.pac")), proxyScript);
    // The file that can't be changed stands second and one file follows the options, which shows
    // that the work goes on after the refusal and that options may stand between files.
    const Run run =
        RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("a.pac"), QStringLiteral("proxy.pac"),
                            QStringLiteral("b.pac"), QStringLiteral("--kind"), QStringLiteral("7"),
                            QStringLiteral("c.pac")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("a.pac: 更新しました\nb.pac: 更新しました\nc.pac: 更新しました\n"));
    QCOMPARE(run.err, QStringLiteral("proxy.pac: おやつﾌｧｲﾙの印（PGAC）がありません\n"));
    const QByteArray changed = Changed([](SnackHeader &h) { h.kind = 7; });
    for (const char *name : {"a.pac", "b.pac", "c.pac"})
        QCOMPARE(fixture::ReadFile(dir.filePath(QString::fromLatin1(name))), changed);
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("proxy.pac"))), proxyScript);
}

// "set *.pac --calories 5 | head -1": the reader takes one line and goes; the batch still changes every
// file and says once that its output could not be written.
void TestCli::setIntoHead() {
    TestFolder dir;
    QList<QByteArray> arguments = {"set", "--calories", "5"};
    const int files = 600;
    for (int i = 0; i < files; ++i) {
        // Numbers padded to four digits, s0000.pac to s0599.pac, so that each line of output has
        // the same length.
        const QByteArray name = QByteArray("s") + QByteArray::number(i).rightJustified(4, '0') + ".pac";
        fixture::WriteFile(dir.filePath(QString::fromLatin1(name)), NewDocument());
        arguments.append(name);
    }
    int ends[2];
    // O_CLOEXEC matters for the read end: if the program inherited it across execve, the pipe
    // would keep a reader after the test has closed its own, and the program would block instead
    // of getting an error.
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    // The smallest pipe: the lines of the files ("s0000.pac: 更新しました", 31 bytes each) fill it many
    // times over, so the program is still writing when the reader goes.
    QVERIFY(::fcntl(ends[0], F_SETPIPE_SZ, 4096) >= 4096);
    // Proves that the output is more than twice what the pipe can hold. A system that grants a
    // larger pipe fails here, instead of letting the program finish before the reader has gone.
    QVERIFY(::fcntl(ends[0], F_GETPIPE_SZ) * 2 < files * 31);
    QByteArray firstLine;
    Launch launch;
    launch.outputDescriptor = ends[1];
    // The write end is closed first; otherwise read would wait for ever if the program ended
    // without writing. Reading byte by byte stops exactly after the first line, and closing the
    // read end then makes the program's next write fail.
    launch.meanwhile = [&] {
        ::close(ends[1]);
        char c = 0;
        while (::read(ends[0], &c, 1) == 1 && c != '\n')
            firstLine += c;
        ::close(ends[0]);
    };
    const Run run = RunCliBytes(dir.path(), arguments, launch);
    QCOMPARE(firstLine, QByteArray("s0000.pac: 更新しました"));
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error is compared: one line, even though the output of several hundred
    // files could not be written.
    QCOMPARE(run.err, QStringLiteral("tastrell-cli: 標準出力へ書き込めません: Broken pipe (err=32)\n"));
    const QByteArray changed = Changed([](SnackHeader &h) { h.calories = 5; });
    // The files behind the point where the output broke off must be changed as well, so each one
    // is compared.
    for (int i = 0; i < files; ++i)
        QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("s%1.pac").arg(i, 4, 10, QLatin1Char('0')))),
                 changed);
}

namespace {
// An opaque red PNG of a given size, for images that are valid in themselves and differ just in
// their measurements.
QByteArray PngOf(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// A picture that cannot be taken is refused before any file is touched, with one line of this
// program's own: a size no snack file takes says so as a picture too large for the file does, and a
// broken PNG leaves no line of the PNG library behind.
void TestCli::setPictureRefused_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("message");
    // Refused for its measurements as soon as the picture is read, so the message names the option
    // and the picture and not a snack file.
    QTest::newRow("one by 7000") << PngOf(1, 7000)
                                 << QStringLiteral(
                                        "--picture: p.png: サイズオーバー（1x7000、おやつﾌｧｲﾙに入りません）");
    // The smallest square that does not fit. A row of 177 pixels is padded to 180 bytes, so a
    // picture takes 1078 + 180 x 177 = 32938 bytes, and 904 + 2 x 32938 = 66780 exceeds 65535.
    // With 176 it would be 904 + 2 x 32054 = 65012.
    QTest::newRow("177 by 177") << PngOf(177, 177)
                                << QStringLiteral("in.pac: サイズオーバー（おやつﾌｧｲﾙは65535バイトまで）");
    QByteArray chunkType = PngOf(16, 16);
    // Changes the fourth letter of the chunk's type. The decoder no longer knows the chunk that
    // holds the pixels, and the checksum over type and data does not match any more.
    chunkType[chunkType.indexOf("IDAT") + 3] = 'x';
    QTest::newRow("broken chunk type")
        << chunkType << QStringLiteral("--picture: p.png は絵として読めません");
    // The signature and the first chunk take 33 bytes, so size and format can still be read, but
    // the pixels are missing.
    QTest::newRow("cut short") << PngOf(16, 16).left(60)
                               << QStringLiteral("--picture: p.png は絵として読めません");
}

void TestCli::setPictureRefused() {
    QFETCH(QByteArray, picture);
    QFETCH(QString, message);
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("p.png")), picture);
    const Run run = RunCli(dir.path(), {QStringLiteral("set"), QStringLiteral("in.pac"),
                                        QStringLiteral("--picture"), QStringLiteral("p.png")});
    QCOMPARE(run.exitCode, 1);
    // Compared in full, so an extra line written by the image library itself would be noticed.
    QCOMPARE(run.err, message + QLatin1Char('\n'));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), NewDocument());
}

// A file with a second name is saved in place, its old bytes kept first in the record folder; when
// that folder cannot be written, the message names the folder, not the snack file, whose disk is fine.
void TestCli::setRecordFolderFails() {
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("a.pac")), NewDocument());
    // A hard link, so both names lead to the same data. Saving by replacing the file would
    // separate the names, which is why such a file is written in place.
    QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("a.pac"))).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("b.pac"))).constData()),
             0);
    // A plain file stands where the state folder should be, so no folder can be created below it
    // and the system answers with error 20.
    fixture::WriteFile(dir.filePath(QStringLiteral("state")), "a file, no folder");
    Launch launch;
    launch.environment = {"XDG_STATE_HOME=" + QFile::encodeName(dir.filePath(QStringLiteral("state")))};
    const Run run = RunCli(
        dir.path(),
        {QStringLiteral("set"), QStringLiteral("a.pac"), QStringLiteral("--kind"), QStringLiteral("3")},
        launch);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("a.pac: 記録フォルダへ書き込めません: %1/tastrell/in-place-saves: "
                                     "Not a directory (err=20)\n")
                          .arg(dir.filePath(QStringLiteral("state"))));
    // Read through the second name, which leads to the same data: without a kept copy of the old
    // bytes nothing may be written.
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("b.pac"))), NewDocument());
}

void TestCli::setTextNotUtf8() {
    TestFolder dir;
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument());
    // Bytes like these are fine as a path but not as a text value, which has to be converted to
    // Shift-JIS and therefore must be readable first. It is a refused value, so the status is 2.
    const Run run = RunCliBytes(dir.path(), {"set", "in.pac", "--name", kSjisCake});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QStringLiteral("--name: UTF-8 として読めない値です\n"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))), NewDocument());
}

// "-" reads standard input or writes standard output.
void TestCli::standardStreams_data() {
    // A row gives either the start of the text expected or the complete bytes. When outBytes is
    // empty, standardStreams() compares the start.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("outStart");
    QTest::addColumn<QByteArray>("outBytes");

    const QByteArray doc = NewDocument();
    QTest::newRow("info") << QStringList{QStringLiteral("info"), QStringLiteral("-")} << doc
                          << QStringLiteral("-\n  名前 (name): <新規おやつ>\n") << QByteArray();
    QTest::newRow("info --json") << QStringList{QStringLiteral("info"), QStringLiteral("--json"),
                                                QStringLiteral("-")}
                                 << doc << QStringLiteral("[\n  {\n    \"file\": \"-\",") << QByteArray();
    QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("-")} << doc.left(904)
                           << QStringLiteral("-: ヘッダの後に絵１がありません\n") << QByteArray();
    // The length limit holds for standard input too, whose size is not judged by a name in a
    // folder but by what is read.
    QTest::newRow("check, too long") << QStringList{QStringLiteral("check"), QStringLiteral("-")}
                                     << doc + QByteArray(70000, 'z')
                                     << QStringLiteral("-: 65536バイト以上のファイルです\n") << QByteArray();
    QTest::newRow("new") << QStringList{QStringLiteral("new"), QStringLiteral("-")} << QByteArray()
                         << QString() << doc;
    // The changed file goes to standard output, and the line that reports an update must not be
    // mixed into it; the exact comparison of the bytes shows that.
    QTest::newRow("set") << QStringList{QStringLiteral("set"), QStringLiteral("-"), QStringLiteral("--kind"),
                                        QStringLiteral("7")}
                         << doc << QString() << Changed([](SnackHeader &h) { h.kind = 7; });
    // With "./" in front it is an ordinary path. The input is empty here, so the header shown can
    // come only from the file.
    QTest::newRow("a file named -") << QStringList{QStringLiteral("info"), QStringLiteral("./-")}
                                    << QByteArray() << QStringLiteral("./-\n  名前 (name): <新規おやつ>\n")
                                    << QByteArray();
}

void TestCli::standardStreams() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, outStart);
    QFETCH(QByteArray, outBytes);
    TestFolder dir;
    // A file of that name lies there in each row. A command that took "-" for it would show or
    // change the wrong data, and the checks at the end would find it changed.
    fixture::WriteFile(dir.filePath(QStringLiteral("-")), NewDocument());
    Launch launch;
    launch.input = input;
    const Run run = RunCli(dir.path(), arguments, launch);
    if (outBytes.isEmpty())
        QVERIFY2(run.out.startsWith(outStart), qPrintable(run.out));
    else
        QCOMPARE(run.outBytes, outBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("-")});
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("-"))), NewDocument());
}

// --picture keeps the image's transparency whatever colours the mask's table had: a table without pure
// white would have made every pixel opaque.
void TestCli::pictureKeepsTransparency() {
    TestFolder dir;
    // The mask's table has just black and 254, 254, 254. Pure white, which marks a transparent
    // pixel, can be stored only if the table is replaced together with the pixels.
    const QByteArray greyMask =
        bmpfixture::Indexed(8, 16, 16, {qRgb(0, 0, 0), qRgb(254, 254, 254)}, [](int, int) { return 0; });
    fixture::WriteFile(dir.filePath(QStringLiteral("in.pac")), NewDocument().left(904 + 1334) + greyMask);
    Launch launch;
    launch.input = PngWithTransparentCorner();
    const Run run = RunCli(
        dir.path(),
        {QStringLiteral("set"), QStringLiteral("in.pac"), QStringLiteral("--picture"), QStringLiteral("-")},
        launch);
    QCOMPARE(run.exitCode, 0);
    const SnackPictures pictures =
        DecodeSnackPictures(fixture::ReadFile(dir.filePath(QStringLiteral("in.pac"))));
    QVERIFY(pictures.ok());
    // The corner must be pure white and its neighbour black, so transparency survives and the
    // opaque part stays opaque.
    QCOMPARE(pictures.picture2.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(pictures.picture2.pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(pictures.picture1.pixel(1, 0), qRgb(255, 0, 0));
}

// The pictures are named after the snack file without ".pac", the same way for PNG and BMP.
void TestCli::extractNames_data() {
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no extension, PNG")
        << QStringLiteral("a/noext") << QStringLiteral("--png") << QStringList{QStringLiteral("noext.png")};
    QTest::newRow("no extension, BMP")
        << QStringLiteral("a/noext") << QStringLiteral("--bmp")
        << QStringList{QStringLiteral("noext1.bmp"), QStringLiteral("noext2.bmp")};
    QTest::newRow("upper case") << QStringLiteral("a/Cake.PAC") << QStringLiteral("--bmp")
                                << QStringList{QStringLiteral("Cake1.bmp"), QStringLiteral("Cake2.bmp")};
    // Just the last extension is removed, so x.pac.pac gives x.pac.png.
    QTest::newRow("two extensions") << QStringLiteral("a/x.pac.pac") << QStringLiteral("--png")
                                    << QStringList{QStringLiteral("x.pac.png")};
    // A name that is nothing but ".pac" has no part in front of an extension and is kept whole.
    QTest::newRow("extension alone") << QStringLiteral("a/.pac") << QStringLiteral("--png")
                                     << QStringList{QStringLiteral(".pac.png")};
}

void TestCli::extractNames() {
    QFETCH(QString, snack);
    QFETCH(QString, format);
    QFETCH(QStringList, names);
    TestFolder dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    fixture::WriteFile(dir.filePath(snack), NewDocument());
    const Run run = RunCli(dir.path(), {QStringLiteral("extract"), format, QStringLiteral("--out"),
                                        QStringLiteral("out"), snack});
    QCOMPARE(run.exitCode, 0);
    QStringList shown;
    for (const QString &name : names)
        shown.append(QStringLiteral("out/") + name);
    QCOMPARE(run.out, shown.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Hidden entries and folders are listed as well, so leftovers of the writing itself would be
    // found, not just a wrong name.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out")))
                 .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             names);
}

// Two snacks of the same name in one run: the second would replace what the first wrote.
void TestCli::extractSameNameTwice() {
    TestFolder dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
    fixture::WriteFile(dir.filePath(QStringLiteral("a/cake.pac")), NewDocument());
    fixture::WriteFile(dir.filePath(QStringLiteral("b/cake.pac")), SmallMask());
    // --force allows replacing files that were there before, but not those written in the same
    // run. The second snack's pictures are refused and named on standard error.
    const Run run =
        RunCli(dir.path(), {QStringLiteral("extract"), QStringLiteral("--bmp"), QStringLiteral("--force"),
                            QStringLiteral("a/cake.pac"), QStringLiteral("b/cake.pac")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("cake1.bmp\ncake2.bmp\n"));
    QCOMPARE(run.err, QStringLiteral("cake1.bmp: この実行ですでに書き出した名前です\n"
                                     "cake2.bmp: この実行ですでに書き出した名前です\n"));
    // The two snacks have masks of different sizes, so this comparison shows that the first
    // snack's picture was kept.
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("cake2.bmp"))),
             DecodeSnackPictures(NewDocument()).picture2.toBmp());
}

// The batch behind extract: new files in place only at the commit, none over a file that appeared in
// between, a replaced file saved at once, nothing left when not committed.
void TestCli::durableBatch() {
    TestFolder dir;
    const QByteArray folder = Native(dir.path());
    // Includes hidden entries and folders, because the batch keeps its waiting files in a hidden
    // folder that must be gone at the end.
    const auto listing = [&dir] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    };
    QVERIFY(fixture::WriteNativeFile(folder + "/old", "old"));
    {
        platform::DurableBatch batch(folder);
        bool held = false;
        // held tells whether the file is waiting for the commit. It is true for a new name, and
        // the file can't be seen in the folder yet, as the check for "a" shows.
        QVERIFY(batch.add("a", "aaa", 3, false, &held).ok());
        QVERIFY(held);
        QVERIFY(batch.add("b", "bbb", 3, false, &held).ok());
        QVERIFY(!Exists(folder + "/a"));
        // The name is taken and replacing is not allowed, so the file is refused at once with
        // EEXIST instead of at the commit.
        const platform::SaveResult refused = batch.add("old", "new", 3, false, &held);
        QCOMPARE(refused.failedAt, platform::SaveStage::Open);
        QCOMPARE(refused.err, EEXIST);
        QVERIFY(batch.add("old", "new", 3, true, &held).ok());
        // With replacing allowed the file is written immediately and does not wait: the new
        // content can be read before the commit.
        QVERIFY(!held);
        QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("old"))), QByteArray("new"));
        // A file that appears before the commit is kept, and its name reported taken.
        QVERIFY(fixture::WriteNativeFile(folder + "/b", "theirs"));
        // Reports on the two waiting files in the order they were added. "old" is not among them,
        // neither its refusal nor its replacement, since both were settled when it was added.
        const std::vector<platform::DurableBatch::Outcome> outcomes = batch.commit();
        QCOMPARE(outcomes.size(), size_t(2));
        QVERIFY(outcomes[0].result.ok());
        QCOMPARE(outcomes[1].name, QByteArray("b"));
        // "b" appeared in the folder after it was added to the batch. The commit keeps the file
        // that is there and reports this one name, while "a" still gets its place.
        QCOMPARE(outcomes[1].result.err, EEXIST);
    }
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("a"))), QByteArray("aaa"));
    QCOMPARE(fixture::ReadFile(dir.filePath(QStringLiteral("b"))), QByteArray("theirs"));
    QCOMPARE(listing(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("old")}));
    {
        platform::DurableBatch batch(folder);
        QVERIFY(batch.add("c", "ccc", 3, false).ok());
        // Set after "c" has been added, so that the next write, the one of "d", is the one to fail
        // with the error for a full disk.
        platform::InjectWriteFault(ENOSPC);
        const platform::SaveResult failed = batch.add("d", "ddd", 3, false);
        QCOMPARE(failed.failedAt, platform::SaveStage::Write);
        QCOMPARE(failed.err, ENOSPC);
    }
    // Not committed: nothing of it is left, not even its hidden folder.
    QCOMPARE(listing(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("old")}));
}

namespace {
// The options the help gives a command, from its usage line(s) of the Japanese part.
QStringList HelpOptions(const QString &help, const QString &command) {
    QStringList options;
    // The part before "Usage:" is the Japanese one. Reading both parts would find each command
    // twice.
    const QString japanese = help.section(QStringLiteral("Usage:"), 0, 0);
    bool inCommand = false;
    for (const QString &line : japanese.split(QLatin1Char('\n'))) {
        // A line with two spaces and the command's name starts its section, and the space after
        // the name keeps a longer name from matching. Lines with three or more spaces continue it,
        // and the next one with exactly two belongs to another command and ends it.
        if (line.startsWith(QStringLiteral("  ") + command + QLatin1Char(' ')))
            inCommand = true;
        else if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            inCommand = false;
        if (!inCommand)
            continue;
        static const QRegularExpression option(QStringLiteral("--[a-z0-9-]+"));
        for (auto it = option.globalMatch(line); it.hasNext();)
            options.append(it.next().captured());
    }
    // An option may stand on several usage lines of one command, but the shell offers it once.
    options.removeDuplicates();
    return options;
}

// Both completion tests go through this list, so a command added to the program must be added here
// to have its options compared.
const QStringList kCommands = {QStringLiteral("info"),   QStringLiteral("check"), QStringLiteral("extract"),
                               QStringLiteral("unpack"), QStringLiteral("new"),   QStringLiteral("set")};
} // namespace

// bash completes the commands, each command's options (the ones its help names) and file names.
void TestCli::bashCompletion() {
    const QString script = QStringLiteral(TASTRELL_SOURCE_DIR "/packaging/completion/tastrell-cli.bash");
    QVERIFY(QFile::exists(script));
    TestFolder dir;
    const QString help = RunCli(dir.path(), {QStringLiteral("--help")}).out;
    // Does what bash does on the Tab key: loads the script, sets the words and the index of the
    // last one, calls the completion function and prints the offers one per line. The result is
    // sorted, so the expected lists must be sorted too.
    const auto complete = [&](const QStringList &words) {
        QProcess bash;
        bash.setWorkingDirectory(dir.path());
        // The words are put into the shell's text without quoting, so an empty word has to be
        // passed as two quotes. Script and words are filled in by one arg() call, so a % sign in
        // the first is not taken for a placeholder of the second.
        const QString line = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; "
                                            "_tastrell_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
                                 .arg(script, words.join(QLatin1Char(' ')))
                                 .arg(words.size() - 1);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});
        bash.waitForFinished(60000);
        QStringList out =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        out.sort();
        return out;
    };
    QStringList commands = kCommands;
    commands.sort();
    // With nothing typed yet the commands come together with the two general options. A hyphen
    // sorts before letters, so putting them in front of the sorted commands keeps the order.
    QCOMPARE(complete({QStringLiteral("tastrell-cli"), QStringLiteral("''")}),
             (QStringList{QStringLiteral("--help"), QStringLiteral("--version")} + commands));
    for (const QString &command : kCommands) {
        QStringList expected = HelpOptions(help, command);
        // Offered for each command, but added by hand because it is not expected on the commands'
        // usage lines.
        expected.append(QStringLiteral("--help"));
        expected.sort();
        QCOMPARE(complete({QStringLiteral("tastrell-cli"), command, QStringLiteral("--")}), expected);
    }
    fixture::WriteFile(dir.filePath(QStringLiteral("cake.pac")), NewDocument());
    QCOMPARE(complete({QStringLiteral("tastrell-cli"), QStringLiteral("info"), QStringLiteral("ca")}),
             QStringList{QStringLiteral("cake.pac")});
    // After --kind the values are completed, not file names: the beginning 万能 leads to a single
    // name of a kind.
    QCOMPARE(complete({QStringLiteral("tastrell-cli"), QStringLiteral("set"), QStringLiteral("x.pac"),
                       QStringLiteral("--kind"), QStringLiteral("万能")}),
             QStringList{QStringLiteral("万能食")});
}

// zsh's completion reads as zsh and offers every option the help names.
void TestCli::zshCompletion() {
    if (QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty())
        QSKIP("zsh is not installed");
    const QString script = QStringLiteral(TASTRELL_SOURCE_DIR "/packaging/completion/_tastrell-cli");
    QProcess zsh;
    // With -n zsh reads the script and checks its syntax without running it.
    zsh.start(QStringLiteral("zsh"), {QStringLiteral("-n"), script});
    QVERIFY(zsh.waitForFinished(60000));
    QCOMPARE(zsh.exitCode(), 0);
    const QString text = QString::fromUtf8(fixture::ReadFile(script));
    TestFolder dir;
    const QString help = RunCli(dir.path(), {QStringLiteral("--help")}).out;
    // Looks for each option's text anywhere in the script. It notices an option missing
    // altogether, not one offered for the wrong command.
    for (const QString &command : kCommands)
        for (const QString &option : HelpOptions(help, command))
            QVERIFY2(text.contains(option), qPrintable(command + QLatin1Char(' ') + option));
}

// The class is declared in this source file, so the moc output included after this line has to be
// compiled here with it.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
