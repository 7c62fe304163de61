#pragma once

#include "app/options.h"

#include <QByteArray>

#include <memory>

class TFMain;

// The windows of the program's start: the splash shown and painted first, then the main window made and
// shown under it. The splash frees itself on its timer; the main window is the caller's, to run the
// event loop with. startPath is the file or folder to open, as the system's bytes; empty for none.
std::unique_ptr<TFMain> ShowStartWindows(const RunModes &modes, const QByteArray &startPath);
