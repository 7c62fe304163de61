/*
 * Runs the thumbnailer as a separate process on files made in a temporary folder, then checks its
 * exit code, the output file and the pixels. Inputs are synthetic snack files built from two small
 * bitmaps, whole or deliberately spoiled. One launcher goes through QProcess and loads the
 * resulting image; the other forks by hand, for paths that must stay raw bytes and for runs under
 * a file-size limit. The expected exit codes are 0 for a thumbnail, 1 for a refused input or
 * failed write, and 2 for bad arguments.
 */
#include "snackfile/snackheader.h"
#include "tests/bmpfixture.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// Picture 1: a red diagonal on blue; picture 2: the top-left 4x4 pixels transparent (white).
QByteArray Picture() {
    return bmpfixture::Indexed(8, 16, 16, {kBlue, kRed}, [](int x, int y) { return x == y ? 1 : 0; });
}
QByteArray Mask() {
    // Index 1 is white and marks transparency, so the diagonal's red pixels (0,0) to (3,3) are
    // hidden and it first shows at (4,4).
    return bmpfixture::Indexed(8, 16, 16, {kBlack, kWhite},
                               [](int x, int y) { return x < 4 && y < 4 ? 1 : 0; });
}

// The defaults describe a run that did not end normally: -1 equals no exit code the tests expect.
struct Run {
    int exitCode = -1;
    bool outputWritten = false;
    QImage image;
};

Run Thumbnail(const QTemporaryDir &dir, const QByteArray &input, const QStringList &size) {
    const QString in = dir.filePath(QStringLiteral("in.pac"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    fixture::WriteFile(in, input);
    // A file left from an earlier run would be taken for this run's output.
    QFile::remove(out);
    QProcess process;
    process.start(QStringLiteral(TASTRELL_THUMBNAILER), QStringList{size} << in << out);
    Run run;
    // A timeout or a crash returns the default Run, so the caller's exit code comparison fails.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.outputWritten = QFile::exists(out);
    // When there is no readable output the load fails and the image stays null.
    run.image.load(out);
    return run;
}
// The thumbnailer run with the input path as bytes (QProcess would encode it as UTF-8): its exit code,
// or -1 when it is still running after 20 s (then it is killed). fileSizeLimit, when not 0, is set on
// it as "ulimit -f" would, in bytes.
int ThumbnailBytes(const QByteArray &in, const QByteArray &out, rlim_t fileSizeLimit = 0) {
    const QByteArray program(TASTRELL_THUMBNAILER);
    const pid_t pid = fork();
    if (pid == 0) {
        if (fileSizeLimit != 0) {
            // The soft and the hard limit are both set. This happens in the child, so the test
            // process keeps its own limits, and the setting survives execv.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const char *args[] = {program.constData(), "-s", "64", in.constData(), out.constData(), nullptr};
        execv(args[0], const_cast<char **>(args));
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process, and 127 matches no expected code.
        _exit(127);
    }
    for (int waited = 0; waited < kPatienceMs / 10; ++waited) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child is still running. Death by a signal
        // gives -2, which keeps it apart from the timeout's -1 and from real exit codes.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        QTest::qSleep(10);
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that no zombie process remains.
    waitpid(pid, nullptr, 0);
    return -1;
}
} // namespace

// The thumbnailer program as file managers run it.
class TestThumbnailer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls each _data slot first, then runs the slot of the same name once per row.
    void goodFile_data();
    void goodFile();
    void refused_data();
    void refused();
    void inputPath_data();
    void inputPath();
    void outputInPlace_data();
    void outputInPlace();
};

void TestThumbnailer::goodFile_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("side"); // the thumbnail's width and height
    QTest::newRow("normal, 128") << 128 << 128;
    QTest::newRow("large, 256") << 256 << 256;
    // The 16-pixel picture grows by a whole factor: 100 / 16 gives 6, and 6 * 16 is 96.
    QTest::newRow("not a multiple of 16") << 100 << 96;
    QTest::newRow("smaller than the picture") << 8 << 8;
}

