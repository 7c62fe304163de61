/*
 * Every user action here ends in a call on m_editor followed by Refresh, which takes the editor's
 * set of changes and updates the controls they touch. Pictures from files, drops and the clipboard
 * first become an Intake; a refused one ends in an error box or a tool tip, an accepted one goes
 * through TakeIntake. The dialog keeps for itself just what surrounds the drawing: the file names
 * to propose, the folder, the last palette position and the last canvas modifiers. SnackFileName
 * must be set before the window is shown, because FormShow derives the proposed names from it.
 */
#include "pictures/tfpicture.h"

#include "pictures/alphaimage.h"
#include "pictures/editordrawing.h"
#include "pictures/pictureedit.h"
#include "pictures/picturefiledialog.h"
#include "pictures/pictureintake.h"
#include "pictures/picturetools.h"
#include "pictures/toolglyphs.h"
#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/droppedfile.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "snackfile/snackpictures.h"
#include "ui_FPicture.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

using namespace pictureedit;

namespace {

// Pixels of the flag bitmap in ImageRLB that Refresh writes: white when the left or right swatch
// is transparent, black when it holds a colour.
const QPoint kLeftFlag(1, 1);
const QPoint kRightFlag(1, 2);

} // namespace

TFPicture::TFPicture(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FPicture>()) {
    platform::InstallAccessibleInterfaces();
    ui->setupUi(this);
    setFont(DesignFont(11));
    // The size that setupUi gave the window becomes its only size, so the layout never has to cope
    // with resizing.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    ui->ImageA->setStretch(true);
    ui->ImageB->setStretch(true);
    ui->ImageC->setStretch(true);
    // Moves without a button matter: the palette remembers where the pointer is.
    ui->Image1->setMouseTracking(true);
    ui->ImagePalette->setMouseTracking(true);
    // Drag events reach the canvas only because it accepts drops; the filter installed next then
    // answers them in eventFilter, so ImageControl needs no knowledge of files.
    ui->Image1->setAcceptDrops(true);
    ui->Image1->installEventFilter(this);
    ui->StaticText1->clear();

    ui->SpeedButton1->setIcon(PencilGlyph());
    ui->SpeedButton2->setIcon(DropperGlyph());
    ui->ToolFill->setIcon(BucketGlyph());
    ui->ToolLine->setIcon(LineGlyph());
    ui->ToolRectangle->setIcon(RectangleGlyph(false));
    ui->ToolFilledRectangle->setIcon(RectangleGlyph(true));
    // The ids given to this group are the values of the Tool enum, and the idToggled handler below
    // computes the editor's tool from them. A button added with an id outside ToolPencil to
    // ToolFilledRectangle would be ignored there.
    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    m_tools->addButton(ui->SpeedButton1, ToolPencil);
    m_tools->addButton(ui->SpeedButton2, ToolDropper);
    m_tools->addButton(ui->ToolFill, ToolFill);
    m_tools->addButton(ui->ToolLine, ToolLine);
    m_tools->addButton(ui->ToolRectangle, ToolRectangle);
    m_tools->addButton(ui->ToolFilledRectangle, ToolFilledRectangle);
    platform::ShowAsChoices(m_tools);

    // Refresh reads this bitmap back and sets the pixels (1, 1) and (1, 2) in it, so it must have
    // its size before the first refresh; anything narrower than 2 or lower than 3 pixels would not
    // hold both flags.
    Bitmap flags;
    flags.resize(16, 16);
    ui->ImageRLB->setBitmap(flags);

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    // Both runners can be replaced from outside, so code in this class must go through them and
    // never call exec() or run() on a dialog itself.
    RunColorDialog = [](QColorDialog &dialog) { return dialog.exec() == QDialog::Accepted; };
    RunPictureDialog = [](PictureFileDialog &dialog) { return dialog.run(); };

    // Builds an action owned by the window. Adding it to the window is what makes its shortcuts
    // work even when no menu or button shows it, as with the tool keys.
    const auto action = [this](const char *name, const QString &text, QList<QKeySequence> keys) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        addAction(a);
        return a;
    };
    // The platform's own redo keys come first, and each of the two keys named in the tool tip is
    // appended only if missing. Where the platform already binds Ctrl+Y, for example, just
    // Ctrl+Shift+Z is added, so the tip holds everywhere and no key is listed twice.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(key))
            redoKeys.append(key);
    ActionUndo =
        action("ActionUndo", QStringLiteral("元に戻す"), QKeySequence::keyBindings(QKeySequence::Undo));
    ActionRedo = action("ActionRedo", QStringLiteral("やり直し"), redoKeys);
    ActionCopy =
        action("ActionCopy", QStringLiteral("コピー"), QKeySequence::keyBindings(QKeySequence::Copy));
    ActionPaste =
        action("ActionPaste", QStringLiteral("貼り付け"), QKeySequence::keyBindings(QKeySequence::Paste));
    ActionImageLoad = action("ActionImageLoad", QStringLiteral("PNG読込..."), {});
    ActionImageSave = action("ActionImageSave", QStringLiteral("PNG保存..."), {});
    ActionUndo->setIcon(ArrowGlyph(false));
    ActionRedo->setIcon(ArrowGlyph(true));
    ActionUndo->setToolTip(QStringLiteral("元に戻す (Ctrl+Z)"));
    ActionRedo->setToolTip(QStringLiteral("やり直し (Ctrl+Shift+Z, Ctrl+Y)"));
    // Nothing can be undone yet. From here on UpdateUndoActions sets both states, whenever a
    // refresh reports a change of the history.
    ActionUndo->setEnabled(false);
    ActionRedo->setEnabled(false);
    ui->ButtonUndo->setDefaultAction(ActionUndo);
    ui->ButtonRedo->setDefaultAction(ActionRedo);

    // The keys follow the pixel-art editors where they agree (Aseprite and LibreSprite for the tools,
    // with Pixelorama for the flips, KolourPaint for the rotations); the tool tips name them.
    const auto tool = [&](const char *name, const QString &text, QKeySequence key, QAbstractButton *button,
                          const QString &tip) {
        // The key only checks the button; the group's idToggled signal then passes the tool to the
        // editor, the same way as for a mouse click. setChecked does not emit buttonClicked, so
        // the focus has to be set here as well. The inner lambda copies the button pointer because
        // it runs long after this constructor has returned.
        QAction *a = action(name, text, {key});
        button->setToolTip(tip);
        connect(a, &QAction::triggered, button, [button] {
            button->setChecked(true);
            button->setFocus(Qt::ShortcutFocusReason);
        });
        return a;
    };
    // A tool the user chooses, by its key or with the mouse, takes the keyboard focus, so that a screen
    // reader names it and Tab goes on from it. The editor's keys are the window's shortcuts: they act
    // whichever control has the focus.
    connect(m_tools, &QButtonGroup::buttonClicked, this,
            [](QAbstractButton *button) { button->setFocus(Qt::MouseFocusReason); });
    ActionPencil = tool("ActionPencil", QStringLiteral("ペン"), QKeySequence(Qt::Key_B), ui->SpeedButton1,
                        QStringLiteral("ペン (B)"));
    ActionDropper = tool("ActionDropper", QStringLiteral("スポイト"), QKeySequence(Qt::Key_I),
                         ui->SpeedButton2, QStringLiteral("スポイト (I)"));
    ActionFill = tool("ActionFill", QStringLiteral("塗りつぶし"), QKeySequence(Qt::Key_G), ui->ToolFill,
                      QStringLiteral("塗りつぶし (G)\nつながった同じ色の升を塗ります。\n"
                                     "Shift+クリック: 同じ色の升をすべて塗ります。"));
    ActionLine = tool("ActionLine", QStringLiteral("直線"), QKeySequence(Qt::Key_L), ui->ToolLine,
                      QStringLiteral("直線 (L)\nドラッグして離すと引きます。\nShift: 水平・垂直・斜め45°"));
    // U as in Aseprite: the rectangle, and once more the filled one.
    ActionRectangle = action("ActionRectangle", QStringLiteral("四角"), {QKeySequence(Qt::Key_U)});
    ui->ToolRectangle->setToolTip(QStringLiteral("四角 (U)\nドラッグして離すと描きます。\nShift: 正方形"));
    ui->ToolFilledRectangle->setToolTip(
        QStringLiteral("塗り四角 (U をもう一度)\nドラッグして離すと描きます。\nShift: 正方形"));

    const auto command = [&](const char *name, const QString &text, QKeySequence key, const QString &keyText,
                             QToolButton *button, const QIcon &icon) {
        // The button takes its icon, tool tip, enabled and checked state from its default action
        // and triggers it when clicked. Key and button therefore share one signal, and a tool tip
        // set on the action later, as for the mirrors and shifts below, still reaches the button.
        QAction *a = action(name, text, {key});
        a->setIcon(icon);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, keyText));
        button->setDefaultAction(a);
        return a;
    };
    ActionMirrorVertical =
        command("ActionMirrorVertical", QStringLiteral("左右対称に描く"), QKeySequence(Qt::Key_M),
                QStringLiteral("M"), ui->ButtonMirrorVertical, MirrorGlyph(false));
    ActionMirrorHorizontal = command("ActionMirrorHorizontal", QStringLiteral("上下対称に描く"),
                                     QKeySequence(Qt::SHIFT | Qt::Key_M), QStringLiteral("Shift+M"),
                                     ui->ButtonMirrorHorizontal, MirrorGlyph(true));
    // Checkable actions report their state through toggled, which is the signal connected further
    // down. A switch from the key, from the button or from code thus reaches the editor alike.
    for (QAction *mirror : {ActionMirrorVertical, ActionMirrorHorizontal})
        mirror->setCheckable(true);
    ActionMirrorVertical->setToolTip(
        QStringLiteral("左右対称に描く (M)\nどの道具も、縦の中心線で折り返して同じように描きます。"));
    ActionMirrorHorizontal->setToolTip(
        QStringLiteral("上下対称に描く (Shift+M)\nどの道具も、横の中心線で折り返して同じように描きます。"));
    ActionFlipHorizontal =
        command("ActionFlipHorizontal", QStringLiteral("左右反転"), QKeySequence(Qt::SHIFT | Qt::Key_H),
                QStringLiteral("Shift+H"), ui->ButtonFlipHorizontal, FlipGlyph(false));
    ActionFlipVertical =
        command("ActionFlipVertical", QStringLiteral("上下反転"), QKeySequence(Qt::SHIFT | Qt::Key_V),
                QStringLiteral("Shift+V"), ui->ButtonFlipVertical, FlipGlyph(true));
    ActionRotateLeft = command("ActionRotateLeft", QStringLiteral("左に回転"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left),
                               QStringLiteral("Ctrl+Shift+←"), ui->ButtonRotateLeft, RotateGlyph(false));
    ActionRotateRight = command("ActionRotateRight", QStringLiteral("右に回転"),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
                                QStringLiteral("Ctrl+Shift+→"), ui->ButtonRotateRight, RotateGlyph(true));
    ActionShiftLeft = command("ActionShiftLeft", QStringLiteral("左へずらす"), QKeySequence(Qt::Key_Left),
                              QStringLiteral("←"), ui->ButtonShiftLeft, ShiftGlyph(0));
    ActionShiftUp = command("ActionShiftUp", QStringLiteral("上へずらす"), QKeySequence(Qt::Key_Up),
                            QStringLiteral("↑"), ui->ButtonShiftUp, ShiftGlyph(1));
    ActionShiftRight = command("ActionShiftRight", QStringLiteral("右へずらす"), QKeySequence(Qt::Key_Right),
                               QStringLiteral("→"), ui->ButtonShiftRight, ShiftGlyph(2));
    ActionShiftDown = command("ActionShiftDown", QStringLiteral("下へずらす"), QKeySequence(Qt::Key_Down),
                              QStringLiteral("↓"), ui->ButtonShiftDown, ShiftGlyph(3));
    // This has to follow the command() calls above, since it appends to the tool tip they have
    // set.
    for (QAction *shift : {ActionShiftLeft, ActionShiftUp, ActionShiftRight, ActionShiftDown})
        shift->setToolTip(shift->toolTip() + QStringLiteral("\n1升ずつ。はみ出した升は反対側に出ます。"));
    ActionReplaceColour =
        command("ActionReplaceColour", QStringLiteral("色の置き換え"), QKeySequence(Qt::SHIFT | Qt::Key_R),
                QStringLiteral("Shift+R"), ui->ButtonReplaceColour, ReplaceGlyph());
    ActionReplaceColour->setToolTip(QStringLiteral(
        "色の置き換え "
        "(Shift+R)\n右の色の升をすべて左の色にします。\n(スポイトを右クリックすると右の色を拾えます)"));
    auto *menu = new QMenu(ui->ButtonPng);
    menu->setObjectName(QStringLiteral("MenuPng"));
    menu->addAction(ActionImageLoad);
    menu->addAction(ActionImageSave);
    menu->addSeparator();
    menu->addAction(ActionCopy);
    menu->addAction(ActionPaste);
    ui->ButtonPng->setMenu(menu);

    connect(ui->Image1, &ImageControl::mousePressed, this, &TFPicture::Image1MouseDown);
    // The second press of a double click arrives as a double click: it presses all the same.
    connect(ui->Image1, &ImageControl::doubleClicked, this, &TFPicture::Image1MouseDown);
    connect(ui->Image1, &ImageControl::mouseMoved, this, &TFPicture::Image1MouseMove);
    connect(ui->Image1, &ImageControl::mouseReleased, this, &TFPicture::Image1MouseUp);
    connect(ui->ImageLeft, &ImageControl::doubleClicked, this, [this] { SwatchDblClick(true); });
    connect(ui->ImageRight, &ImageControl::doubleClicked, this, [this] { SwatchDblClick(false); });
    // A button released over a swatch ends any drawing in progress, just as a release on the bare
    // dialog does in mouseReleaseEvent.
    connect(ui->ImageLeft, &ImageControl::mouseReleased, this, [this] {
        m_editor.stopDrawing();
        Refresh();
    });
    connect(ui->ImageRight, &ImageControl::mouseReleased, this, [this] {
        m_editor.stopDrawing();
        Refresh();
    });
    connect(ui->ImagePalette, &ImageControl::mouseMoved, this,
            [this](QPoint pos) { ImagePaletteMouseMove(pos); });
    connect(ui->ImagePalette, &ImageControl::mouseReleased, this, &TFPicture::ImagePaletteMouseUp);
    connect(ui->ImagePalette, &ImageControl::doubleClicked, this, &TFPicture::ImagePaletteDblClick);
    // OK ends with 1, which is QDialog::Accepted. Cancel ends with 2, which is neither Accepted
    // nor Rejected, so QDialog emits finished() but neither accepted() nor rejected(); closing by
    // the title bar gives 0. A caller must compare the result with 1: a test for non-zero would
    // take Cancel for OK.
    connect(ui->ButtonOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ui->Button1, &QPushButton::clicked, this, &TFPicture::Button1Click);
    connect(ui->ButtonLoad1, &QPushButton::clicked, this, &TFPicture::ButtonLoad1Click);
    connect(ui->ButtonLoad2, &QPushButton::clicked, this, &TFPicture::ButtonLoad2Click);
    connect(ui->ButtonSave1, &QPushButton::clicked, this, &TFPicture::ButtonSave1Click);
    connect(ui->ButtonSave2, &QPushButton::clicked, this, &TFPicture::ButtonSave2Click);
    connect(ActionUndo, &QAction::triggered, this, &TFPicture::Undo);
    connect(ActionRedo, &QAction::triggered, this, &TFPicture::Redo);
    connect(ActionCopy, &QAction::triggered, this, &TFPicture::CopyPicture);
    connect(ActionPaste, &QAction::triggered, this, &TFPicture::PastePicture);
    connect(ActionImageLoad, &QAction::triggered, this, &TFPicture::ImageLoadClick);
    connect(ActionImageSave, &QAction::triggered, this, &TFPicture::ImageSaveClick);
    connect(ActionRectangle, &QAction::triggered, this, &TFPicture::RectangleKey);
    // Another tool ends the stroke or shape in progress.
    connect(m_tools, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Tool counts from 1, so the editor's tool is the id minus ToolPencil: ToolFilledRectangle
        // is 6 and maps to 5, which the assertion ties to CanvasTool::FilledRectangle. It breaks
        // the build when a tool is added to one enum and not to the other, but it does not notice
        // two tools swapped in between.
        static_assert(ToolFilledRectangle - ToolPencil == int(CanvasTool::FilledRectangle));
        // idToggled fires twice per change, once for the button going up and once for the one
        // going down; only the latter names the new tool.
        if (checked && id >= ToolPencil && id <= ToolFilledRectangle) {
            m_editor.setTool(CanvasTool(id - ToolPencil));
            Refresh();
        }
    });
    for (QAction *mirror : {ActionMirrorVertical, ActionMirrorHorizontal})
        connect(mirror, &QAction::toggled, this, [this] {
            // Either toggle sends the state of both actions, so the editor gets the complete pair
            // and no handler has to know which of them changed.
            m_editor.setMirror(
                Mirror{ActionMirrorVertical->isChecked(), ActionMirrorHorizontal->isChecked()});
        });
    connect(ActionFlipHorizontal, &QAction::triggered, this,
            [this] { Transform(QStringLiteral("左右反転"), FlipHorizontal); });
    connect(ActionFlipVertical, &QAction::triggered, this,
            [this] { Transform(QStringLiteral("上下反転"), FlipVertical); });
    connect(ActionRotateLeft, &QAction::triggered, this,
            [this] { Transform(QStringLiteral("左に回転"), RotateCounterclockwise); });
    connect(ActionRotateRight, &QAction::triggered, this,
            [this] { Transform(QStringLiteral("右に回転"), RotateClockwise); });
    connect(ActionShiftLeft, &QAction::triggered, this, [this] { ShiftClick(-1, 0); });
    connect(ActionShiftRight, &QAction::triggered, this, [this] { ShiftClick(1, 0); });
    connect(ActionShiftUp, &QAction::triggered, this, [this] { ShiftClick(0, -1); });
    connect(ActionShiftDown, &QAction::triggered, this, [this] { ShiftClick(0, 1); });
    connect(ActionReplaceColour, &QAction::triggered, this, &TFPicture::ReplaceColourClick);
}

