// Every system call of a save failed in turn, cut short, or the process stopped just before it, on each
// path of the writer and through each program that saves (the window, tastrell-cli set, new and
// extract). Afterwards the file is the old one or the new one byte for byte (after the next open puts
// back a save in place that a crash cut short), the result or exit status says which, nothing is left
// beside it once the next save in the folder has run, and its owner, group, mode and links are kept.
// The faults come through the writer's system-call seam (platform/syscalls.h); a stop is a child
// process ending itself (_exit) just before the call.
#include "app/tfmain.h"
#include "cli/clicommands.h"
#include "platform/bitmap.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "platform/syscalls.h"
#include "tests/permissions.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::sys::Call;

namespace {

constexpr int kStoppedExit = 77;

// What the seam does on one run: it counts the calls, and at call number at (from 1) fails it, cuts it
// short, or ends the process before it; ShortThenStop cuts call at short and ends the process before
// the next one.
struct Fault {
    enum Kind { None, Fail, Short, Stop, ShortThenStop };
    Kind kind = None;
    int at = 0;
    int err = EIO;
    int count = 0;
    QList<Call> calls;
};

Fault At(Fault::Kind kind, int at, int err = EIO) {
    Fault fault;
    fault.kind = kind;
    fault.at = at;
    fault.err = err;
    return fault;
}

platform::sys::Verdict Hook(Call call, void *context) {
    auto *fault = static_cast<Fault *>(context);
    const int number = ++fault->count;
    fault->calls.append(call);
    if (fault->kind == Fault::ShortThenStop && number == fault->at + 1)
        ::_exit(kStoppedExit);
    if (number != fault->at)
        return {};
    switch (fault->kind) {
    case Fault::Fail:
        return {fault->err, false};
    case Fault::Short:
    case Fault::ShortThenStop:
        return {0, true};
    case Fault::Stop:
        ::_exit(kStoppedExit);
    case Fault::None:
        break;
    }
    return {};
}

// The seam answers through fault while this lives.
class Hooked {
public:
    explicit Hooked(Fault &fault) { platform::sys::SetHook(Hook, &fault); }
    ~Hooked() { platform::sys::SetHook(nullptr, nullptr); }
    Hooked(const Hooked &) = delete;
    Hooked &operator=(const Hooked &) = delete;
};

// Runs body in a child process under fault; the child's exit code, kStoppedExit when the fault ended it.
int InChild(const std::function<int()> &body, Fault fault) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::sys::SetHook(Hook, &fault);
        const int code = body();
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool Transfers(Call call) {
    return call == Call::Write || call == Call::Pwrite || call == Call::Pread;
}

QByteArray Pattern(int size, char seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 % 61);
    return bytes;
}

