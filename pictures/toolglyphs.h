#pragma once

#include <QIcon>

// The glyphs of the picture editor's tools and actions, drawn in code at the sizes the buttons show
// them: 22 x 22 for the tools, 12 x 12 for the arrows, 16 x 16 for the small buttons under the canvas.

QIcon PencilGlyph();
QIcon DropperGlyph();
// A curved arrow for undo (pointing left) or, mirrored, redo.
QIcon ArrowGlyph(bool redo);
QIcon BucketGlyph();
QIcon LineGlyph();
QIcon RectangleGlyph(bool filled);
// Marks on either side of a dashed axis: vertical, or horizontal.
QIcon MirrorGlyph(bool horizontalAxis);
// A shape and its mirror image across a solid axis: turned over left to right, or top to bottom.
QIcon FlipGlyph(bool vertically);
// Three quarters of a circle with its arrow head: counterclockwise, or clockwise.
QIcon RotateGlyph(bool clockwise);
// A straight arrow pointing left, turned this many quarters (clockwise) for the other directions.
QIcon ShiftGlyph(int quarterTurns);
// A red cell becoming a blue one.
QIcon ReplaceGlyph();