// Defined here because the header only declares Ui::FPicture, and the unique_ptr needs the
// complete type to delete it.
TFPicture::~TFPicture() = default;

void TFPicture::setVisible(bool visible) {
    // Centred on the screen at every showing, not over the main window.
    if (visible && !isVisible()) {
        // Runs before the base class shows the window, so it appears in place at once. On an
        // available area of 1920×1040 at the origin, a window of 400×300 gets (959, 519) minus
        // (199, 149), that is (760, 370). A call while the window is already visible leaves it
        // where the user has moved it.
        if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::setVisible(visible);
}

// OK, Cancel and the title bar's close button all arrive here. Slots connected to finished() run
// inside QDialog::done and so before finish(), whereas exec() returns only after this whole
// method, so its caller sees the editor after finish(). The pictures have to be readable at both
// moments.
void TFPicture::done(int result) {
    m_editor.cut();
    Refresh();
    QDialog::done(result);
    // The pictures stay for the main window to take back; the steps that led to them are no longer
    // needed.
    m_editor.finish();
    Refresh();
}

void TFPicture::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Running FormShow then would put the default names over those the user has
    // chosen since the editor was opened.
    if (!event->spontaneous())
        FormShow();
}

void TFPicture::mouseReleaseEvent(QMouseEvent *event) {
    // Mouse releases that no child control has accepted end up here, so a stroke also ends when
    // the button comes up over an empty part of the window.
    m_editor.stopDrawing();
    Refresh();
    QDialog::mouseReleaseEvent(event);
}

