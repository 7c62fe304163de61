#pragma once

#include "pictures/bitmapchange.h"
#include "pictures/pictureedit.h"
#include "pictures/swatches.h"
#include "platform/bitmap.h"

#include <QRgb>

#include <array>

namespace pictureedit {

// What a step of the picture editor's history puts back: both pictures, the colour probe (whose colour
// table the swatches and the palette are normalised against), the swatches and the palette.
struct EditorState {
    Bitmap picture;
    Bitmap mask;
    Bitmap probe;
    Swatches swatches;
    std::array<QRgb, kPaletteCells> palette{};
};

// One step of the history, as small as what it changed: the pictures' changed pixels, the probe whole
// only when its colour table changed (a new picture 1 came in), the swatches and the palette.
class EditorChange {
public:
    EditorChange() = default;
    EditorChange(const EditorState &before, const EditorState &after);

    // Whether the step changes nothing.
    bool isEmpty() const;
    // The state before the step, from the state after it (undo); or after it, from the state before it.
    // Only what the step changed is changed back or again; the rest is taken as it is.
    EditorState undone(const EditorState &after) const { return applied(after, true); }
    EditorState redone(const EditorState &before) const { return applied(before, false); }
    // Bytes of pixels the step keeps for itself.
    qsizetype cost() const;

    bool picturesChanged() const { return !m_picture.isEmpty() || !m_mask.isEmpty(); }
    bool probeChanged() const { return m_probeChanged; }

private:
    EditorState applied(const EditorState &from, bool undo) const;

    BitmapChange m_picture;
    BitmapChange m_mask;
    bool m_probeChanged = false;
    Bitmap m_probeBefore;
    Bitmap m_probeAfter;
    Swatches m_swatchesBefore;
    Swatches m_swatchesAfter;
    std::array<QRgb, kPaletteCells> m_paletteBefore{};
    std::array<QRgb, kPaletteCells> m_paletteAfter{};
};

} // namespace pictureedit
