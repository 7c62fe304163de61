#pragma once

#include <QByteArray>

class QMimeData;

namespace platform {

// The local file or folder a drag carries, as the system's bytes (a name that is not UTF-8, such as a
// Shift-JIS one, comes through as it is on disk): the first URL when it names a local path, else
// empty. Dragged text and remote URLs give nothing.
QByteArray DroppedLocalPath(const QMimeData *data);

} // namespace platform
