#pragma once

#include "pictures/canvasstroke.h"
#include "pictures/editorstate.h"
#include "pictures/pictureedit.h"
#include "pictures/pictureintake.h"
#include "pictures/picturetools.h"
#include "pictures/swatches.h"
#include "platform/bitmap.h"

#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QVector>
#include <Qt>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pictureedit {

// The picture editor's steps, newest last, with the steps undone after them: at most a fixed number,
// the oldest forgotten first. A new step forgets the undone ones.
class EditorHistory {
public:
    explicit EditorHistory(int limit) : m_limit(limit) {}

    // Steps kept, done and undone.
    int count() const { return int(m_steps.size()); }
    // Steps done: the next undo takes back step index() - 1.
    int index() const { return m_index; }
    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < count(); }
    // The name of the step the next undo takes back (empty when there is none).
    QString undoText() const { return canUndo() ? m_steps[size_t(m_index - 1)].text : QString(); }
    // Bytes of pixels the steps keep.
    qsizetype cost() const;

    void push(const QString &text, const EditorChange &change);
    // The step to take back, and one step less done; none when nothing is done.
    const EditorChange *undo();
    // The step to do again, and one step more done; none when nothing is undone.
    const EditorChange *redo();
    void clear();

private:
    struct Step {
        QString text;
        EditorChange change;
    };
    int m_limit;
    int m_index = 0;
    std::vector<Step> m_steps;
};

// The picture editor without its window: the working copies of the snack's picture and mask, the preview,
// the colour probe, the swatches, the palette, the current tool and mirror, the pointer's gesture on the
// canvas and the history. The window turns mouse and keys into these calls and shows what changed
// (takeChanges()); OK hands picture() and mask() back to the main window, Cancel drops them.
class PictureEditor {
public:
    static constexpr int kHistoryLimit = 64;

    // What the window must show again since the last takeChanges().
    struct Changes {
        // The pictures and the preview changed.
        bool pictures = false;
        // The whole canvas is to be drawn again (canvasPictures()); else only these canvas cells.
        bool canvas = false;
        QVector<QPoint> cells;
        bool swatches = false;
        bool palette = false;
        bool probe = false;
        // The history, or what an undo could take back.
        bool history = false;
    };

    // The copies the editor is opened on; the rest is reset by show().
    void setPictures(const Bitmap &picture, const Bitmap &mask);
    // Each showing: nothing drawing, the preview composed over `background` (the colour transparent pixels
    // show), the probe a copy of the picture, the swatches white and black, the palette from the picture,
    // the history empty. The tool and the mirror stay.
    void show(QRgb background);
    // Closing, either way: the gesture ends and the history is emptied; the pictures stay to be taken.
    void finish();

    const Bitmap &picture() const { return m_picture; }
    const Bitmap &mask() const { return m_mask; }
    const Bitmap &preview() const { return m_preview; }
    // The colour probe: a copy of the picture whose colour table normalises every colour chosen.
    const Bitmap &probe() const { return m_probe; }
    QSize pictureSize() const { return m_picture.image().size(); }
    QRgb background() const { return m_background; }
    // The pictures as the canvas shows them: with the line or rectangle being dragged drawn into the part the
    // canvas shows, else the pictures themselves.
    std::pair<Bitmap, Bitmap> canvasPictures() const;

    // The colour the picture would really store for the colour: the probe's answer.
    QRgb normalise(QRgb colour);

    const Swatches &swatches() const { return m_swatches; }
    // One swatch: the transparent marker, or the colour as the picture would store it.
    void setSwatch(bool left, bool transparent, QRgb colour);
    // A colour the user chose for a swatch, as one step of the history.
    void chooseSwatchColour(bool left, QRgb colour);

