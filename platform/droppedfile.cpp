#include "platform/droppedfile.h"

#include <QMimeData>
#include <QUrl>

namespace platform {

QByteArray DroppedLocalPath(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return QByteArray();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QByteArray();
    // The URL keeps bytes that are not UTF-8 percent-encoded; decoding the encoded path gives them
    // back, where a decoded QString would have replaced them.
    return QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1());
}

} // namespace platform