// Returning true keeps an event from the canvas, returning false lets it through. Mouse events are
// only looked at in passing, while drag enter, drag leave and drop are dealt with completely here.
bool TFPicture::eventFilter(QObject *watched, QEvent *event) {
    if (watched != ui->Image1)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Seen before the canvas reports the event: Shift decides how the tools act on it.
        m_canvasModifiers = static_cast<QMouseEvent *>(event)->modifiers();
        return false;
    case QEvent::DragEnter: {
        // A file dragged onto the canvas is welcome only when its drop would be taken.
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Leaving the event unaccepted refuses the drag, so no drop on the canvas follows. That is
        // the outcome both for something that is not a regular file and for a file whose intake is
        // refused, though only the latter gets a tool tip.
        const QByteArray path = platform::DroppedLocalPath(drag->mimeData());
        if (!platform::IsRegularFile(path))
            return true;
        // This result serves only the pointer and the tip and is not kept. DropFile reads the file
        // again, so what is loaded is the content at the time of the drop, and it may still be
        // refused then.
        const Intake intake = DroppedIntake(path);
        if (intake.ok()) {
            drag->acceptProposedAction();
        } else {
            // The pointer says no; the tip says why.
            const QString name = QFileInfo(ShownFileName(path)).fileName();
            QToolTip::showText(ui->Image1->mapToGlobal(drag->position().toPoint()),
                               RefusalText(intake, name + QStringLiteral(" は"),
                                           QStringLiteral("%1 は絵として読めません").arg(name)),
                               ui->Image1);
        }
        return true;
    }
    case QEvent::DragLeave:
        QToolTip::hideText();
        return true;
    case QEvent::Drop: {
        // The event is gone by the time the queued call runs, so the lambda below copies the path.
        // With the dialog as its context object, the call is dropped if the dialog is destroyed
        // first.
        auto *drop = static_cast<QDropEvent *>(event);
        // The path's bytes: a name that is not UTF-8 (Shift-JIS from Windows media) stays what it is.
        const QByteArray path = platform::DroppedLocalPath(drop->mimeData());
        if (!platform::IsRegularFile(path))
            return true;
        drop->acceptProposedAction();
        // Taken once the drag has ended: the load may show its error box, which must not run inside
        // the drag's own event loop.
        QMetaObject::invokeMethod(
            this, [this, path] { DropFile(path); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TFPicture::keyPressEvent(QKeyEvent *event) {
    // Escape does not throw the drawing away; it only takes back the line or rectangle being dragged.
    if (event->key() == Qt::Key_Escape) {
        // Escape must not reach the base class, which would answer it with reject() and close the
        // window. Other keys go on to QDialog.
        m_editor.escape();
        Refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFPicture::FormShow() {
    // The button colour is handed over at each showing because the canvas is drawn with it and the
    // window's palette may have changed since the last time.
    m_editor.show(ButtonFace());
    Refresh();
    const QString name1 = DefaultPictureName(SnackFileName, 1);
    if (!name1.isEmpty()) {
        const QString name2 = DefaultPictureName(SnackFileName, 2);
        const QString image = DefaultImageName(SnackFileName);
        // The order is that of PictureDialogId: open 1, open 2, save 1, save 2, open image, save
        // image. Loading and saving the same picture thus start from the same name. When there is
        // no default name, the array keeps its entries, including names chosen at an earlier
        // showing.
        m_pictureFileNames = {name1, name2, name1, name2, image, image};
    }
}

void TFPicture::SetSnack(const Bitmap &picture, const Bitmap &mask, const QString &name) {
    m_editor.setPictures(picture, mask);
    Refresh();
    ui->StaticText1->setText(name);
}

PictureFileDialog *TFPicture::PictureDialog(PictureDialogId id) {
    // A reference to the array slot, so that the assignment in the switch stores the new dialog
    // and later calls return the same one. A further id needs a case here and room in both arrays
    // of six; without a case the method would return null.
    PictureFileDialog *&dialog = m_pictureDialogs[size_t(id)];
    if (!dialog) {
        switch (id) {
        case OpenPictureDialog1:
            dialog = new PictureFileDialog(this, QStringLiteral("OpenPictureDialog1"),
                                           QStringLiteral("絵ﾌｧｲﾙ1のﾛｰﾄﾞ"), QFileDialog::AcceptOpen);
            break;
        case OpenPictureDialog2:
            dialog = new PictureFileDialog(this, QStringLiteral("OpenPictureDialog2"),
                                           QStringLiteral("絵ﾌｧｲﾙ2のﾛｰﾄﾞ"), QFileDialog::AcceptOpen);
            break;
        case SavePictureDialog1:
            dialog = new PictureFileDialog(this, QStringLiteral("SavePictureDialog1"),
                                           QStringLiteral("絵ﾌｧｲﾙ1のｾｰﾌﾞ"), QFileDialog::AcceptSave);
            break;
        case SavePictureDialog2:
            dialog = new PictureFileDialog(this, QStringLiteral("SavePictureDialog2"),
                                           QStringLiteral("絵ﾌｧｲﾙ2のｾｰﾌﾞ"), QFileDialog::AcceptSave);
            break;
        case OpenImageDialog:
            dialog = new PictureFileDialog(this, QStringLiteral("OpenImageDialog"),
                                           QStringLiteral("透過画像のﾛｰﾄﾞ"), QFileDialog::AcceptOpen,
                                           PictureFileDialog::Content::Image);
            break;
        case SaveImageDialog:
            dialog = new PictureFileDialog(this, QStringLiteral("SaveImageDialog"),
                                           QStringLiteral("透過画像のｾｰﾌﾞ"), QFileDialog::AcceptSave,
                                           PictureFileDialog::Content::Image);
            break;
        }
    }
    return dialog;
}

bool TFPicture::PencilDown() const {
    return m_editor.tool() == CanvasTool::Pencil;
}

TFPicture::Tool TFPicture::CurrentTool() const {
    // The reverse of the subtraction in the idToggled handler: CanvasTool::FilledRectangle is 5
    // and gives 6, ToolFilledRectangle. The answer comes from the editor, not from which button is
    // down.
    return Tool(int(m_editor.tool()) + ToolPencil);
}

QRgb TFPicture::ButtonFace() const {
    return palette().color(QPalette::Button).rgb();
}

void TFPicture::SetSwatch(bool left, bool transparent, QRgb colour) {
    m_editor.setSwatch(left, transparent, colour);
    Refresh();
}

// Draws the whole canvas anew from the pair the editor supplies for it. It does not take the
// pending changes, so calling it directly leaves them for the next Refresh.
void TFPicture::RedrawCanvas() {
    const auto [picture, mask] = m_editor.canvasPictures();
    ui->Image1->setImage(DrawCanvas(picture, mask, ButtonFace()));
}

void TFPicture::PaintCell(int x, int y) {
    // Takes the same way as a press on the canvas, so the preview controls release the pictures
    // before the cell is painted.
    Pointer([&] { m_editor.paintCell(QPoint(x, y)); }, true);
}

void TFPicture::PickCell(int x, int y, Qt::MouseButton button) {
    m_editor.pickCell(QPoint(x, y), button);
    Refresh();
}

void TFPicture::BuildPalette() {
    m_editor.buildPalette();
    Refresh();
}

void TFPicture::Image1MouseDown(QPoint pos, Qt::MouseButton button) {
    Pointer([&] { m_editor.press(pos, button, m_canvasModifiers & Qt::ShiftModifier); }, true);
}

void TFPicture::Image1MouseMove(QPoint pos, Qt::MouseButtons held) {
    // A move without a button paints nothing: the controls keep their pictures.
    Pointer([&] { m_editor.move(pos, held, m_canvasModifiers & Qt::ShiftModifier); }, held != Qt::NoButton);
}

void TFPicture::Image1MouseUp(QPoint pos, Qt::MouseButton button) {
    Pointer([&] { m_editor.release(pos, button, m_canvasModifiers & Qt::ShiftModifier); }, true);
}

// The call runs at once, so the callers' lambdas may capture their arguments by reference. Pass
// mayPaint as true for anything that can change a picture: with false the controls keep hold of
// the pictures, and painting a cell would cost a full copy. Refresh has to come after the call to
// pick up the cells it touched.
void TFPicture::Pointer(const std::function<void()> &call, bool mayPaint) {
    if (mayPaint) {
        ui->ImageA->setImage(QImage());
        ui->ImageB->setImage(QImage());
        ui->ImageC->setImage(QImage());
    }
    call();
    Refresh();
    if (mayPaint) {
        // The controls show the pictures again, painted or not.
        ui->ImageA->setBitmap(m_editor.preview());
        ui->ImageB->setBitmap(m_editor.picture());
        ui->ImageC->setBitmap(m_editor.mask());
    }
}

void TFPicture::Refresh() {
    // The set is taken once and each flag is then handled on its own, so one call can update
    // several controls. A method that changes the editor without calling this leaves the window
    // showing the old state until the next refresh.
    const PictureEditor::Changes changes = m_editor.takeChanges();
    if (changes.pictures) {
        ui->ImageA->setBitmap(m_editor.preview());
        ui->ImageB->setBitmap(m_editor.picture());
        ui->ImageC->setBitmap(m_editor.mask());
    }
    // A full redraw covers any single cells, so the list of cells counts only when the whole
    // canvas is not due.
    if (changes.canvas) {
        RedrawCanvas();
    } else if (!changes.cells.isEmpty()) {
        // The listed cells are drawn over the image now on show and everything else in it stays as
        // it is. This keeps a stroke cheap, but relies on that image having been right before.
        QImage canvas = ui->Image1->image();
        RedrawCanvasCells(canvas, changes.cells, m_editor.picture(), m_editor.mask(), ButtonFace());
        ui->Image1->setImage(canvas);
    }
    if (changes.probe)
        ui->ImageD->setBitmap(m_editor.probe());
    if (changes.swatches) {
        const Swatches &swatches = m_editor.swatches();
        ui->ImageLeft->setImage(DrawSwatch(swatches.transparent(true), swatches.colour(true)));
        ui->ImageRight->setImage(DrawSwatch(swatches.transparent(false), swatches.colour(false)));
        // ImageRLB keeps showing the swatches' transparency as flag pixels; the swatches hold it.
        Bitmap flags = ui->ImageRLB->bitmap();
        flags.setPixel(kLeftFlag.x(), kLeftFlag.y(), swatches.transparent(true) ? kWhite : kBlack);
        flags.setPixel(kRightFlag.x(), kRightFlag.y(), swatches.transparent(false) ? kWhite : kBlack);
        ui->ImageRLB->setBitmap(flags);
    }
    if (changes.palette)
        ui->ImagePalette->setImage(DrawPalette(m_editor.palette()));
    if (changes.history)
        UpdateUndoActions();
}

void TFPicture::RectangleKey() {
    // Only the plain rectangle leads to the filled one; from any other tool, the filled one
    // included, the key gives the plain one. Pressing U three times from the pencil selects
    // rectangle, filled rectangle, rectangle. Checking the button changes the editor's tool at
    // once, which is what the next press reads.
    QToolButton *button = CurrentTool() == ToolRectangle ? ui->ToolFilledRectangle : ui->ToolRectangle;
    button->setChecked(true);
    button->setFocus(Qt::ShortcutFocusReason);
}

void TFPicture::Transform(const QString &text, const std::function<void(Bitmap &, Bitmap &)> &tool) {
    // The editor applies the function to both pictures or refuses, and ShowRefusal deals with
    // either outcome. The text names the step for the editor and also begins the error message.
    ShowRefusal(text, m_editor.transform(text, tool));
}

void TFPicture::ShowRefusal(const QString &text, const PictureEditor::Transformed &result) {
    // The window is brought up to date first, on success as well as on refusal, since the error
    // box would otherwise open over an outdated canvas. The text is put directly before すると, so it
    // has to be a word that reads properly there. The size shown is the one the result would have
    // had.
    Refresh();
    if (!result.done)
        ShowApplicationError(QStringLiteral("%1すると %2×%3 の絵になり、おやつﾌｧｲﾙに入りません。")
                                 .arg(text)
                                 .arg(result.size.width())
                                 .arg(result.size.height()));
}

void TFPicture::ShiftClick(int dx, int dy) {
    ShowRefusal(QStringLiteral("ずらす"), m_editor.shift(dx, dy));
}

void TFPicture::ReplaceColourClick() {
    ShowRefusal(QStringLiteral("色の置き換え"), m_editor.replaceColour());
}

void TFPicture::SwatchDblClick(bool left) {
    // The dialog opens on the swatch's last colour, which is light grey for a transparent one.
    // Cancelling changes nothing. The alpha part of the chosen colour is dropped by rgb().
    ColorDialog1->setCurrentColor(QColor::fromRgb(swatchColor(left)));
    if (!RunColorDialog(*ColorDialog1))
        return;
    m_editor.chooseSwatchColour(left, ColorDialog1->currentColor().rgb());
    Refresh();
}

void TFPicture::ImagePaletteMouseMove(QPoint pos) {
    // Kept because ImagePaletteDblClick takes no position. Mouse tracking on the palette makes
    // this run for moves without a button too, so the value is current when a double click comes.
    LastPalettePosition = pos;
}

void TFPicture::ImagePaletteMouseUp(QPoint pos, Qt::MouseButton button) {
    m_editor.paletteReleased(pos, button);
    Refresh();
}

void TFPicture::ImagePaletteDblClick() {
    // Palette colours can be edited only while the pencil is the current tool; with another tool
    // the double click has no effect here.
    if (!PencilDown())
        return;
    const std::optional<int> cell = PaletteCellAt(LastPalettePosition);
    // A position outside the cells gives no value, and the transparent cell has no colour to edit.
    // Both have to be ruled out before the cell number is used as an index into the palette.
    if (!cell || *cell == kTransparentCell)
        return;
    ColorDialog1->setCurrentColor(QColor::fromRgb(m_editor.palette()[size_t(*cell)]));
    if (!RunColorDialog(*ColorDialog1))
        return;
    m_editor.choosePaletteColour(*cell, ColorDialog1->currentColor().rgb());
    Refresh();
}

void TFPicture::Button1Click() {
    m_editor.maskFromBlack();
    Refresh();
}

QString TFPicture::ChooseFile(PictureDialogId id) {
    PictureFileDialog *dialog = PictureDialog(id);
    // The name is stored as soon as the dialog is answered, even if the file is then refused. The
    // folder is different: the callers set PictureFolder only after the load or save has
    // succeeded. After a failed load of cake.bmp from another folder, the dialog proposes cake.bmp
    // again, but in the old folder.
    dialog->prepare(PictureFolder, m_pictureFileNames[size_t(id)]);
    const QString chosen = RunPictureDialog(*dialog);
    // The user's choice is what the dialog proposes next time.
    if (!chosen.isEmpty())
        m_pictureFileNames[size_t(id)] = QFileInfo(chosen).fileName();
    return chosen;
}

void TFPicture::ButtonLoad1Click() {
    const QString chosen = ChooseFile(OpenPictureDialog1);
    if (!chosen.isEmpty())
        LoadPicture1(QFile::encodeName(chosen));
}

void TFPicture::LoadPicture1(const QByteArray &chosen) {
    // An intake carries both pictures, so the present mask goes along with the new picture. On
    // refusal the method returns before TakeIntake, which leaves the drawing, its history and the
    // folder as they were.
    const Bitmap mask = m_editor.mask();
    const Intake intake =
        TakeFile(chosen, [&](const QByteArray &bytes) { return TakePicture1(bytes, mask); });
    const QString name = ShownFileName(chosen);
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, name + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(name)));
        return;
    }
    TakeIntake(intake, QStringLiteral("ロード１"));
    PictureFolder = FolderOfPath(QFile::decodeName(chosen));
}

void TFPicture::ButtonLoad2Click() {
    const QString chosen = ChooseFile(OpenPictureDialog2);
    if (chosen.isEmpty())
        return;
    // The counterpart of LoadPicture1: here the file supplies the mask and the present picture
    // goes along. The path is already text from the dialog, so messages and folder use it
    // directly, and only the reading needs the system's bytes.
    const Bitmap picture = m_editor.picture();
    const Intake intake = TakeFile(QFile::encodeName(chosen),
                                   [&](const QByteArray &bytes) { return TakePicture2(bytes, picture); });
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, chosen + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(chosen)));
        return;
    }
    TakeIntake(intake, QStringLiteral("ロード２"));
    PictureFolder = FolderOfPath(chosen);
}