    const std::array<QRgb, kPaletteCells> &palette() const { return m_palette; }
    // The palette from the picture's opaque colours (ScanPalette), the cells after them white.
    void buildPalette();
    // A colour the user chose for palette cell `index`, normalised, as one step.
    void choosePaletteColour(int index, QRgb colour);
    // A button released over the palette at that position: the drawing ends; with the pencil the cell's
    // colour (or the transparent marker) goes into the button's swatch, with any other tool the swatch's
    // colour goes into the cell.
    void paletteReleased(QPoint pos, Qt::MouseButton button);

    CanvasTool tool() const { return m_tool; }
    // Another tool ends the gesture in progress.
    void setTool(CanvasTool tool);
    Mirror mirror() const { return m_mirror; }
    void setMirror(Mirror mirror) { m_mirror = mirror; }

    // The pointer on the canvas, at canvas positions (pixels); `shift` constrains lines and rectangles
    // and makes a fill take every cell of the colour.
    void press(QPoint pos, Qt::MouseButton button, bool shift);
    void move(QPoint pos, Qt::MouseButtons held, bool shift);
    void release(QPoint pos, Qt::MouseButton button, bool shift);
    // Escape: takes back the line or rectangle being dragged.
    void escape();
    // The gesture ends as a stroke ends (another tool, an undo, a paste); its release does nothing.
    void cut();
    // A button released elsewhere (over the form, a swatch, the palette): the gesture ends there.
    void stopDrawing();
    // 0: not drawing; 1: drawing with the left colour; 2: drawing with the right colour.
    int drawingButton() const { return m_pointer.drawingButton(); }

    // Paints the cell under a canvas position (and its mirror images) with the colour of the drawing button.
    void paintCell(QPoint pos);
    // The swatch of the button (the left one for the left button) from the cell under a canvas position.
    void pickCell(QPoint pos, Qt::MouseButton button);

    // "黒→背景": the mask rebuilt from the picture's black pixels, as one step.
    void maskFromBlack();
    // What a tool over both pictures did: done, or refused because the pictures would no longer fit a
    // snack file (`size` is the size they would have had).
    struct Transformed {
        bool done = false;
        QSize size;
    };
    // Applies a tool to both pictures as one step named `text`.
    Transformed transform(const QString &text, const std::function<void(Bitmap &, Bitmap &)> &tool);
    // Every cell of the right swatch's ink becomes the left swatch's.
    Transformed replaceColour();
    // Both pictures moved by a cell, wrapping round.
    Transformed shift(int dx, int dy);
    // Both pictures of an accepted intake as one step named `text`: a new picture 1 brings the probe and the
    // palette with its colour table, a loaded bitmap resets the swatches too.
    void take(const Intake &intake, const QString &text);

    const EditorHistory &history() const { return m_history; }
    // What the undo button offers: a step of the history, or the stroke or shape in progress.
    bool canUndo() const;
    bool canRedo() const { return m_history.canRedo(); }
    void undo();
    void redo();

    Changes takeChanges();

private:
    EditorState capture() const;
    void record(const QString &text, const EditorState &before);
    void apply(const EditorChange &change, bool undo);
    void follow(const StrokeStep &step);
    void paintCells(const QVector<QPoint> &cells, const Ink &ink);
    void pickColour(QPoint cell, bool left);
    void fillAt(QPoint cell, bool everywhere, const Ink &ink);
    void drawShape(const Ink &ink);
    QVector<QPoint> shapeCells() const;
    void showPictures(const Bitmap &picture, const Bitmap &mask);
    void recomposePreview();

    Bitmap m_picture;
    Bitmap m_mask;
    Bitmap m_preview;
    Bitmap m_probe;
    QRgb m_background = 0xffc0c0c0u;
    Swatches m_swatches;
    std::array<QRgb, kPaletteCells> m_palette{};
    CanvasTool m_tool = CanvasTool::Pencil;
    Mirror m_mirror;
    CanvasStroke m_pointer;
    bool m_shift = false;
    // The state when the stroke in progress began.
    std::optional<EditorState> m_stroke;
    EditorHistory m_history{kHistoryLimit};
    Changes m_changes;
};

} // namespace pictureedit
