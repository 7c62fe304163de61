#include "app/options.h"
#include "app/start.h"
#include "app/tfmain.h"
#include "platform/application.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"

#include <QDir>
#include <QTemporaryDir>

#include <exception>
#include <memory>

int main(int argc, char **argv) {
    // The arguments as typed, before Qt takes its own out of argv, and those left to the program.
    QList<QByteArray> given;
    for (int i = 1; i < argc; ++i)
        given.append(argv[i]);
    // A file-size limit makes a write fail with its error, never kills the program mid-save.
    platform::IgnoreFileSizeSignal();
    TApplication app(argc, argv);
    QList<QByteArray> left;
    for (int i = 1; i < argc; ++i)
        left.append(argv[i]);
    SetApplicationIcon();
    try {
        const StartRequest request = ParseCommandLine(given, left);
        const RunModes modes = request.modes;
        // The user's runtime folder is private and in memory on a desktop session; where no folder can be
        // made there (a runtime folder of another user after su), the system's temporary folder. With
        // no private folder at all the temporary bitmap has no place, and the first show says so.
        std::unique_ptr<QTemporaryDir> privateFolder;
        for (const QString &base : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()}) {
            if (base.isEmpty() || !QDir::isAbsolutePath(base))
                continue;
            privateFolder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tastrell-XXXXXX"));
            if (privateFolder->isValid())
                break;
            privateFolder.reset();
        }
        platform::SetPrivateTempFolder(privateFolder ? privateFolder->path() : QString());
        SetApplicationTitle(QStringLiteral("Tastrell２．０"));

        const std::unique_ptr<TFMain> main = ShowStartWindows(modes, request.path);
        QApplication::exec();
    } catch (const std::exception &e) {
        ShowApplicationError(QString::fromUtf8(e.what()));
    }
    return 0;
}
