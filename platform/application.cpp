#include "platform/application.h"

#include "platform/messagebox.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <exception>

#include <fontconfig/fontconfig.h>

namespace {
QString g_title;
}

// Loaded once for the process: Qt's own first call finds it done.
FontConfigurationLoad::FontConfigurationLoad() : loaded(std::async(std::launch::async, [] { FcInit(); })) {}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    LoadJapaneseTranslations();
    loaded.wait();
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowApplicationError(QString::fromUtf8(e.what()));
    }
    return false;
}

QTranslator *LoadJapaneseTranslations() {
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void SetApplicationTitle(const QString &title) {
    g_title = title;
}

QString ApplicationTitle() {
    return g_title;
}

QImage BuiltInPicture(const QString &resource) {
    QImageReader reader(resource, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void SetApplicationIcon() {
    // The sizes a window manager draws in title bars, task bars and window switchers. Every size is
    // decoded at start-up and sent to the X server for every window; desktops that know the program by
    // its desktop entry take larger sizes from the installed icon theme.
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(
            QPixmap::fromImage(BuiltInPicture(QStringLiteral(":/icons/tastrell-%1.png").arg(size))));
    QApplication::setWindowIcon(icon);
}

QFont DesignFont(int pixelSize, bool bold) {
    // Only the families installed, in this order: for a family that is not, Qt asks fontconfig for its
    // substitutes, which runs every rule of its configuration, at each new size and weight. Where none
    // is installed, fontconfig's substitutes for them are the best there is.
    static const QStringList families = [] {
        const QStringList wanted = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                                    QStringLiteral("Noto Sans CJK JP")};
        QStringList installed;
        for (const QString &family : wanted)
            if (QFontDatabase::hasFamily(family))
                installed << family;
        return installed.isEmpty() ? wanted : installed;
    }();
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