void TestThumbnailer::goodFile() {
    QFETCH(int, size);
    QFETCH(int, side);
    QTemporaryDir dir;
    const Run run = Thumbnail(dir, fixture::WithPictures(Picture(), Mask()),
                              {QStringLiteral("-s"), QString::number(size)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.image.isNull());
    QCOMPARE(run.image.size(), QSize(side, side));
    QVERIFY(run.image.hasAlphaChannel());
    // Every output pixel is the picture pixel it enlarges: no smoothing, mask as transparency.
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Integer division maps an output pixel back to its source. With side 96, x from 0 to
            // 5 gives 0 and x = 95 gives 15; with side 8, x = 3 gives 6, so every second source
            // pixel is used.
            const int px = x * 16 / side;
            const int py = y * 16 / side;
            const QRgb got = run.image.pixel(x, y);
            if (px < 4 && py < 4) {
                // Only the alpha is compared; the colour under a transparent pixel is left open.
                QVERIFY2(qAlpha(got) == 0,
                         qPrintable(QStringLiteral("(%1,%2) not transparent").arg(x).arg(y)));
                continue;
            }
            const QRgb want = px == py ? kRed : kBlue;
            QVERIFY2(
                got == (want | 0xff000000u),
                qPrintable(QStringLiteral("(%1,%2): %3").arg(x).arg(y).arg(got, 8, 16, QLatin1Char('0'))));
        }
    }
}

void TestThumbnailer::refused_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("size");
    QTest::addColumn<int>("exitCode");
    const QStringList normal{QStringLiteral("-s"), QStringLiteral("128")};
    QByteArray broken = fixture::WithPictures(Picture(), Mask());
    // Picture 1 starts at offset 904, right after the header, and a bitmap's file header takes 14
    // bytes, so this is byte 918.
    broken[904 + 14] = 99; // picture 1's info header size: no bitmap has that layout
    QByteArray noMagic = fixture::WithPictures(Picture(), Mask());
    // The replacement has the same length, so both pictures stay at their offsets.
    noMagic.replace(4, 4, "XXXX");
    QTest::newRow("picture 1 does not decode") << broken << normal << 1;
    QTest::newRow("no picture after the header") << fixture::NewDocument().left(904) << normal << 1;
    QTest::newRow("proxy auto-config script")
        << QByteArray("function FindProxyForURL(url, host) {\n  return \"DIRECT\";\n}\n") << normal << 1;
    QTest::newRow("pictures but no snack signature") << noMagic << normal << 1;
    QTest::newRow("empty file") << QByteArray() << normal << 1;
    // The input is good here, so the size argument alone causes the refusal.
    QTest::newRow("size not a number") << fixture::WithPictures(Picture(), Mask())
                                       << QStringList{QStringLiteral("-s"), QStringLiteral("big")} << 2;
}

void TestThumbnailer::refused() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, size);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const Run run = Thumbnail(dir, input, size);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.outputWritten);
}

void TestThumbnailer::inputPath_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("kind"); // file, fifo or long
    QTest::addColumn<int>("exitCode");
    // These bytes are not valid UTF-8, so the name has to reach the program unconverted.
    QTest::newRow("Shift-JIS name") << QByteArray("\x83\x50\x81\x5b\x83\x4c.pac") << QStringLiteral("file")
                                    << 0;
    // If the program waited for a writer, the run would time out and give -1 instead of 1.
    QTest::newRow("FIFO, refused without waiting") << QByteArray("pipe.pac") << QStringLiteral("fifo") << 1;
    QTest::newRow("longer than a snack file") << QByteArray("long.pac") << QStringLiteral("long") << 1;
}

