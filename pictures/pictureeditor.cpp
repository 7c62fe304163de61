/*
 * Keeps a picture and its mask under edit, together with a bounded undo history. Pointer calls go
 * to the gesture object m_pointer, and the StrokeStep it answers with goes to follow(), which
 * paints, fills, draws a shape or picks a colour. An undoable edit takes capture() first, changes
 * the state, then hands the earlier state to record(), which stores the difference; undo() and
 * redo() bring it back through apply(). Edits also set flags in m_changes, which the caller
 * collects with takeChanges(). setPictures() has to come before show(), since show() takes the
 * probe and the palette from the picture.
 */
#include "pictures/pictureeditor.h"

#include "pictures/compose.h"
#include "snackfile/snackpictures.h"

#include <algorithm>

namespace pictureedit {

namespace {

const QPoint kProbePixel(1, 1);

// The part of a picture the canvas shows (its top-left 16 x 16 pixels at most), as its own bitmap.
Bitmap VisiblePart(const Bitmap &bitmap) {
    if (bitmap.isNull())
        return bitmap;
    // QImage::copy() fills any area beyond the image with zero pixels, so the size is clamped
    // first: a 40 x 10 picture gives 16 x 10, not 16 x 16.
    return Bitmap(bitmap.image().copy(0, 0, std::min(bitmap.width(), int(kCanvasCells)),
                                      std::min(bitmap.height(), int(kCanvasCells))));
}

QString ShapeName(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::Line:
        return QStringLiteral("直線");
    case CanvasTool::Rectangle:
        return QStringLiteral("四角");
    default:
        return QStringLiteral("塗り四角");
    }
}

} // namespace

qsizetype EditorHistory::cost() const {
    qsizetype cost = 0;
    for (const Step &step : m_steps)
        cost += step.change.cost();
    return cost;
}

// Steps from m_index on are the undone ones. With 5 steps and m_index 3, the resize drops steps 3
// and 4, and the new one becomes step 3 with m_index 4.
void EditorHistory::push(const QString &text, const EditorChange &change) {
    m_steps.resize(size_t(m_index));
    m_steps.push_back(Step{text, change});
    // A limit of zero or less means no limit. At 64, a 65th step erases the first, and m_index is
    // then taken from the count because the remaining steps moved down.
    if (m_limit > 0 && count() > m_limit)
        m_steps.erase(m_steps.begin(), m_steps.begin() + (count() - m_limit));
    m_index = count();
}

// The pointer leads into m_steps, so it must be used before the next push() or clear(). From
// m_index 3 it gives step 2 and leaves m_index at 2, where redo() finds the same step.
const EditorChange *EditorHistory::undo() {
    if (!canUndo())
        return nullptr;
    return &m_steps[size_t(--m_index)].change;
}

const EditorChange *EditorHistory::redo() {
    if (!canRedo())
        return nullptr;
    return &m_steps[size_t(m_index++)].change;
}

void EditorHistory::clear() {
    m_steps.clear();
    m_index = 0;
}

void PictureEditor::setPictures(const Bitmap &picture, const Bitmap &mask) {
    m_picture = picture;
    m_mask = mask;
    recomposePreview();
    m_changes.pictures = m_changes.canvas = true;
}

void PictureEditor::show(QRgb background) {
    m_pointer = CanvasStroke();
    m_stroke.reset();
    m_background = background;
    recomposePreview();
    // The probe must be replaced before the swatches are set, as setSwatch() reads the stored
    // colour from it.
    m_probe = m_picture;
    m_changes.probe = true;
    m_changes.pictures = m_changes.canvas = true;
    setSwatch(true, false, kWhite);
    setSwatch(false, false, kBlack);
    buildPalette();
    m_history.clear();
    m_changes.history = true;
}

void PictureEditor::finish() {
    cut();
    m_history.clear();
    m_changes.history = true;
}

std::pair<Bitmap, Bitmap> PictureEditor::canvasPictures() const {
    if (!m_pointer.shaping())
        return {m_picture, m_mask};
    // The canvas shows the shape as it would be drawn; the pictures take it only on release.
    Bitmap picture = VisiblePart(m_picture);
    Bitmap mask = VisiblePart(m_mask);
    // shapeCells() mirrors within the full picture's size, not that of the cut-out, so the shape
    // shows where drawShape() will put it.
    Paint(picture, mask, shapeCells(), m_swatches.ink(m_pointer.drawingButton() == 1));
    return {picture, mask};
}