// Serves both bitmap saves; the id decides which dialog and which remembered name are used.
void TFPicture::SavePicture(const Bitmap &picture, PictureDialogId id) {
    const QString chosen = ChooseFile(id);
    if (chosen.isEmpty())
        return;
    if (!picture.saveFile(chosen)) {
        ShowApplicationError(QStringLiteral("%1 を作成できません").arg(chosen));
        return;
    }
    PictureFolder = FolderOfPath(chosen);
}

void TFPicture::ButtonSave1Click() {
    SavePicture(m_editor.picture(), SavePictureDialog1);
}

void TFPicture::ButtonSave2Click() {
    SavePicture(m_editor.mask(), SavePictureDialog2);
}

void TFPicture::ImageLoadClick() {
    const QString chosen = ChooseFile(OpenImageDialog);
    if (chosen.isEmpty())
        return;
    const Bitmap picture = m_editor.picture();
    const Bitmap mask = m_editor.mask();
    const Intake intake = TakeFile(QFile::encodeName(chosen),
                                   [&](const QByteArray &bytes) { return TakeImage(bytes, picture, mask); });
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, chosen + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(chosen)));
        return;
    }
    TakeIntake(intake, QStringLiteral("PNG読込"));
    PictureFolder = FolderOfPath(chosen);
}

