#pragma once

#include <QApplication>
#include <QFont>
#include <QString>

// The application object: reports errors that escape an event handler in the standard error box
// and carries on, as the event loop of a desktop program should. Qt's own texts are Japanese.
class TApplication : public QApplication {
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

// The designed Japanese UI font at a pixel height, with the fallbacks this platform has.
QFont DesignFont(int pixelSize, bool bold = false);
