#pragma once

#include <QPoint>
#include <QVector>
#include <Qt>

#include <optional>

namespace pictureedit {

// The canvas tools as the pointer uses them.
enum class CanvasTool { Pencil, Dropper, Fill, Line, Rectangle, FilledRectangle };

// The canvas cell under a canvas position, beyond the canvas too: each coordinate divided by the pitch,
// truncated toward zero, so (-11, 5) is cell (0, 0) and (-12, 5) cell (-1, 0).
QPoint CanvasCellOf(QPoint pos);

// What one pointer event on the canvas asks of the pictures, in the order to do it: take back the shape
// being dragged, begin a pencil stroke, paint, fill, show or draw the shape, pick, end the stroke.
struct StrokeStep {
    // The line or rectangle being dragged is gone: the canvas shows the pictures as they are.
    bool shapeTakenBack = false;
    // A pencil stroke began: the pictures as they are now come before it.
    bool began = false;
    // Canvas cells the pencil paints, in the order the hand drew them, each on the canvas (0..15) and
    // joined to the cell before (mirror images are the caller's).
    QVector<QPoint> paint;
    // The fill starts at this canvas cell.
    std::optional<QPoint> fill;
    // The line or rectangle being dragged moved (show it, the pictures stay), or is finished (draw it).
    bool shapeMoved = false;
    bool shapeDrawn = false;
    // The dropper takes the colour of this canvas cell.
    std::optional<QPoint> pick;
    // The pencil's stroke ended, with this step's cells: all it painted is one step of the history.
    bool ended = false;
    // Whose colour: the left colour for the left button, the right colour for any other.
    bool left = true;
};

// The pointer on the canvas, without any window: which button owns the drag, what it has drawn, and what
// each press, move, release and key asks of the pictures. One gesture at a time: it belongs to the
// button that began it and to the tool it began with. Another button pressed or released during it does
// nothing; a release paints only for the button that began the stroke, and only the cells from the last
// one drawn to where it is released; after a cut (another tool, an undo) or Escape on a shape, nothing
// more is drawn until that button is released. The button that owns the gesture pressed again (its
// release went elsewhere) cuts it. Cells are canvas cells (CanvasCellOf); those beyond the canvas are
// never painted, and a shape dragged beyond it ends at its edge.
class CanvasStroke {
public:
    StrokeStep press(QPoint cell, Qt::MouseButton button, CanvasTool tool);
    // A move with the buttons held then: one without the gesture's button lost its release elsewhere
    // (behind a box, in another window) and ends the gesture as abandon() does, painting nothing.
    StrokeStep move(QPoint cell, Qt::MouseButtons held);
    StrokeStep release(QPoint cell, Qt::MouseButton button);
    // Escape takes back the line or rectangle being dragged; it does nothing else.
    StrokeStep escape();
    // The gesture ends here (another tool was chosen, an undo or a redo, the editor closes): the pencil's
    // stroke keeps what it painted, a shape is taken back, a pick is dropped; the button's release, still
    // to come, does nothing.
    StrokeStep cut();
    // The gesture ends as cut() ends it, with its release already gone (released elsewhere, or the editor
    // shown again): the next press begins a new one.
    StrokeStep abandon();

    // 0 when no gesture draws, else 1 for the left button and 2 for any other.
    int drawingButton() const;
    // The line or rectangle being dragged, with the tool that drags it: its first cell and the cell under
    // the pointer, both on the canvas.
    bool shaping() const;
    CanvasTool tool() const { return m_tool; }
    QPoint shapeStart() const { return m_start; }
    QPoint shapeEnd() const { return m_last; }

private:
    enum class State { Idle, Live, Cut };
    // Ends the gesture without painting; the state after it is the caller's.
    StrokeStep finish();
    // The cells from the last one drawn to `cell`, the last one left out, kept to the canvas.
    QVector<QPoint> JoinTo(QPoint cell);

    State m_state = State::Idle;
    Qt::MouseButton m_button = Qt::NoButton;
    CanvasTool m_tool = CanvasTool::Pencil;
    // The pencil: the last cell the hand reached, on the canvas or not. A shape: its end, on the canvas.
    QPoint m_last;
    QPoint m_start;
};

} // namespace pictureedit
