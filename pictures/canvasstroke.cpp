/*
 * Turns pointer events into StrokeStep requests through three states. A press moves Idle to Live,
 * the owning button's release returns to Idle, and cut parks the gesture in Cut until that release
 * or a move without the button. Painting, filling, picking and shapes are requested only from
 * Live, or by the press that enters it. Between events m_last carries the point from which the
 * next piece is joined or the shape's end.
 */
#include "pictures/canvasstroke.h"

#include "pictures/pictureedit.h"
#include "pictures/picturetools.h"

#include <algorithm>

namespace pictureedit {

namespace {

bool OnCanvas(QPoint cell) {
    return cell.x() >= 0 && cell.x() < kCanvasCells && cell.y() >= 0 && cell.y() < kCanvasCells;
}

// Each coordinate is clamped on its own: (20, 5) becomes (15, 5).
QPoint KeptOnCanvas(QPoint cell) {
    return QPoint(std::clamp(cell.x(), 0, kCanvasCells - 1), std::clamp(cell.y(), 0, kCanvasCells - 1));
}

bool IsShape(CanvasTool tool) {
    return tool == CanvasTool::Line || tool == CanvasTool::Rectangle || tool == CanvasTool::FilledRectangle;
}

} // namespace

QPoint CanvasCellOf(QPoint pos) {
    // Integer division truncates toward zero: -11 / 12 is 0.
    return QPoint(pos.x() / kCanvasPitch, pos.y() / kCanvasPitch);
}

StrokeStep CanvasStroke::press(QPoint cell, Qt::MouseButton button, CanvasTool tool) {
    if (m_state != State::Idle) {
        // A second button joins the gesture of the first and does nothing. The same button pressed
        // again lost its release elsewhere: the gesture ends there, and its new release ends the cut.
        if (button != m_button)
            return StrokeStep();
        return cut();
    }
    StrokeStep step;
    m_state = State::Live;
    m_button = button;
    m_tool = tool;
    step.left = button == Qt::LeftButton;
    switch (tool) {
    case CanvasTool::Pencil:
        step.began = true;
        // Kept even when off the canvas, so a stroke begun outside enters along the line the hand
        // really took.
        m_last = cell;
        if (OnCanvas(cell))
            step.paint = {cell};
        break;
    // A fill is complete at the press; later moves and the release ask for nothing more.
    case CanvasTool::Fill:
        if (OnCanvas(cell))
            step.fill = cell;
        break;
    case CanvasTool::Dropper:
        break;
    case CanvasTool::Line:
    case CanvasTool::Rectangle:
    case CanvasTool::FilledRectangle:
        m_start = m_last = KeptOnCanvas(cell);
        step.shapeMoved = true;
        break;
    }
    return step;
}

StrokeStep CanvasStroke::move(QPoint cell, Qt::MouseButtons held) {
    // Tested before the Live check so that a Cut gesture whose release was lost also returns to
    // Idle; otherwise it would go on blocking other buttons.
    if (m_state != State::Idle && !(held & m_button))
        return abandon();
    StrokeStep step;
    if (m_state != State::Live)
        return step;
    step.left = m_button == Qt::LeftButton;
    if (m_tool == CanvasTool::Pencil) {
        step.paint = JoinTo(cell);
    } else if (IsShape(m_tool)) {
        m_last = KeptOnCanvas(cell);
        // Shown at every move: Shift, which constrains the shape, may have changed without the cell.
        step.shapeMoved = true;
    }
    return step;
}

StrokeStep CanvasStroke::release(QPoint cell, Qt::MouseButton button) {
    StrokeStep step;
    if (m_state == State::Idle || button != m_button)
        return step;
    // The old state is saved because every release of the owning button must reach Idle, while a
    // Cut one must draw nothing.
    const State state = m_state;
    m_state = State::Idle;
    if (state == State::Cut)
        return step;
    step.left = m_button == Qt::LeftButton;
    switch (m_tool) {
    case CanvasTool::Pencil:
        step.paint = JoinTo(cell);
        step.ended = true;
        break;
    case CanvasTool::Dropper:
        if (OnCanvas(cell))
            step.pick = cell;
        break;
    case CanvasTool::Fill:
        break;
    case CanvasTool::Line:
    case CanvasTool::Rectangle:
    case CanvasTool::FilledRectangle:
        m_last = KeptOnCanvas(cell);
        step.shapeDrawn = true;
        break;
    }
    return step;
}

StrokeStep CanvasStroke::escape() {
    if (!shaping())
        return StrokeStep();
    return cut();
}

StrokeStep CanvasStroke::cut() {
    // A second cut must not report the end of the stroke or the taken-back shape again.
    if (m_state != State::Live)
        return StrokeStep();
    // finish reads m_state, so it has to run before the state changes.
    StrokeStep step = finish();
    m_state = State::Cut;
    return step;
}

StrokeStep CanvasStroke::abandon() {
    StrokeStep step = m_state == State::Live ? finish() : StrokeStep();
    m_state = State::Idle;
    return step;
}

int CanvasStroke::drawingButton() const {
    if (m_state != State::Live)
        return 0;
    return m_button == Qt::LeftButton ? 1 : 2;
}

bool CanvasStroke::shaping() const {
    return m_state == State::Live && IsShape(m_tool);
}

StrokeStep CanvasStroke::finish() {
    StrokeStep step;
    step.left = m_button == Qt::LeftButton;
    if (m_state != State::Live)
        return step;
    // Fill and dropper set neither flag: the fill was already requested and the pick is dropped.
    step.ended = m_tool == CanvasTool::Pencil;
    step.shapeTakenBack = IsShape(m_tool);
    return step;
}

QVector<QPoint> CanvasStroke::JoinTo(QPoint cell) {
    QVector<QPoint> cells;
    const QVector<QPoint> line = LineCells(m_last, cell);
    // Index 0 is the previous cell, handled by the event before. From (14, 3) to (17, 3) only (15,
    // 3) is returned, and m_last becomes (17, 3).
    for (qsizetype i = 1; i < line.size(); ++i)
        if (OnCanvas(line.at(i)))
            cells.append(line.at(i));
    m_last = cell;
    return cells;
}

} // namespace pictureedit