QStringList Entries(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The folder where this user's saves record the temporaries they make.
QString RecordsOfTemporaries() {
    return QFileInfo(QFile::decodeName(platform::UnfinishedSavesFolder())).path() +
           QStringLiteral("/temporaries");
}

// The ways into the writer.
enum class Way {
    Replace,      // a file of another owner, replaced by a new file
    HardLink,     // a file with a second name, written in place
    LockedFolder, // a file in a folder that takes no new file, written in place
    NewFile,      // no file yet
    NewFileOnly,  // no file yet, and none may be replaced (tastrell-cli new without --force)
};

// One target and its folder, made afresh for every run, with the records of saves in place kept in a
// state folder of its own.
class Scene {
public:
    explicit Scene(Way way, const QByteArray &old, const QByteArray &fresh)
        : m_way(way), m_old(old), m_fresh(fresh), m_savedState(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        m_path = m_dir.filePath(QStringLiteral("a.pac"));
        m_hadOld = way != Way::NewFile && way != Way::NewFileOnly;
        if (m_hadOld) {
            fixture::WriteFile(m_path, old);
            QVERIFY(::chmod(native().constData(), 0640) == 0);
            if (way == Way::Replace && ::geteuid() == 0)
                QVERIFY(::chown(native().constData(), 4242, 4343) == 0);
            if (way == Way::HardLink)
                QVERIFY(::link(native().constData(),
                               QFile::encodeName(m_dir.filePath(QStringLiteral("b.pac"))).constData()) == 0);
            ::stat(native().constData(), &m_before);
        }
        m_names = Entries(m_dir.path());
        if (way == Way::LockedFolder)
            ::chmod(QFile::encodeName(m_dir.path()).constData(), 0555);
    }
    ~Scene() {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        if (m_savedState.isNull())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", m_savedState);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    QString path() const { return m_path; }
    QByteArray native() const { return QFile::encodeName(m_path); }
    QString folder() const { return m_dir.path(); }

    // The writer's own save, as every program calls it.
    platform::SaveResult save() const {
        std::unique_ptr<RespectPermissions> respect;
        if (m_way == Way::LockedFolder)
            respect = std::make_unique<RespectPermissions>();
        platform::SaveOptions options;
        options.createOnly = m_way == Way::NewFileOnly;
        return platform::SaveWholeFile(native(), m_fresh.constData(), m_fresh.size(), options);
    }

    // What is wrong with the disk after a run: saved is what the run reported (or, after a stop, the
    // file may be either); strayAllowed when the failed call was one that removes a leftover. Empty when
    // all is well.
    QString problems(std::optional<bool> saved, bool strayAllowed) const {
        // A reader's next open puts back a save in place that a stop cut short.
        platform::RecoverUnfinishedSave(native());
        QString problem = contents(saved);
        if (!problem.isEmpty())
            return problem;
        if (!strayAllowed && (problem = leftovers()) != QString())
            return problem;
        // The next save in the folder removes whatever a stopped one left, and succeeds.
        if (const platform::SaveResult again = save(); !again.ok() && m_way != Way::NewFileOnly)
            return QStringLiteral("the next save failed: %1").arg(again.err);
        return leftovers();
    }

private:
    QString contents(std::optional<bool> saved) const {
        QFile file(m_path);
        const bool exists = file.open(QIODevice::ReadOnly);
        const QByteArray now = exists ? file.readAll() : QByteArray();
        const bool isNew = exists && now == m_fresh;
        const bool isOld = m_hadOld ? exists && now == m_old : !exists;
        if (!isNew && !isOld)
            return QStringLiteral("the file is neither old nor new (%1 bytes, exists %2)")
                .arg(now.size())
                .arg(exists);
        if (saved && *saved != isNew)
            return QStringLiteral("the save said %1 but the file is the %2 one")
                .arg(*saved ? QStringLiteral("done") : QStringLiteral("failed"),
                     isNew ? QStringLiteral("new") : QStringLiteral("old"));
        struct stat now_;
        if (!exists || ::stat(native().constData(), &now_) != 0)
            return QString();
        if (m_hadOld) {
            if (now_.st_uid != m_before.st_uid || now_.st_gid != m_before.st_gid)
                return QStringLiteral("owner %1:%2, was %3:%4")
                    .arg(now_.st_uid)
                    .arg(now_.st_gid)
                    .arg(m_before.st_uid)
                    .arg(m_before.st_gid);
            if ((now_.st_mode & 07777) != (m_before.st_mode & 07777))
                return QStringLiteral("mode %1, was %2")
                    .arg(now_.st_mode & 07777, 0, 8)
                    .arg(m_before.st_mode & 07777, 0, 8);
            if (now_.st_nlink != m_before.st_nlink)
                return QStringLiteral("%1 links, was %2").arg(now_.st_nlink).arg(m_before.st_nlink);
        }
        if (m_way == Way::HardLink) {
            struct stat link;
            if (::stat(QFile::encodeName(m_dir.filePath(QStringLiteral("b.pac"))).constData(), &link) != 0 ||
                link.st_ino != now_.st_ino)
                return QStringLiteral("the second name no longer names the file");
        }
        return QString();
    }

    QString leftovers() const {
        QStringList expected = m_names;
        if (!m_hadOld && QFile::exists(m_path))
            expected.append(QStringLiteral("a.pac"));
        expected.sort();
        if (Entries(m_dir.path()) != expected)
            return QStringLiteral("folder holds %1").arg(Entries(m_dir.path()).join(QLatin1Char(' ')));
        for (const QString &records :
             {QFile::decodeName(platform::UnfinishedSavesFolder()), RecordsOfTemporaries()})
            if (!Entries(records).isEmpty())
                return QStringLiteral("records left: %1").arg(Entries(records).join(QLatin1Char(' ')));
        return QString();
    }

    Way m_way;
    QByteArray m_old;
    QByteArray m_fresh;
    QByteArray m_savedState;
    TestFolder m_dir;
    QTemporaryDir m_state;
    QString m_path;
    bool m_hadOld = false;
    struct stat m_before {};
    QStringList m_names;
};

// Each fault at each call of a run that calls, in order, calls: the runs' descriptions and faults.
struct Run {
    QString what;
    Fault fault;
};
QList<Run> RunsOver(const QList<Call> &calls) {
    QList<Run> runs;
    for (int at = 1; at <= calls.size() + 1; ++at) {
        const bool past = at > calls.size();
        const QString name =
            past ? QStringLiteral("the end") : QString::fromLatin1(platform::sys::CallName(calls[at - 1]));
        const QString where = QStringLiteral("call %1 of %2 (%3)").arg(at).arg(calls.size()).arg(name);
        if (!past) {
            for (int err : {EIO, EACCES, ENOSPC})
                runs.append(
                    {QStringLiteral("%1 failed with %2").arg(where).arg(err), At(Fault::Fail, at, err)});
            if (Transfers(calls[at - 1])) {
                runs.append({where + QStringLiteral(" cut short"), At(Fault::Short, at)});
                runs.append(
                    {where + QStringLiteral(" cut short, then a stop"), At(Fault::ShortThenStop, at)});
            }
        }
        runs.append({QStringLiteral("a stop before ") + where, At(Fault::Stop, at)});
    }
    return runs;
}

bool IsStop(const Fault &fault) {
    return fault.kind == Fault::Stop || fault.kind == Fault::ShortThenStop;
}

// Whether a failed call may leave a stray file until the next save: only a failed removal.
bool RemovalFailed(const Fault &fault, const QList<Call> &calls) {
    return fault.kind == Fault::Fail && fault.at <= calls.size() && calls[fault.at - 1] == Call::Unlink;
}

// The status tastrell-cli would exit with, run in this process; output thrown away.
int Cli(const QStringList &arguments) {
    FILE *sink = std::fopen("/dev/null", "w");
    FILE *none = std::fopen("/dev/null", "r");
    QList<QByteArray> bytes{QByteArrayLiteral("tastrell-cli")};
    for (const QString &argument : arguments)
        bytes.append(QFile::encodeName(argument));
    const int status = RunCli(bytes, sink, sink, none);
    std::fclose(none);
    std::fclose(sink);
    return status;
}

// A snack named name, with calories.
QByteArray Snack(const QString &name, uint32_t calories) {
    QByteArray bytes = fixture::Named(name);
    HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())).calories = calories;
    return bytes;
}
} // namespace

