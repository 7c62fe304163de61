#include "platform/privatetemp.h"

namespace platform {
namespace {
QString g_folder;
}

void SetPrivateTempFolder(const QString &folder) { g_folder = folder; }

QString PrivateTempFolder() { return g_folder; }

QString PrivateTempPath(const QString &fileName) {
    return g_folder.isEmpty() ? fileName : g_folder + QLatin1Char('/') + fileName;
}
} // namespace platform