// Writes the colour into one pixel of the probe and reads back what was stored, so the probe
// itself changes. An undoable edit must therefore capture() before it calls this.
QRgb PictureEditor::normalise(QRgb colour) {
    m_probe.setPixel(kProbePixel.x(), kProbePixel.y(), colour);
    m_changes.probe = true;
    const QRgb stored = m_probe.pixel(kProbePixel.x(), kProbePixel.y());
    if (stored != kNoColor)
        return stored;
    // A picture too small to hold the probe pixel still has its colour table to answer from.
    const int index = m_probe.nearestIndex(colour);
    return index >= 0 ? m_probe.colorTable().at(index) : (colour | kBlack);
}

void PictureEditor::setSwatch(bool left, bool transparent, QRgb colour) {
    m_swatches.set(left, transparent, transparent ? colour : normalise(colour));
    m_changes.swatches = true;
}

void PictureEditor::chooseSwatchColour(bool left, QRgb colour) {
    const EditorState before = capture();
    setSwatch(left, false, normalise(colour));
    record(QStringLiteral("色の変更"), before);
}

void PictureEditor::buildPalette() {
    const QVector<QRgb> colours = ScanPalette(m_picture, m_mask);
    m_palette.fill(kWhite);
    for (int i = 0; i < kTransparentCell && i < colours.size(); ++i)
        m_palette[size_t(i)] = colours.at(i);
    m_changes.palette = true;
}

void PictureEditor::choosePaletteColour(int index, QRgb colour) {
    if (index < 0 || index >= kTransparentCell)
        return;
    const EditorState before = capture();
    m_palette[size_t(index)] = normalise(colour);
    m_changes.palette = true;
    record(QStringLiteral("色の変更"), before);
}

// The tool decides which way the colour is copied, and neither way is recorded as a history step
// here.
void PictureEditor::paletteReleased(QPoint pos, Qt::MouseButton button) {
    stopDrawing();
    const std::optional<int> cell = PaletteCellAt(pos);
    if (!cell)
        return;
    const bool left = button == Qt::LeftButton;
    if (m_tool == CanvasTool::Pencil) {
        if (*cell == kTransparentCell)
            setSwatch(left, true, kWhite);
        else
            setSwatch(left, false, m_palette[size_t(*cell)]);
    } else if (*cell != kTransparentCell && !m_swatches.transparent(left)) {
        m_palette[size_t(*cell)] = m_swatches.colour(left);
        m_changes.palette = true;
    }
}

void PictureEditor::setTool(CanvasTool tool) {
    if (tool == m_tool)
        return;
    // Nothing in follow() reads m_tool, and a shape takes its tool from m_pointer, so setting this
    // before cut() does not alter how the old gesture finishes.
    m_tool = tool;
    cut();
}

void PictureEditor::press(QPoint pos, Qt::MouseButton button, bool shift) {
    // Set before follow(), because fillAt() and shapeCells() read it. escape(), cut() and
    // stopDrawing() work with the last value.
    m_shift = shift;
    follow(m_pointer.press(CanvasCellOf(pos), button, m_tool));
}

void PictureEditor::move(QPoint pos, Qt::MouseButtons held, bool shift) {
    m_shift = shift;
    follow(m_pointer.move(CanvasCellOf(pos), held));
}

void PictureEditor::release(QPoint pos, Qt::MouseButton button, bool shift) {
    m_shift = shift;
    follow(m_pointer.release(CanvasCellOf(pos), button));
}

void PictureEditor::escape() {
    follow(m_pointer.escape());
}

void PictureEditor::cut() {
    follow(m_pointer.cut());
}

void PictureEditor::stopDrawing() {
    // A shape not released over the canvas is not drawn.
    follow(m_pointer.abandon());
}

// Uses the right ink whenever the drawing button is not 1. It records no step; during a stroke the
// change becomes part of the stroke's step.
void PictureEditor::paintCell(QPoint pos) {
    const std::optional<QPoint> cell = CanvasCellAt(pos);
    if (!cell)
        return;
    paintCells(MirroredCells(*cell, pictureSize(), m_mirror), m_swatches.ink(drawingButton() == 1));
}

void PictureEditor::pickCell(QPoint pos, Qt::MouseButton button) {
    if (const std::optional<QPoint> cell = CanvasCellAt(pos))
        pickColour(*cell, button == Qt::LeftButton);
}

void PictureEditor::maskFromBlack() {
    const EditorState before = capture();
    MaskFromBlack(m_picture, m_mask);
    recomposePreview();
    m_changes.pictures = m_changes.canvas = true;
    record(QStringLiteral("黒→背景"), before);
}