Intake TFPicture::DroppedIntake(const QByteArray &path) const {
    // Only judges the file and changes nothing in the editor. The drag's pointer and the actual
    // drop both ask here, so they follow the same rules.
    return TakeDroppedFile(path, m_editor.picture(), m_editor.mask());
}

void TFPicture::DropFile(const QByteArray &path) {
    const Intake intake = DroppedIntake(path);
    const QString shown = ShownFileName(path);
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, shown + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(shown)));
        return;
    }
    // The intake's way tells whether the file was taken as a bitmap for picture 1 or as an image
    // with transparency. That selects the load dialog which will propose the file's name next, and
    // the name of the step. No dialog has recorded the name in this case, so it is done here, and
    // only for an accepted file.
    const bool bitmap = intake.way == Intake::Picture1;
    m_pictureFileNames[size_t(bitmap ? OpenPictureDialog1 : OpenImageDialog)] =
        QFileInfo(QFile::decodeName(path)).fileName();
    TakeIntake(intake, bitmap ? QStringLiteral("ロード１") : QStringLiteral("PNG読込"));
    PictureFolder = FolderOfPath(QFile::decodeName(path));
}

void TFPicture::ImageSaveClick() {
    const QString chosen = ChooseFile(SaveImageDialog);
    if (chosen.isEmpty())
        return;
    const QByteArray png = ImageToPng(PicturesToImage(m_editor.picture(), m_editor.mask()));
    // An empty array means there is no PNG to write. The test comes first, so that an existing
    // file is not replaced by an empty one; both failures show the same message.
    if (png.isEmpty() || !platform::SaveWholeFile(chosen, png.constData(), png.size()).ok()) {
        ShowApplicationError(QStringLiteral("%1 を作成できません").arg(chosen));
        return;
    }
    PictureFolder = FolderOfPath(chosen);
}

