#pragma once

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QString>

#include <future>

// Reads the system's font configuration on a thread of its own: parsing it is most of what the first
// text drawn costs. A base of the application object, made before Qt's, so that it runs while Qt
// connects to the display.
struct FontConfigurationLoad {
    FontConfigurationLoad();
    std::future<void> loaded;
};

// The application object: reports errors that escape an event handler in the standard error box
// and carries on, as the event loop of a desktop program should. Qt's own texts are Japanese. When it is
// made, the font configuration has been read.
class TApplication : private FontConfigurationLoad, public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

class QTranslator;

// Installs Qt's Japanese translations (buttons of message boxes, file dialogs), whatever the system's
// locale, and gives the translator, owned by the application; null when they are not installed, and
// Qt's texts stay English.
QTranslator *LoadJapaneseTranslations();

// The application's title, shown in the task bar and as the caption of the standard error box.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// A PNG picture built into the program, read as PNG without asking every image plug-in whether it knows
// the file first (that loads them all); null when it does not read.
QImage BuiltInPicture(const QString &resource);
// The program's icon for its windows, in every size it is built with.
void SetApplicationIcon();

// The designed Japanese UI font at a pixel height, with the fallbacks this platform has.
QFont DesignFont(int pixelSize, bool bold = false);