PictureEditor::Transformed PictureEditor::transform(const QString &text,
                                                    const std::function<void(Bitmap &, Bitmap &)> &tool) {
    // The gesture ends before the state is captured, so a stroke in progress becomes its own step
    // and is not folded into this one.
    cut();
    const EditorState before = capture();
    Bitmap picture = m_picture;
    Bitmap mask = m_mask;
    // The tool works on copies, so a refusal leaves the pictures as they are. Pictures that were
    // already too large before are not refused and stay editable.
    tool(picture, mask);
    // A rotation changes the rows' padding: a picture near the limit may no longer fit a snack file.
    if (!PicturesFitSnackFile(picture, mask) && PicturesFitSnackFile(before.picture, before.mask))
        return Transformed{false, picture.image().size()};
    showPictures(picture, mask);
    record(text, before);
    return Transformed{true, picture.image().size()};
}

PictureEditor::Transformed PictureEditor::replaceColour() {
    const Ink from = m_swatches.ink(false);
    const Ink to = m_swatches.ink(true);
    return transform(QStringLiteral("色の置き換え"),
                     [from, to](Bitmap &picture, Bitmap &mask) { ReplaceColour(picture, mask, from, to); });
}

PictureEditor::Transformed PictureEditor::shift(int dx, int dy) {
    return transform(QStringLiteral("ずらす"),
                     [dx, dy](Bitmap &picture, Bitmap &mask) { ShiftWrapped(picture, mask, dx, dy); });
}

// The intake must be an accepted one: its problem is not looked at here, and both working copies
// are replaced.
void PictureEditor::take(const Intake &intake, const QString &text) {
    // A paste during a stroke ends it first: the stroke and the new pictures are steps of their own.
    cut();
    const EditorState before = capture();
    m_picture = intake.picture;
    m_mask = intake.mask;
    // A new picture 1 brings its colour table: the probe, the palette (and, for a loaded bitmap, the
    // swatches) start from it.
    if (intake.way != Intake::Picture2) {
        m_probe = intake.picture;
        m_changes.probe = true;
    }
    if (intake.way == Intake::Picture1) {
        setSwatch(true, false, kWhite);
        setSwatch(false, false, kBlack);
    }
    recomposePreview();
    m_changes.pictures = m_changes.canvas = true;
    if (intake.way != Intake::Picture2)
        buildPalette();
    record(text, before);
}

bool PictureEditor::canUndo() const {
    // A stroke or shape in progress can be undone before it is a step of the history.
    return m_history.canUndo() || m_stroke || m_pointer.shaping();
}

void PictureEditor::undo() {
    // A stroke in progress is recorded by cut() first, so it is then the newest step for the
    // history to take back.
    cut();
    if (const EditorChange *change = m_history.undo())
        apply(*change, true);
    m_changes.history = true;
}

void PictureEditor::redo() {
    // If cut() records a stroke, push() drops the undone steps and nothing is left to redo.
    cut();
    if (const EditorChange *change = m_history.redo())
        apply(*change, false);
    m_changes.history = true;
}

PictureEditor::Changes PictureEditor::takeChanges() {
    Changes changes = std::move(m_changes);
    // Moving copies the bool flags, so without this reset they would be reported again next time.
    m_changes = Changes();
    return changes;
}

// The preview is left out because it is composed from these pictures; the tool, mirror and
// background are not undone.
EditorState PictureEditor::capture() const {
    EditorState state;
    state.picture = m_picture;
    state.mask = m_mask;
    state.probe = m_probe;
    state.swatches = m_swatches;
    state.palette = m_palette;
    return state;
}

// An edit that changed nothing is not pushed, so it adds no empty step and leaves the undone steps
// available to redo().
void PictureEditor::record(const QString &text, const EditorState &before) {
    const EditorChange change(before, capture());
    if (change.isEmpty())
        return;
    m_history.push(text, change);
    m_changes.history = true;
}

void PictureEditor::apply(const EditorChange &change, bool undo) {
    const EditorState now = capture();
    const EditorState target = undo ? change.undone(now) : change.redone(now);
    // The probe first: the swatches are normalised against its colour table.
    if (change.probeChanged()) {
        m_probe = target.probe;
        m_changes.probe = true;
    }
    if (change.picturesChanged())
        showPictures(target.picture, target.mask);
    for (const bool left : {true, false})
        if (!target.swatches.same(now.swatches, left))
            setSwatch(left, target.swatches.transparent(left), target.swatches.colour(left));
    if (target.palette != now.palette) {
        // Copied back without normalise(), so restoring the palette does not write to the probe.
        m_palette = target.palette;
        m_changes.palette = true;
    }
}

