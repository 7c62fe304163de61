/*
 * Builds one history step from two editor states and applies it in either direction. Both
 * directions run through applied, which starts from the state it is given and overwrites only the
 * parts that differed when the step was made.
 */
#include "pictures/editorstate.h"

namespace pictureedit {

EditorChange::EditorChange(const EditorState &before, const EditorState &after)
    : m_picture(before.picture, after.picture), m_mask(before.mask, after.mask),
      m_probeChanged(before.probe.colorTable() != after.probe.colorTable()),
      m_swatchesBefore(before.swatches), m_swatchesAfter(after.swatches), m_paletteBefore(before.palette),
      m_paletteAfter(after.palette) {
    // Without a colour table change both probes stay default-constructed, so cost and applied
    // consult m_probeChanged before using them.
    if (m_probeChanged) {
        m_probeBefore = before.probe;
        m_probeAfter = after.probe;
    }
}

bool EditorChange::isEmpty() const {
    return !picturesChanged() && !m_probeChanged && m_swatchesBefore == m_swatchesAfter &&
           m_paletteBefore == m_paletteAfter;
}

qsizetype EditorChange::cost() const {
    const qsizetype probes =
        m_probeChanged ? m_probeBefore.image().sizeInBytes() + m_probeAfter.image().sizeInBytes() : 0;
    return m_picture.cost() + m_mask.cost() + probes;
}

EditorState EditorChange::applied(const EditorState &from, bool undo) const {
    EditorState to = from;
    if (m_probeChanged)
        to.probe = undo ? m_probeBefore : m_probeAfter;
    to.picture = undo ? m_picture.undone(from.picture) : m_picture.redone(from.picture);
    to.mask = undo ? m_mask.undone(from.mask) : m_mask.redone(from.mask);
    // Only what the step changed: a swatch picked since, which makes no step, stays as it is.
    const Swatches &swatches = undo ? m_swatchesBefore : m_swatchesAfter;
    // Each side is compared separately: a step that changed only the left swatch leaves the right
    // one as it is in from.
    for (const bool left : {true, false})
        if (!m_swatchesBefore.same(m_swatchesAfter, left))
            to.swatches.set(left, swatches.transparent(left), swatches.colour(left));
    // Compared cell by cell, so a palette cell equal on both sides of the step keeps its current
    // colour.
    for (size_t i = 0; i < to.palette.size(); ++i)
        if (m_paletteBefore[i] != m_paletteAfter[i])
            to.palette[i] = undo ? m_paletteBefore[i] : m_paletteAfter[i];
    return to;
}

} // namespace pictureedit
