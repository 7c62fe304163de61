#include "platform/droppedfile.h"

#include <QMimeData>
#include <QUrl>

namespace platform {

QString DroppedLocalPath(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

} // namespace platform