// Carries out one StrokeStep in a fixed order: the state is captured before the first cell is
// painted, and the stroke is recorded after the last. Fills and shapes record steps of their own
// through fillAt() and drawShape(), while painted cells wait for the stroke to end.
void PictureEditor::follow(const StrokeStep &step) {
    if (step.shapeTakenBack)
        m_changes.canvas = true;
    if (step.began)
        m_stroke = capture();
    const Ink ink = m_swatches.ink(step.left);
    if (!step.paint.isEmpty())
        paintCells(MirroredCells(step.paint, pictureSize(), m_mirror), ink);
    if (step.fill)
        fillAt(*step.fill, m_shift, ink);
    if (step.shapeMoved)
        m_changes.canvas = true;
    if (step.shapeDrawn)
        drawShape(ink);
    if (step.pick)
        pickColour(*step.pick, step.left);
    if (step.ended && m_stroke) {
        const EditorState before = *m_stroke;
        m_stroke.reset();
        record(QStringLiteral("ペン"), before);
    }
    // Flagged on each call, since canUndo() depends on the gesture even when no step was recorded.
    m_changes.history = true;
}

void PictureEditor::paintCells(const QVector<QPoint> &cells, const Ink &ink) {
    Paint(m_picture, m_mask, cells, ink);
    for (const QPoint &c : cells) {
        // One pixel is patched here in place of composing the whole preview again.
        m_preview.setPixel(c.x(), c.y(), ink.transparent ? m_background : ink.colour);
        // The cell shows what the pictures now hold: a cell beyond a small picture stays empty.
        if (c.x() < kCanvasCells && c.y() < kCanvasCells)
            m_changes.cells.append(c);
    }
    m_changes.pictures = true;
}

void PictureEditor::pickColour(QPoint cell, bool left) {
    // The mask decides: a cell whose mask is anything but kBlack is picked as transparent.
    const QRgb colour = m_picture.pixel(cell.x(), cell.y());
    const QRgb mask = m_mask.pixel(cell.x(), cell.y());
    setSwatch(left, mask != kBlack, colour);
}

void PictureEditor::fillAt(QPoint cell, bool everywhere, const Ink &ink) {
    const EditorState before = capture();
    Bitmap picture = m_picture;
    Bitmap mask = m_mask;
    // Every start is looked at in the pictures as they were: a mirrored fill is the same fill begun at
    // the mirror image of the cell.
    CellSet cells(PicturesArea(picture, mask));
    for (const QPoint &start : MirroredCells(cell, pictureSize(), m_mirror))
        AddFill(cells, picture, mask, start, everywhere);
    Paint(picture, mask, cells, ink);
    showPictures(picture, mask);
    record(QStringLiteral("塗りつぶし"), before);
}

void PictureEditor::drawShape(const Ink &ink) {
    const QVector<QPoint> cells = shapeCells();
    const EditorState before = capture();
    Bitmap picture = m_picture;
    Bitmap mask = m_mask;
    Paint(picture, mask, cells, ink);
    showPictures(picture, mask);
    record(ShapeName(m_pointer.tool()), before);
}

// Shared by canvasPictures() and drawShape(), so the shape seen during the drag and the one drawn
// at the end are worked out alike. Shift moves the end point first and mirroring comes last, so
// the mirror images are those of the constrained shape.
QVector<QPoint> PictureEditor::shapeCells() const {
    const QPoint start = m_pointer.shapeStart();
    const QPoint end = m_pointer.shapeEnd();
    const CanvasTool tool = m_pointer.tool();
    const QVector<QPoint> shape = tool == CanvasTool::Line
                                      ? LineCells(start, m_shift ? ConstrainLine(start, end) : end)
                                      : RectangleCells(start, m_shift ? ConstrainSquare(start, end) : end,
                                                       tool == CanvasTool::FilledRectangle);
    return MirroredCells(shape, pictureSize(), m_mirror);
}

void PictureEditor::showPictures(const Bitmap &picture, const Bitmap &mask) {
    m_picture = picture;
    m_mask = mask;
    recomposePreview();
    m_changes.pictures = m_changes.canvas = true;
}

// Must follow any replacement of m_picture, m_mask or m_background; paintCells() keeps the preview
// up to date itself.
void PictureEditor::recomposePreview() {
    m_preview = ComposePreview(m_picture, m_mask, m_background);
    m_changes.pictures = true;
}

} // namespace pictureedit
