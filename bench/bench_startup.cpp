// Start-up to the main window's first expose, beside a bare Qt window of the same size, in the same
// run: each start is a new process, the two kinds taking turns. Needs a display (xvfb-run -a).
//   bench_startup [runs]       runs starts of each kind per folder (default 9); wall and CPU time
// The run keeps a connection of its own to the display, as a desktop's own programs do: an X server
// left with no client resets itself, and the next start would wait some tens of milliseconds for that.
#include "app/settingskeys.h"
#include "app/start.h"
#include "app/tfmain.h"
#include "bench/benchsupport.h"
#include "platform/application.h"
#include "platform/privatetemp.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Prints the time of the window's first expose and ends the process.
class FirstExpose : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            std::printf("%lld\n", static_cast<long long>(NowNs()));
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

int Child(int argc, char **argv, bool bare, const QString &folder, const QString &privateFolder) {
    FirstExpose watch;
    if (bare) {
        QApplication app(argc, argv);
        QWidget window;
        window.setFixedSize(500, 260); // the main window's size
        window.winId();
        window.windowHandle()->installEventFilter(&watch);
        window.show();
        return QApplication::exec();
    }
    // As the program starts, through the same code, with the settings of a folder of the run's own.
    TApplication app(argc, argv);
    SetApplicationIcon();
    platform::SetPrivateTempFolder(privateFolder); // the parent's: this process ends without cleaning up
    const std::unique_ptr<TFMain> main = ShowStartWindows(RunModes{}, QFile::encodeName(folder));
    // Made by its show; the first expose comes from the X server, through the event loop.
    main->windowHandle()->installEventFilter(&watch);
    return QApplication::exec();
}

struct Start {
    double wallMs = -1;
    double cpuMs = -1; // the child's user and system time
};

Start StartOnce(const char *self, const char *kind, const QByteArray &folder,
                const QByteArray &privateFolder) {
    const char *args[] = {self, "--child", kind, folder.constData(), privateFolder.constData(), nullptr};
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int64_t start = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, const_cast<char **>(args), environ) != 0)
        std::abort();
    close(fds[1]);
    char text[64] = {};
    const ssize_t got = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    if (got <= 0)
        return {};
    return {double(std::atoll(text) - start) / 1e6, bench::Ms(usage.ru_utime) + bench::Ms(usage.ru_stime)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, std::strcmp(argv[2], "bare") == 0, QFile::decodeName(argv[3]),
                     QFile::decodeName(argv[4]));
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 9;
    xcb_connection_t *display = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(display)) {
        std::fprintf(stderr, "bench_startup: no display\n");
        return 1;
    }
    std::printf("%8s %5s %10s %10s %10s %10s %7s %7s\n", "files", "ms", "bare_min", "bare_med", "prog_min",
                "prog_med", "min÷", "med÷");
    QTemporaryDir privateFolder;
    const QByteArray privatePath = QFile::encodeName(privateFolder.path());
    // The children read settings as the program does, from a configuration folder of the run's own: a
    // window position and a full folder history, never the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    {
        // Written by the same store, and under the same names, as the program's own.
        QSettings stored(settings::kOrganization, settings::kApplication);
        stored.setValue(settings::kPictureFolderKey, QStringLiteral("/tmp"));
        stored.setValue(settings::kLeftKey, 120);
        stored.setValue(settings::kTopKey, 80);
        for (int i = 0; i < settings::kFolderCount; ++i)
            stored.setValue(settings::FolderKey(i), QStringLiteral("/tmp/snacks/%1").arg(i));
        stored.sync();
        if (stored.status() != QSettings::NoError)
            std::abort();
    }
    for (const int count : {0, 1000, 10000}) {
        QByteArray folder;
        {
            // The folders are made in this process only; QCoreApplication is not needed for them.
            folder = QFile::encodeName(count > 0 ? bench::FolderOf(count).path() : QString());
        }
        QTemporaryDir empty;
        if (count == 0)
            folder = QFile::encodeName(empty.path());
        std::vector<Start> bare, program;
        for (int i = 0; i < runs; ++i) {
            bare.push_back(StartOnce(argv[0], "bare", folder, privatePath));
            program.push_back(StartOnce(argv[0], "program", folder, privatePath));
        }
        // Wall time to the first expose, and the CPU time the process had used by then.
        for (const bool wall : {true, false}) {
            std::vector<double> b, p;
            for (const Start &s : bare)
                b.push_back(wall ? s.wallMs : s.cpuMs);
            for (const Start &s : program)
                p.push_back(wall ? s.wallMs : s.cpuMs);
            const double bareMin = *std::min_element(b.begin(), b.end());
            const double programMin = *std::min_element(p.begin(), p.end());
            std::printf("%8d %5s %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f\n", count, wall ? "wall" : "cpu",
                        bareMin, Median(b), programMin, Median(p), programMin / bareMin,
                        Median(p) / Median(b));
        }
    }
    xcb_disconnect(display);
    return 0;
}
