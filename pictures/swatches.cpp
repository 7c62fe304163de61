/*
 * Stores a button's ink, giving transparent ones a fixed grey so they compare equal.
 */
#include "pictures/swatches.h"

#include "pictures/pictureedit.h"

namespace pictureedit {

void Swatches::set(bool left, bool transparent, QRgb colour) {
    m_ink[side(left)] = Ink{transparent, transparent ? kLightGrey : colour};
}

} // namespace pictureedit
