#include "platform/application.h"

#include "platform/messagebox.h"

#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <exception>

namespace {
QString g_title;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    LoadJapaneseTranslations();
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
    QIcon icon;
    for (const int size : {16, 32, 48, 256})
        icon.addPixmap(
            QPixmap::fromImage(BuiltInPicture(QStringLiteral(":/icons/tastrell-%1.png").arg(size))));
    QApplication::setWindowIcon(icon);
}

QFont DesignFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
