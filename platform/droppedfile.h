#pragma once

#include <QString>

class QMimeData;

namespace platform {

// The local file or folder a drag carries: the first URL when it names a local path, else empty.
// Dragged text and remote URLs give nothing.
QString DroppedLocalPath(const QMimeData *data);

} // namespace platform
