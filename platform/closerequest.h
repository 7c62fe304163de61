#pragma once

class QWidget;

namespace platform {

// A close request from outside (a window manager, a desktop tool that addresses the program's windows
// by class or process) that reaches one of the program's tooltips closes the given window too: the
// tooltip is the program's second window on screen, has no close box of its own, and a request sent to
// it was meant for the program. Qt alone would close only the tooltip. Nothing is passed on while a
// modal window is up, as Qt does for a request to the window itself.
void PassTooltipCloseRequestsTo(QWidget *window);

} // namespace platform