void TFPicture::CopyPicture() {
    const QImage image = PicturesToImage(m_editor.picture(), m_editor.mask());
    // Without an image the clipboard keeps what it had instead of being cleared.
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image);
}

void TFPicture::PastePicture() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // An image in a file format first: its header tells its size before anything is decoded. An image
    // this program (or another Qt program in it) put there is already decoded.
    QByteArray bytes;
    // The first format that starts with image/ and delivers bytes wins; one that comes back empty
    // is passed over. With text/html and image/png on offer, the PNG is used. An image held by Qt
    // itself goes by a name that does not start with image/, so it falls through to hasImage()
    // below.
    for (const QString &format : data->formats()) {
        if (format.startsWith(QStringLiteral("image/"))) {
            bytes = data->data(format);
            if (!bytes.isEmpty())
                break;
        }
    }
    Intake intake;
    if (!bytes.isEmpty())
        intake = TakeImage(bytes, m_editor.picture(), m_editor.mask());
    else if (data->hasImage())
        intake = TakeImage(qvariant_cast<QImage>(data->imageData()), m_editor.picture(), m_editor.mask());
    else
        return;
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, QStringLiteral("クリップボードの絵は"),
                                         QStringLiteral("クリップボードの絵は読めません")));
        return;
    }
    TakeIntake(intake, QStringLiteral("貼り付け"));
}

void TFPicture::TakeIntake(const Intake &intake, const QString &text) {
    // The intake must be an accepted one; each caller has checked ok() and reported a refusal
    // before coming here. The text names the step for the editor.
    m_editor.take(intake, text);
    Refresh();
}

void TFPicture::Undo() {
    m_editor.undo();
    Refresh();
}

void TFPicture::Redo() {
    m_editor.redo();
    Refresh();
}

void TFPicture::UpdateUndoActions() {
    // Disabling an action also turns off its shortcuts and greys out the tool button that has it
    // as default action, so neither button needs handling of its own.
    ActionUndo->setEnabled(m_editor.canUndo());
    ActionRedo->setEnabled(m_editor.canRedo());
}