class TestSaveFault : public QObject {
    Q_OBJECT
private slots:
    void writer_data();
    void writer();
    void cli_data();
    void cli();
    void window_data();
    void window();
};

void TestSaveFault::writer_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("fresh");
    QTest::newRow("replaced by a new file") << int(Way::Replace) << Pattern(6000, 'a') << Pattern(9000, 'B');
    QTest::newRow("in place, second name, shorter")
        << int(Way::HardLink) << Pattern(61540, 'c') << Pattern(4096, 'D');
    QTest::newRow("in place, locked folder, longer")
        << int(Way::LockedFolder) << Pattern(3000, 'e') << Pattern(7000, 'F');
    QTest::newRow("new file") << int(Way::NewFile) << QByteArray() << Pattern(3572, 'g');
    QTest::newRow("new file only") << int(Way::NewFileOnly) << QByteArray() << Pattern(3572, 'h');
}

void TestSaveFault::writer() {
    QFETCH(int, way);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    if (Way(way) == Way::Replace && ::geteuid() != 0)
        QSKIP("only root can give the file another owner");
    if (Way(way) == Way::LockedFolder && !RespectPermissions().active() && ::geteuid() == 0)
        QSKIP("cannot give up the right to write any folder");

    Fault counting;
    {
        Scene scene(Way(way), old, fresh);
        Hooked hooked(counting);
        QVERIFY(scene.save().ok());
    }
    QVERIFY(counting.count > 10);
    // The path taken is the one the row names.
    const bool inPlace = counting.calls.contains(Call::Pwrite);
    QCOMPARE(inPlace, Way(way) == Way::HardLink || Way(way) == Way::LockedFolder);

    for (const Run &run : RunsOver(counting.calls)) {
        Scene scene(Way(way), old, fresh);
        std::optional<bool> saved;
        if (IsStop(run.fault)) {
            const int code = InChild([&scene] { return scene.save().ok() ? 0 : 1; }, run.fault);
            QVERIFY2(code == 0 || code == 1 || code == kStoppedExit, qPrintable(run.what));
            if (code != kStoppedExit)
                saved = code == 0;
        } else {
            Fault fault = run.fault;
            platform::SaveResult result;
            {
                Hooked hooked(fault);
                result = scene.save();
            }
            saved = result.ok();
        }
        const QString problem =
            scene.problems(saved, IsStop(run.fault) || RemovalFailed(run.fault, counting.calls));
        QVERIFY2(problem.isEmpty(), qPrintable(run.what + QStringLiteral(": ") + problem));
    }
}