void TestThumbnailer::inputPath() {
    QFETCH(QByteArray, name);
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    TestFolder dir;
    const QByteArray in = QFile::encodeName(dir.path()) + '/' + name;
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out.png")));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(in.constData(), 0600), 0);
    } else {
        QByteArray bytes = fixture::WithPictures(Picture(), Mask());
        // Pads a good file to exactly kDocumentBufferSize, one byte more than the thumbnailer
        // accepts.
        if (kind == QLatin1String("long"))
            bytes.append(QByteArray(kDocumentBufferSize - bytes.size(), '\0'));
        QVERIFY(fixture::WriteNativeFile(in, bytes));
    }
    QCOMPARE(ThumbnailBytes(in, out), exitCode);
    QCOMPARE(QFile::exists(QFile::decodeName(out)), exitCode == 0);
}

void TestThumbnailer::outputInPlace_data() {
    QTest::addColumn<QByteArray>("before"); // the output file's contents before the run; "-" for none
    QTest::addColumn<bool>("goodInput");
    QTest::addColumn<int>("fileSizeLimit"); // 0 for none
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the caller's empty file") << QByteArray() << true << 0 << 0;
    QTest::newRow("the caller's file, longer than the thumbnail") << QByteArray(20000, 'x') << true << 0 << 0;
    QTest::newRow("the caller's file, input refused") << QByteArray() << false << 0 << 1;
    // The limit of 100 bytes stops the PNG partway. The program has to survive the failed write
    // and return 1; being killed by the signal would show as -2.
    QTest::newRow("the caller's file, write cut short") << QByteArray() << true << 100 << 1;
    // An empty array already means an empty file, so "-" stands for no file.
    QTest::newRow("no file, write cut short") << QByteArrayLiteral("-") << true << 100 << 1;
}

// tumbler creates the output file, keeps it open and reads the thumbnail through that descriptor once
// the thumbnailer has exited: the PNG must go into that very file. A thumbnail that cannot be written
// whole leaves the caller's file empty and no file of the thumbnailer's own.
void TestThumbnailer::outputInPlace() {
    QFETCH(QByteArray, before);
    QFETCH(bool, goodInput);
    QFETCH(int, fileSizeLimit);
    QFETCH(int, exitCode);
    TestFolder dir;
    const QByteArray in = QFile::encodeName(dir.filePath(QStringLiteral("in.pac")));
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out.png")));
    QVERIFY(fixture::WriteNativeFile(in, goodInput ? fixture::WithPictures(Picture(), Mask())
                                                   : fixture::NewDocument().left(904)));
    const bool callersFile = before != "-";
    int held = -1;
    if (callersFile) {
        QVERIFY(fixture::WriteNativeFile(out, before));
        // Opened before the run, so the descriptor stays with this very file even if another were
        // renamed over the path. O_CLOEXEC keeps the thumbnailer from inheriting it.
        held = open(out.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
    }
    QCOMPARE(ThumbnailBytes(in, out, static_cast<rlim_t>(fileSizeLimit)), exitCode);

    // What the caller reads through the descriptor it held, from the start.
    QByteArray seen;
    if (held >= 0) {
        char chunk[4096];
        // Reads at offset seen.size(), which starts at 0 and grows with each chunk, until end of
        // file or an error.
        for (ssize_t got; (got = pread(held, chunk, sizeof chunk, seen.size())) > 0;)
            seen.append(chunk, got);
        close(held);
    }
    if (exitCode == 0) {
        QImage image;
        QVERIFY(image.loadFromData(seen, "PNG"));
        QCOMPARE(image.size(), QSize(64, 64));
        // The path and the held descriptor must give the same bytes, so a thumbnail put in a new
        // file would fail here or above.
        QCOMPARE(fixture::ReadFile(QFile::decodeName(out)), seen);
        return;
    }
    // After a failure the caller's file must still be there, while one the thumbnailer made must
    // be gone.
    QCOMPARE(QFile::exists(QFile::decodeName(out)), callersFile);
    if (callersFile) {
        QCOMPARE(seen, QByteArray());
        QCOMPARE(QFileInfo(QFile::decodeName(out)).size(), 0);
    }
}

// No display is needed: QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
