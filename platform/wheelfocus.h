#pragma once

class QWidget;

namespace platform {

// The mouse wheel reaches the focused control only, as on the desktop this program was made for: a
// combo box, scroll bar or spin box of the window that the wheel would change takes a wheel turn only
// while it has the keyboard focus, and a wheel turn never gives it the focus.
void KeepWheelToFocusedControls(QWidget *window);

} // namespace platform
