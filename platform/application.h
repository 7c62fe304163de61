#pragma once

#include <QApplication>
#include <QFont>
#include <QString>

// The application object: reports errors that escape an event handler in the standard error box
// and carries on, as the event loop of a desktop program should.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application's title, shown in the task bar and as the caption of the standard error box.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The designed Japanese UI font at a pixel height, with the fallbacks this platform has.
QFont DesignFont(int pixelSize, bool bold = false);
