#pragma once

namespace platform {

// An input method's composition committed as the focus moves reaches the control that had the focus
// once only. Qt's IBus module commits the text being composed into the control that loses the focus,
// and the input method then commits the same text once more; the module hands every commit to whatever
// has the focus when it comes, so the repeat would land in the control that took the focus. The first
// commit of the same text that reaches another control after such a focus change, before any key or
// new composition, is dropped. Installed once for the application; calls after the first do nothing.
void DropRepeatedFocusCommits();

} // namespace platform
