#include "app/start.h"

#include "app/tfabout.h"
#include "app/tfmain.h"

#include <QApplication>
#include <QPointer>

std::unique_ptr<TFMain> ShowStartWindows(const RunModes &modes, const QByteArray &startPath) {
    // The splash frees itself on its timer, which may fire in any box of the first show.
    QPointer<TFAbout> splash = new TFAbout;
    splash->HideOkButton();
    splash->ShowModeLabels(modes.noRegistry, modes.debug);
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // The folder chooser, the picture editor and the name dialog are made when first opened.
    auto main = std::make_unique<TFMain>();
    main->SetRunModes(modes.noRegistry, modes.debug);
    main->SetStartPath(startPath);
    main->show();
    if (splash) {
        splash->raise();
        // The splash was the active window: once it closes, the keyboard focus goes to the main window,
        // where its list holds it, instead of to no window at all (X11 without a window manager, or one
        // that activates nothing when a window closes).
        QObject::connect(splash, &QDialog::finished, main.get(), [window = main.get(), splash] {
            QWidget *active = QApplication::activeWindow();
            if (!active || active == splash)
                window->activateWindow();
        });
    }
    return main;
}
