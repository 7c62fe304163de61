#pragma once

#include "pictures/pictureeditor.h"
#include "platform/bitmap.h"

#include <QDialog>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class FPicture;
}
class QAction;
class QButtonGroup;
class QColorDialog;
class PictureFileDialog;
struct Intake;

// The picture editor's window: turns mouse and keys into calls of its PictureEditor, which holds the
// copies of the open snack's picture and mask and everything drawn on them, and shows what it holds;
// exchanges the pictures with files and the clipboard. The main window hands the copies in and takes
// them back on OK.
class TFPicture : public QDialog {
    Q_OBJECT
public:
    explicit TFPicture(QWidget *parent = nullptr);
    ~TFPicture() override;

    void FormShow();
    // What the editor is opened on: copies of the open snack's picture and mask, and its name as the
    // main window shows it.
    void SetSnack(const Bitmap &picture, const Bitmap &mask, const QString &name);
    // The picture and the mask as edited, which OK hands back.
    Bitmap picture() const { return m_editor.picture(); }
    Bitmap mask() const { return m_editor.mask(); }
    // Everything the editor holds: the pictures, the swatches, the palette, the tool, the history.
    const pictureedit::PictureEditor &editor() const { return m_editor; }
    void SetSwatch(bool left, bool transparent, QRgb colour);
    void BuildPalette();
    void RedrawCanvas();
    void PaintCell(int x, int y);
    void PickCell(int x, int y, Qt::MouseButton button);

    // The colour a swatch was last filled with (light grey for the transparent marker).
    QRgb swatchColor(bool left) const { return m_editor.swatches().colour(left); }
    // Whether a swatch holds the transparent marker (its flag pixel in ImageRLB shows it too).
    bool swatchTransparent(bool left) const { return m_editor.swatches().transparent(left); }

    // How the dialogs are run: the real dialogs, modally, unless a test answers them. The colour
    // dialog runner returns whether the user confirmed; the picture dialog runner returns the chosen
    // full file name, empty when the user cancelled.
    std::function<bool(QColorDialog &)> RunColorDialog;
    std::function<QString(PictureFileDialog &)> RunPictureDialog;

    QColorDialog *ColorDialog1 = nullptr;

    // The picture dialogs, named OpenPictureDialog1, OpenPictureDialog2, SavePictureDialog1,
    // SavePictureDialog2 (bitmaps) and OpenImageDialog, SaveImageDialog (images with transparency). Each is
    // built when it is first needed: Qt's file dialog is slow to build.
    enum PictureDialogId {
        OpenPictureDialog1,
        OpenPictureDialog2,
        SavePictureDialog1,
        SavePictureDialog2,
        OpenImageDialog,
        SaveImageDialog
    };
    PictureFileDialog *PictureDialog(PictureDialogId id);
    // The file name a picture dialog proposes at its next showing (bare, or empty).
    QString pictureFileName(PictureDialogId id) const { return m_pictureFileNames[size_t(id)]; }

    QPoint LastPalettePosition;
    // The open snack's file name as the main window's list has it, empty for a new document.
    QString SnackFileName;
    // Where the picture dialogs open; handed back to the main window on OK.
    QString PictureFolder;

    QAction *ActionUndo = nullptr;
    QAction *ActionRedo = nullptr;
    QAction *ActionCopy = nullptr;
    QAction *ActionPaste = nullptr;
    QAction *ActionImageLoad = nullptr;
    QAction *ActionImageSave = nullptr;

    void Undo();
    void Redo();
    // The picture with its mask as transparency, onto the clipboard.
    void CopyPicture();
    // Both pictures from the clipboard's image; nothing happens when it holds no image.
    void PastePicture();

    // The tools of the group of SpeedButton1 (pencil) and SpeedButton2 (dropper), by their ids there.
    enum Tool { ToolPencil = 1, ToolDropper, ToolFill, ToolLine, ToolRectangle, ToolFilledRectangle };
    Tool CurrentTool() const;
    // The keys of the tools (the buttons are the tools themselves) and the actions of the row of small
    // buttons under the canvas.
    QAction *ActionPencil = nullptr;
    QAction *ActionDropper = nullptr;
    QAction *ActionFill = nullptr;
    QAction *ActionLine = nullptr;
    QAction *ActionRectangle = nullptr;
    QAction *ActionMirrorVertical = nullptr;
    QAction *ActionMirrorHorizontal = nullptr;
    QAction *ActionFlipHorizontal = nullptr;
    QAction *ActionFlipVertical = nullptr;
    QAction *ActionRotateLeft = nullptr;
    QAction *ActionRotateRight = nullptr;
    QAction *ActionShiftLeft = nullptr;
    QAction *ActionShiftRight = nullptr;
    QAction *ActionShiftUp = nullptr;
    QAction *ActionShiftDown = nullptr;
    QAction *ActionReplaceColour = nullptr;

    void setVisible(bool visible) override;
    // Closing the editor, whichever way, frees its history.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::FPicture> ui;
    void Image1MouseDown(QPoint pos, Qt::MouseButton button);
    void Image1MouseMove(QPoint pos, Qt::MouseButtons held);
    void Image1MouseUp(QPoint pos, Qt::MouseButton button);
    void SwatchDblClick(bool left);
    void ImagePaletteMouseMove(QPoint pos);
    void ImagePaletteMouseUp(QPoint pos, Qt::MouseButton button);
    void ImagePaletteDblClick();
    void Button1Click();
    void ButtonLoad1Click();
    // Loads the file (the system's bytes) as picture 1, as "ロード１" does once its dialog is answered.
    void LoadPicture1(const QByteArray &path);
    void ButtonLoad2Click();
    void ButtonSave1Click();
    void ButtonSave2Click();
    void ImageLoadClick();
    void ImageSaveClick();
    // A file (the system's bytes) dropped on the canvas, taken as "ロード１" or "PNG読込" takes it.
    void DropFile(const QByteArray &path);
    // What a drop of the file would take, read as far as needed to know.
    Intake DroppedIntake(const QByteArray &path) const;
    // Takes both pictures of an accepted intake as one step.
    void TakeIntake(const Intake &intake, const QString &text);

    // Applies a tool to both pictures as one step; says so when its result would not fit a snack file.
    void Transform(const QString &text, const std::function<void(Bitmap &, Bitmap &)> &tool);
    void ShowRefusal(const QString &text, const pictureedit::PictureEditor::Transformed &result);
    void ShiftClick(int dx, int dy);
    void ReplaceColourClick();
    void RectangleKey();
    // A canvas event handed to the editor. When it may paint, the controls let go of the pictures first,
    // so that the cells it paints change them in place (a copy of a large picture at every cell of a
    // stroke would be slow), and show them again after.
    void Pointer(const std::function<void()> &call, bool mayPaint);
    // Shows what the editor changed since the last time.
    void Refresh();
    void UpdateUndoActions();

    bool PencilDown() const;
    QRgb ButtonFace() const;
    // Runs a picture dialog in the picture folder: the chosen file, or empty.
    QString ChooseFile(PictureDialogId id);
    void SavePicture(const Bitmap &picture, PictureDialogId id);

    pictureedit::PictureEditor m_editor;
    std::array<PictureFileDialog *, 6> m_pictureDialogs{};
    std::array<QString, 6> m_pictureFileNames;
    QButtonGroup *m_tools = nullptr;
    // The keyboard modifiers of the last mouse event on the canvas (Shift constrains and fills everywhere).
    Qt::KeyboardModifiers m_canvasModifiers;
};
