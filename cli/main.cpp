// tastrell-cli: the snack file tools of the command line, over the same core library as the window.
#include "cli/clicommands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tastrell-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TASTRELL_VERSION));
    return RunCli(QCoreApplication::arguments(), stdout, stderr);
}