void TestSaveFault::cli_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("secondName");
    QTest::newRow("set") << QStringLiteral("set") << false;
    QTest::newRow("set, in place") << QStringLiteral("set") << true;
    QTest::newRow("new") << QStringLiteral("new") << false;
    QTest::newRow("extract") << QStringLiteral("extract") << false;
}

void TestSaveFault::cli() {
    QFETCH(QString, command);
    QFETCH(bool, secondName);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QByteArray old = Snack(QStringLiteral("まえ"), 100);
    const QByteArray changed = Snack(QStringLiteral("あと"), 100);

    // Each run in a folder of its own; the command line and what a done run leaves, file by file.
    struct Setup {
        TestFolder dir;
        QStringList arguments;
        QHash<QString, QByteArray> before;
        QHash<QString, QByteArray> after;
    };
    const auto prepare = [&](Setup &s) {
        const QString snack = s.dir.filePath(QStringLiteral("a.pac"));
        if (command != QStringLiteral("new")) {
            fixture::WriteFile(snack, old);
            s.before[QStringLiteral("a.pac")] = old;
        }
        if (secondName) {
            QVERIFY(::link(QFile::encodeName(snack).constData(),
                           QFile::encodeName(s.dir.filePath(QStringLiteral("b.pac"))).constData()) == 0);
            s.before[QStringLiteral("b.pac")] = old;
        }
        s.after = s.before;
        if (command == QStringLiteral("set")) {
            s.arguments = {command, snack, QStringLiteral("--name"), QStringLiteral("あと")};
            s.after[QStringLiteral("a.pac")] = changed;
            if (secondName)
                s.after[QStringLiteral("b.pac")] = changed;
        } else if (command == QStringLiteral("new")) {
            s.arguments = {command, snack};
            s.after[QStringLiteral("a.pac")] = fixture::NewDocument();
        } else {
            s.arguments = {command, snack, QStringLiteral("--bmp"), QStringLiteral("--out"), s.dir.path()};
            s.after[QStringLiteral("a1.bmp")] = QByteArray();
            s.after[QStringLiteral("a2.bmp")] = QByteArray();
        }
    };
    // Empty when the folder holds exactly the files before or after (extracted pictures each whole or
    // absent), and the exit status says which; temporary files left by a stop are looked at later.
    const auto problems = [&](const Setup &s, std::optional<int> code, bool leftoversLater) {
        QHash<QString, QByteArray> now;
        for (const QString &name : Entries(s.dir.path()))
            if (!leftoversLater || !name.startsWith(QStringLiteral(".tastrell-")))
                now[name] = fixture::ReadFile(s.dir.filePath(name));
        if (command == QStringLiteral("extract")) {
            const bool both =
                now.contains(QStringLiteral("a1.bmp")) && now.contains(QStringLiteral("a2.bmp"));
            for (const QString &name : {QStringLiteral("a1.bmp"), QStringLiteral("a2.bmp")})
                if (now.contains(name) && Bitmap().loadBmp(now.value(name)) == false)
                    return QStringLiteral("%1 is broken").arg(name);
            now.remove(QStringLiteral("a1.bmp"));
            now.remove(QStringLiteral("a2.bmp"));
            if (now != s.before)
                return QStringLiteral("the snack file changed");
            if (code && (*code == 0) != both)
                return QStringLiteral("exit %1 with both pictures %2").arg(*code).arg(both);
            return QString();
        }
        const bool isAfter = now == s.after;
        if (!isAfter && now != s.before)
            return QStringLiteral("the folder holds %1").arg(QStringList(now.keys()).join(QLatin1Char(' ')));
        if (code && (*code == 0) != isAfter)
            return QStringLiteral("exit %1 but the files are the %2 ones")
                .arg(*code)
                .arg(isAfter ? QStringLiteral("new") : QStringLiteral("old"));
        return QString();
    };

    Fault counting;
    {
        Setup s;
        prepare(s);
        Hooked hooked(counting);
        QCOMPARE(Cli(s.arguments), 0);
    }
    for (const Run &run : RunsOver(counting.calls)) {
        Setup s;
        prepare(s);
        std::optional<int> code;
        if (IsStop(run.fault)) {
            const int status = InChild([&s] { return Cli(s.arguments); }, run.fault);
            if (status != kStoppedExit)
                code = status;
            platform::RecoverUnfinishedSave(QFile::encodeName(s.dir.filePath(QStringLiteral("a.pac"))));
        } else {
            Fault fault = run.fault;
            Hooked hooked(fault);
            code = Cli(s.arguments);
        }
        const bool leftoversLater = IsStop(run.fault) || RemovalFailed(run.fault, counting.calls);
        const QString problem = problems(s, code, leftoversLater);
        QVERIFY2(problem.isEmpty(), qPrintable(run.what + QStringLiteral(": ") + problem));
        // The next run in the folder removes whatever a stopped or failed one left, and succeeds.
        QStringList again = s.arguments;
        if (command != QStringLiteral("set"))
            again.append(QStringLiteral("--force"));
        QVERIFY2(Cli(again) == 0, qPrintable(run.what));
        QStringList expected = s.after.keys();
        expected.sort();
        QVERIFY2(Entries(s.dir.path()) == expected,
                 qPrintable(run.what + QStringLiteral(": ") + Entries(s.dir.path()).join(QLatin1Char(' '))));
        QVERIFY2(Entries(QFile::decodeName(platform::UnfinishedSavesFolder())).isEmpty(),
                 qPrintable(run.what + QStringLiteral(": a record was left")));
        QVERIFY2(Entries(RecordsOfTemporaries()).isEmpty(),
                 qPrintable(run.what + QStringLiteral(": a record of a temporary was left")));
    }
    qunsetenv("XDG_STATE_HOME");
}

