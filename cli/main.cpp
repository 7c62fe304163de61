// tastrell-cli: the snack file tools of the command line, over the same core library as the window.
#include "cli/clicommands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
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
