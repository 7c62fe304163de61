#include "platform/privatetemp.h"

namespace platform {
namespace {
QString g_folder;
}

void SetPrivateTempFolder(const QString &folder) {
    g_folder = folder;
}

QString PrivateTempFolder() {
    return g_folder;
}

QString PrivateTempPath(const QString &fileName) {
    // Without a private folder there is no place for the file: an empty path, which every open refuses,
    // never a bare name in whatever folder is current.
    return g_folder.isEmpty() ? QString() : g_folder + QLatin1Char('/') + fileName;
}
} // namespace platform
