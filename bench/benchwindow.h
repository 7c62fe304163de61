#pragma once

// The main window of the benchmarks that time windows, made as the program makes it.
#include "app/tfmain.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "ui_FMain.h"

#include <QTemporaryDir>

#include <memory>

namespace bench {

// A main window with folder in its folder field, not listed yet: settings left alone (-r), a private
// temporary folder of its own, set before the window is made, and its message boxes recorded, none shown.
struct MainWindow {
    QTemporaryDir privateFolder;
    MessageRecorder messages;
    std::unique_ptr<TFMain> window;

    explicit MainWindow(const QString &folder) {
        platform::SetPrivateTempFolder(privateFolder.path());
        window = std::make_unique<TFMain>();
        window->SetRunModes(true, false);
        window->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(folder);
    }
    ~MainWindow() {
        window.reset();
        platform::SetPrivateTempFolder(QString());
    }
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;
};

} // namespace bench
