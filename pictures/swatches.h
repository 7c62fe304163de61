#pragma once

#include "pictures/picturetools.h"

#include <QRgb>

#include <array>

namespace pictureedit {

// The picture editor's two swatches, the inks of the left and the right mouse button: a colour, or the
// transparent marker. They start white on the left and black on the right.
class Swatches {
public:
    QRgb colour(bool left) const { return m_ink[side(left)].colour; }
    bool transparent(bool left) const { return m_ink[side(left)].transparent; }
    Ink ink(bool left) const { return m_ink[side(left)]; }
    // colour: as picture 1 would store it. The transparent marker keeps light grey, the fill it shows,
    // whatever colour is given.
    void set(bool left, bool transparent, QRgb colour);
    // White on the left, black on the right, both opaque.
    void reset() { *this = Swatches(); }

    bool operator==(const Swatches &o) const { return same(o, true) && same(o, false); }
    bool operator!=(const Swatches &o) const { return !(*this == o); }
    // Whether one side is the same in both.
    bool same(const Swatches &o, bool left) const {
        return colour(left) == o.colour(left) && transparent(left) == o.transparent(left);
    }

private:
    static size_t side(bool left) { return left ? 0 : 1; }
    std::array<Ink, 2> m_ink{Ink{false, 0xffffffffu}, Ink{false, 0xff000000u}};
};

} // namespace pictureedit
