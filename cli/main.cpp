// tastrell-cli: the snack file tools of the command line, over the same core library as the window.
#include "cli/clicommands.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A standard descriptor that is closed at start would be taken by the first file the program opens
// (Qt's event descriptor): output meant for the terminal would go into it, and the errors would name
// that file's complaints. Each closed one is opened on /dev/null against its direction, so that reading
// a closed standard input and writing a closed standard output still fail, with EBADF.
void OccupyClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Qt's own warnings (an image plugin's complaint, a missing runtime folder) are not this program's
// messages: every failure it meets is said once, in its own words, on standard error.
void DropQtMessages(QtMsgType type, const QMessageLogContext &, const QString &) {
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

int main(int argc, char **argv) {
    OccupyClosedStandardDescriptors();
    // A reader that goes away (| head) makes writes fail with EPIPE instead of ending the program in
    // the middle of a batch: the output's failure is reported once, and every file is still done.
    std::signal(SIGPIPE, SIG_IGN);
    qInstallMessageHandler(DropQtMessages);
    // The arguments as the system's bytes, before anything decodes them: a name that is not UTF-8 (a
    // Shift-JIS name copied from Windows media) names its file all the same.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tastrell-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TASTRELL_VERSION));
    return RunCli(arguments, stdout, stderr, stdin);
}