void TestSaveFault::window_data() {
    QTest::addColumn<bool>("secondName");
    QTest::newRow("update, replaced by a new file") << false;
    QTest::newRow("update, in place") << true;
}

void TestSaveFault::window() {
    QFETCH(bool, secondName);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QByteArray old = Snack(QStringLiteral("まえ"), 100);

    // The window with a.pac open and its calories edited to 777; "更新" is pressed by update().
    struct Window {
        Program p;
        QString path;
        void open(const QByteArray &old, bool secondName) {
            path = p.path(QStringLiteral("a.pac"));
            fixture::WriteFile(path, old);
            if (secondName)
                QVERIFY(::link(QFile::encodeName(path).constData(),
                               QFile::encodeName(p.path(QStringLiteral("b.pac"))).constData()) == 0);
            // Listed, and a.pac, the entry after the new snack, opened.
            p.main().findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
            p.main().ScanFolder(ScanMode::Restart);
            p.main().CurrentRow = 1;
            p.main().ScanFolder(ScanMode::Redraw);
            p.main().header().calories = 777;
            p.main().MarkModified();
        }
        void update() { p.main().findChild<QPushButton *>(QStringLiteral("Button1"))->click(); }
    };

    // The file as an update that is done writes it: the edit, and both pictures stored again.
    QByteArray expected;
    Fault counting;
    {
        Window w;
        w.open(old, secondName);
        Hooked hooked(counting);
        w.update();
        expected = fixture::ReadFile(w.path);
        QVERIFY(w.p.messages().entries().isEmpty());
        QVERIFY(!w.p.main().modified());
        QCOMPARE(HeaderOf(reinterpret_cast<const uint8_t *>(expected.constData())).calories, 777u);
    }
    for (const Run &run : RunsOver(counting.calls)) {
        if (IsStop(run.fault))
            continue; // the window's stops are the writer's own, run above in a process of its own
        Window w;
        w.open(old, secondName);
        Fault fault = run.fault;
        {
            Hooked hooked(fault);
            w.update();
        }
        const QByteArray now = fixture::ReadFile(w.path);
        const bool saved = !w.p.main().modified();
        QVERIFY2(now == (saved ? expected : old), qPrintable(run.what));
        // A save that did not happen said so, and kept the edit.
        QVERIFY2(saved == w.p.messages().entries().isEmpty(), qPrintable(run.what));
        if (!saved) {
            QCOMPARE(w.p.messages().entries().first().caption, QStringLiteral("セーブエラー"));
            QCOMPARE(uint32_t(w.p.main().header().calories), 777u);
            QVERIFY(w.p.main().findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled());
        }
        if (secondName)
            QVERIFY2(fixture::ReadFile(w.p.path(QStringLiteral("b.pac"))) == now, qPrintable(run.what));
        if (!RemovalFailed(run.fault, counting.calls)) {
            QStringList expected{QStringLiteral("a.pac")};
            if (secondName)
                expected.append(QStringLiteral("b.pac"));
            QVERIFY2(Entries(w.p.folder()) == expected,
                     qPrintable(run.what + Entries(w.p.folder()).join(QLatin1Char(' '))));
        }
    }
    qunsetenv("XDG_STATE_HOME");
}

QTEST_MAIN(TestSaveFault)
#include "tst_savefault.moc"
