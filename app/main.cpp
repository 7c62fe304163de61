#include "app/options.h"
#include "app/start.h"
#include "app/tfmain.h"
#include "platform/application.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv) {
    // The arguments as typed, before Qt takes its own out of argv, and those left to the program.
    QList<QByteArray> given;
    for (int i = 1; i < argc; ++i)
        given.append(argv[i]);
    // The help and the version are printed before anything connects to a display, so that they work
    // in a terminal without one.
    if (const StartInfo info = AskedForInfo(given); info != StartInfo::None) {
        const QByteArray text =
            (info == StartInfo::Help ? StartHelpText()
                                     : QStringLiteral("tastrell %1\n").arg(QStringLiteral(TASTRELL_VERSION)))
                .toUtf8();
        const bool written =
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size());
        return std::fflush(stdout) == 0 && written ? 0 : 1;
    }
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
