#include "pictures/tfpicture.h"

#include "pictures/alphaimage.h"
#include "pictures/compose.h"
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
#include <QUndoStack>

#include <algorithm>
#include <cerrno>

using namespace pictureedit;

namespace {

// Steps the history keeps.
constexpr int kHistoryLimit = 64;
// How much of a dragged file is read to see whether its header refuses it.
constexpr qint64 kDragProbeBytes = 64 * 1024;
const QPoint kLeftFlag(1, 1);
const QPoint kRightFlag(1, 2);
const QPoint kProbePixel(1, 1);

// One step of the editor's history: the work is done before the step is pushed, so its first redo
// does nothing.
class EditorStep : public QUndoCommand {
public:
    EditorStep(const QString &text, std::function<void()> undo, std::function<void()> redo, qsizetype cost)
        : QUndoCommand(text), m_undo(std::move(undo)), m_redo(std::move(redo)), m_cost(cost) {}
    void undo() override { m_undo(); }
    void redo() override {
        if (m_done)
            m_redo();
        m_done = true;
    }
    qsizetype cost() const { return m_cost; }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    qsizetype m_cost = 0;
    bool m_done = false;
};

// The part of a picture the canvas shows (its top-left 16 x 16 pixels at most), as its own bitmap.
Bitmap VisiblePart(const Bitmap &bitmap) {
    if (bitmap.isNull())
        return bitmap;
    return Bitmap(bitmap.image().copy(0, 0, std::min(bitmap.width(), int(kCanvasCells)),
                                      std::min(bitmap.height(), int(kCanvasCells))));
}

} // namespace

TFPicture::TFPicture(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FPicture>()) {
    platform::InstallAccessibleInterfaces();
    ui->setupUi(this);
    setFont(DesignFont(11));
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    ui->ImageA->setStretch(true);
    ui->ImageB->setStretch(true);
    ui->ImageC->setStretch(true);
    // Moves without a button matter: the palette remembers where the pointer is.
    ui->Image1->setMouseTracking(true);
    ui->ImagePalette->setMouseTracking(true);
    ui->Image1->setAcceptDrops(true);
    ui->Image1->installEventFilter(this);
    ui->StaticText1->clear();

    ui->SpeedButton1->setIcon(PencilGlyph());
    ui->SpeedButton2->setIcon(DropperGlyph());
    ui->ToolFill->setIcon(BucketGlyph());
    ui->ToolLine->setIcon(LineGlyph());
    ui->ToolRectangle->setIcon(RectangleGlyph(false));
    ui->ToolFilledRectangle->setIcon(RectangleGlyph(true));
    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    m_tools->addButton(ui->SpeedButton1, ToolPencil);
    m_tools->addButton(ui->SpeedButton2, ToolDropper);
    m_tools->addButton(ui->ToolFill, ToolFill);
    m_tools->addButton(ui->ToolLine, ToolLine);
    m_tools->addButton(ui->ToolRectangle, ToolRectangle);
    m_tools->addButton(ui->ToolFilledRectangle, ToolFilledRectangle);
    platform::ShowAsChoices(m_tools);

    Bitmap flags;
    flags.resize(16, 16);
    ui->ImageRLB->setBitmap(flags);
    PaletteColors.fill(kWhite);

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    RunColorDialog = [](QColorDialog &dialog) { return dialog.exec() == QDialog::Accepted; };
    RunPictureDialog = [](PictureFileDialog &dialog) { return dialog.run(); };

    History = new QUndoStack(this);
    History->setObjectName(QStringLiteral("History"));
    History->setUndoLimit(kHistoryLimit);
    const auto action = [this](const char *name, const QString &text, QList<QKeySequence> keys) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        addAction(a);
        return a;
    };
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
    ActionUndo->setEnabled(false);
    ActionRedo->setEnabled(false);
    ui->ButtonUndo->setDefaultAction(ActionUndo);
    ui->ButtonRedo->setDefaultAction(ActionRedo);

    // The keys follow the pixel-art editors where they agree (Aseprite and LibreSprite for the tools,
    // with Pixelorama for the flips, KolourPaint for the rotations); the tool tips name them.
    const auto tool = [&](const char *name, const QString &text, QKeySequence key, QAbstractButton *button,
                          const QString &tip) {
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
    connect(ui->ImageLeft, &ImageControl::mouseReleased, this, [this] { StopDrawing(); });
    connect(ui->ImageRight, &ImageControl::mouseReleased, this, [this] { StopDrawing(); });
    connect(ui->ImagePalette, &ImageControl::mouseMoved, this,
            [this](QPoint pos) { ImagePaletteMouseMove(pos); });
    connect(ui->ImagePalette, &ImageControl::mouseReleased, this, &TFPicture::ImagePaletteMouseUp);
    connect(ui->ImagePalette, &ImageControl::doubleClicked, this, &TFPicture::ImagePaletteDblClick);
    connect(ui->ButtonOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ui->Button1, &QPushButton::clicked, this, &TFPicture::Button1Click);
    connect(ui->ButtonLoad1, &QPushButton::clicked, this, &TFPicture::ButtonLoad1Click);
    connect(ui->ButtonLoad2, &QPushButton::clicked, this, &TFPicture::ButtonLoad2Click);
    connect(ui->ButtonSave1, &QPushButton::clicked, this, &TFPicture::ButtonSave1Click);
    connect(ui->ButtonSave2, &QPushButton::clicked, this, &TFPicture::ButtonSave2Click);
    connect(History, &QUndoStack::indexChanged, this, &TFPicture::UpdateUndoActions);
    connect(ActionUndo, &QAction::triggered, this, &TFPicture::Undo);
    connect(ActionRedo, &QAction::triggered, this, &TFPicture::Redo);
    connect(ActionCopy, &QAction::triggered, this, &TFPicture::CopyPicture);
    connect(ActionPaste, &QAction::triggered, this, &TFPicture::PastePicture);
    connect(ActionImageLoad, &QAction::triggered, this, &TFPicture::ImageLoadClick);
    connect(ActionImageSave, &QAction::triggered, this, &TFPicture::ImageSaveClick);
    connect(ActionRectangle, &QAction::triggered, this, &TFPicture::RectangleKey);
    // Another tool ends the stroke or shape in progress.
    connect(m_tools, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            CutStroke();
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

TFPicture::~TFPicture() {
    // The history clears itself as it goes, after this part of the window is gone: it must not tell
    // the buttons about it.
    History->disconnect(this);
}

void TFPicture::setVisible(bool visible) {
    // Centred on the screen at every showing, not over the main window.
    if (visible && !isVisible()) {
        if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::setVisible(visible);
}

void TFPicture::done(int result) {
    CutStroke();
    QDialog::done(result);
    // The pictures stay for the main window to take back; the steps that led to them are no longer
    // needed.
    History->clear();
    UpdateUndoActions();
}

void TFPicture::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFPicture::mouseReleaseEvent(QMouseEvent *event) {
    StopDrawing();
    QDialog::mouseReleaseEvent(event);
}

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
        const QByteArray path = platform::DroppedLocalPath(drag->mimeData());
        if (!platform::IsRegularFile(path))
            return true;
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
        Follow(m_pointer.escape());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFPicture::FormShow() {
    m_pointer = CanvasStroke();
    DrawingButton = 0;
    m_stroke.reset();
    RecomposePreview();
    ui->ImageD->setBitmap(Picture1());
    RedrawCanvas();
    SetSwatch(true, false, kWhite);
    SetSwatch(false, false, kBlack);
    BuildPalette();
    const QString name1 = DefaultPictureName(SnackFileName, 1);
    if (!name1.isEmpty()) {
        const QString name2 = DefaultPictureName(SnackFileName, 2);
        const QString image = DefaultImageName(SnackFileName);
        m_pictureFileNames = {name1, name2, name1, name2, image, image};
    }
    History->clear();
    UpdateUndoActions();
}

void TFPicture::SetSnack(const Bitmap &picture, const Bitmap &mask, const QString &name) {
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    ui->StaticText1->setText(name);
}

PictureFileDialog *TFPicture::PictureDialog(PictureDialogId id) {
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
    return ui->SpeedButton1->isChecked();
}

TFPicture::Tool TFPicture::CurrentTool() const {
    const int id = m_tools->checkedId();
    return id < ToolPencil || id > ToolFilledRectangle ? ToolPencil : Tool(id);
}

Mirror TFPicture::CurrentMirror() const {
    return Mirror{ActionMirrorVertical->isChecked(), ActionMirrorHorizontal->isChecked()};
}

Ink TFPicture::SwatchInk(bool left) const {
    return m_swatches.ink(left);
}

QSize TFPicture::PictureSize() const {
    const QImage &picture = ui->ImageB->image();
    return picture.size();
}

Bitmap TFPicture::Picture1() const {
    return ui->ImageB->bitmap();
}

Bitmap TFPicture::Picture2() const {
    return ui->ImageC->bitmap();
}

QRgb TFPicture::ButtonFace() const {
    return palette().color(QPalette::Button).rgb();
}

QRgb TFPicture::Normalise(QRgb colour) {
    Bitmap probe = ui->ImageD->bitmap();
    probe.setPixel(kProbePixel.x(), kProbePixel.y(), colour);
    ui->ImageD->setBitmap(probe);
    const QRgb stored = probe.pixel(kProbePixel.x(), kProbePixel.y());
    if (stored != kNoColor)
        return stored;
    // A picture too small to hold the probe pixel still has its colour table to answer from.
    const int index = probe.nearestIndex(colour);
    return index >= 0 ? probe.colorTable().at(index) : (colour | kBlack);
}

void TFPicture::SetSwatch(bool left, bool transparent, QRgb colour) {
    m_swatches.set(left, transparent, transparent ? colour : Normalise(colour));
    (left ? ui->ImageLeft : ui->ImageRight)->setImage(DrawSwatch(transparent, m_swatches.colour(left)));
    // ImageRLB keeps showing the swatches' transparency as flag pixels; the swatches hold it.
    Bitmap flags = ui->ImageRLB->bitmap();
    const QPoint flag = left ? kLeftFlag : kRightFlag;
    flags.setPixel(flag.x(), flag.y(), transparent ? kWhite : kBlack);
    ui->ImageRLB->setBitmap(flags);
}

void TFPicture::RecomposePreview() {
    ui->ImageA->setBitmap(ComposePreview(Picture1(), Picture2(), ButtonFace()));
}

void TFPicture::RedrawCanvas() {
    RedrawCanvas(Picture1(), Picture2());
}

void TFPicture::RedrawCanvas(const Bitmap &picture, const Bitmap &mask) {
    QImage canvas = NewCanvas();
    for (int cy = 0; cy < kCanvasCells; ++cy)
        for (int cx = 0; cx < kCanvasCells; ++cx)
            DrawCanvasCell(canvas, cx, cy, picture, mask, ButtonFace());
    ui->Image1->setImage(canvas);
}

void TFPicture::ShowPictures(const Bitmap &picture, const Bitmap &mask) {
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    RecomposePreview();
    RedrawCanvas();
}

void TFPicture::PaintCell(int x, int y) {
    const std::optional<QPoint> cell = CanvasCellAt(QPoint(x, y));
    if (!cell)
        return;
    PaintCells(MirroredCells(*cell, PictureSize(), CurrentMirror()), SwatchInk(DrawingButton == 1));
}

void TFPicture::PaintCells(const QVector<QPoint> &cells, const Ink &ink) {
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    Bitmap preview = ui->ImageA->bitmap();
    // The controls let go of their pictures first: the cells then change them in place, where a copy of
    // a large picture would be made at every cell of a stroke (the state before the stroke, kept for the
    // history, is copied once, at its first cell).
    ui->ImageA->setImage(QImage());
    ui->ImageB->setImage(QImage());
    ui->ImageC->setImage(QImage());
    Paint(picture, mask, cells, ink);
    QImage canvas = ui->Image1->image();
    for (const QPoint &c : cells) {
        preview.setPixel(c.x(), c.y(), ink.transparent ? ButtonFace() : ink.colour);
        // The cell shows what the pictures now hold: a cell beyond a small picture stays empty.
        if (c.x() < kCanvasCells && c.y() < kCanvasCells)
            DrawCanvasCell(canvas, c.x(), c.y(), picture, mask, ButtonFace());
    }
    ui->ImageA->setBitmap(preview);
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    ui->Image1->setImage(canvas);
}

void TFPicture::PickCell(int x, int y, Qt::MouseButton button) {
    if (const std::optional<QPoint> cell = CanvasCellAt(QPoint(x, y)))
        PickColour(*cell, button == Qt::LeftButton);
}

void TFPicture::PickColour(QPoint cell, bool left) {
    const QRgb colour = Picture1().pixel(cell.x(), cell.y());
    const QRgb mask = Picture2().pixel(cell.x(), cell.y());
    SetSwatch(left, mask != kBlack, colour);
}

void TFPicture::BuildPalette() {
    PaletteColors.fill(kWhite);
    QImage palette = NewPalette();
    const QVector<QRgb> colours = ScanPalette(Picture1(), Picture2());
    for (int i = 0; i < kTransparentCell; ++i) {
        PaletteColors[size_t(i)] = i < colours.size() ? colours.at(i) : kWhite;
        DrawPaletteCell(palette, i, PaletteColors[size_t(i)]);
    }
    DrawTransparentPaletteCell(palette);
    ui->ImagePalette->setImage(palette);
}

void TFPicture::RedrawPaletteCell(int index) {
    QImage palette = ui->ImagePalette->image();
    DrawPaletteCell(palette, index, PaletteColors[size_t(index)]);
    ui->ImagePalette->setImage(palette);
}

void TFPicture::Image1MouseDown(QPoint pos, Qt::MouseButton button) {
    static_assert(ToolFilledRectangle - ToolPencil == int(CanvasTool::FilledRectangle));
    Follow(m_pointer.press(CanvasCellOf(pos), button, CanvasTool(CurrentTool() - ToolPencil)));
}

void TFPicture::Image1MouseMove(QPoint pos, Qt::MouseButtons held) {
    Follow(m_pointer.move(CanvasCellOf(pos), held));
}

void TFPicture::Image1MouseUp(QPoint pos, Qt::MouseButton button) {
    Follow(m_pointer.release(CanvasCellOf(pos), button));
}

void TFPicture::Follow(const StrokeStep &step) {
    if (step.shapeTakenBack)
        RedrawCanvas();
    if (step.began)
        m_stroke = Capture();
    const Ink ink = SwatchInk(step.left);
    if (!step.paint.isEmpty())
        PaintCells(MirroredCells(step.paint, PictureSize(), CurrentMirror()), ink);
    if (step.fill)
        FillAt(*step.fill, m_canvasModifiers & Qt::ShiftModifier, ink);
    if (step.shapeMoved)
        ShowShape(ink);
    if (step.shapeDrawn)
        DrawShape(ink);
    if (step.pick)
        PickColour(*step.pick, step.left);
    if (step.ended && m_stroke) {
        const EditorState before = *m_stroke;
        m_stroke.reset();
        Record(QStringLiteral("ペン"), before);
    }
    DrawingButton = m_pointer.drawingButton();
    UpdateUndoActions();
}

void TFPicture::FillAt(QPoint cell, bool everywhere, const Ink &ink) {
    const EditorState before = Capture();
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    // Every start is looked at in the pictures as they were: a mirrored fill is the same fill begun at
    // the mirror image of the cell.
    CellSet cells(PicturesArea(picture, mask));
    for (const QPoint &start : MirroredCells(cell, PictureSize(), CurrentMirror()))
        AddFill(cells, picture, mask, start, everywhere);
    Paint(picture, mask, cells, ink);
    ShowPictures(picture, mask);
    Record(QStringLiteral("塗りつぶし"), before);
}

void TFPicture::ShowShape(const Ink &ink) {
    // The canvas shows the shape as it would be drawn; the pictures take it only on release.
    Bitmap picture = VisiblePart(Picture1());
    Bitmap mask = VisiblePart(Picture2());
    Paint(picture, mask, ShapeCells(), ink);
    RedrawCanvas(picture, mask);
}

void TFPicture::DrawShape(const Ink &ink) {
    const QVector<QPoint> cells = ShapeCells();
    const EditorState before = Capture();
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    Paint(picture, mask, cells, ink);
    ShowPictures(picture, mask);
    Record(m_pointer.tool() == CanvasTool::Line        ? QStringLiteral("直線")
           : m_pointer.tool() == CanvasTool::Rectangle ? QStringLiteral("四角")
                                                       : QStringLiteral("塗り四角"),
           before);
}

QVector<QPoint> TFPicture::ShapeCells() const {
    const bool constrained = m_canvasModifiers & Qt::ShiftModifier;
    const QPoint start = m_pointer.shapeStart();
    const QPoint end = m_pointer.shapeEnd();
    const CanvasTool tool = m_pointer.tool();
    const QVector<QPoint> shape = tool == CanvasTool::Line
                                      ? LineCells(start, constrained ? ConstrainLine(start, end) : end)
                                      : RectangleCells(start, constrained ? ConstrainSquare(start, end) : end,
                                                       tool == CanvasTool::FilledRectangle);
    return MirroredCells(shape, PictureSize(), CurrentMirror());
}

void TFPicture::RectangleKey() {
    QToolButton *button = CurrentTool() == ToolRectangle ? ui->ToolFilledRectangle : ui->ToolRectangle;
    button->setChecked(true);
    button->setFocus(Qt::ShortcutFocusReason);
}

void TFPicture::Transform(const QString &text, const std::function<void(Bitmap &, Bitmap &)> &tool) {
    CutStroke();
    const EditorState before = Capture();
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    tool(picture, mask);
    // A rotation changes the rows' padding: a picture near the limit may no longer fit a snack file.
    if (!PicturesFitSnackFile(picture, mask) && PicturesFitSnackFile(before.picture, before.mask)) {
        ShowApplicationError(QStringLiteral("%1すると %2×%3 の絵になり、おやつﾌｧｲﾙに入りません。")
                                 .arg(text)
                                 .arg(picture.width())
                                 .arg(picture.height()));
        return;
    }
    ShowPictures(picture, mask);
    Record(text, before);
}

void TFPicture::ShiftClick(int dx, int dy) {
    Transform(QStringLiteral("ずらす"),
              [dx, dy](Bitmap &picture, Bitmap &mask) { ShiftWrapped(picture, mask, dx, dy); });
}

void TFPicture::ReplaceColourClick() {
    const Ink from = m_swatches.ink(false);
    const Ink to = m_swatches.ink(true);
    Transform(QStringLiteral("色の置き換え"),
              [from, to](Bitmap &picture, Bitmap &mask) { ReplaceColour(picture, mask, from, to); });
}

void TFPicture::SwatchDblClick(bool left) {
    ColorDialog1->setCurrentColor(QColor::fromRgb(swatchColor(left)));
    if (!RunColorDialog(*ColorDialog1))
        return;
    const EditorState before = Capture();
    SetSwatch(left, false, Normalise(ColorDialog1->currentColor().rgb()));
    Record(QStringLiteral("色の変更"), before);
}

void TFPicture::ImagePaletteMouseMove(QPoint pos) {
    LastPalettePosition = pos;
}

void TFPicture::ImagePaletteMouseUp(QPoint pos, Qt::MouseButton button) {
    StopDrawing();
    const std::optional<int> cell = PaletteCellAt(pos);
    if (!cell)
        return;
    const bool left = button == Qt::LeftButton;
    if (PencilDown()) {
        if (*cell == kTransparentCell)
            SetSwatch(left, true, kWhite);
        else
            SetSwatch(left, false, PaletteColors[size_t(*cell)]);
    } else if (*cell != kTransparentCell && !swatchTransparent(left)) {
        PaletteColors[size_t(*cell)] = swatchColor(left);
        RedrawPaletteCell(*cell);
    }
}

void TFPicture::ImagePaletteDblClick() {
    if (!PencilDown())
        return;
    const std::optional<int> cell = PaletteCellAt(LastPalettePosition);
    if (!cell || *cell == kTransparentCell)
        return;
    ColorDialog1->setCurrentColor(QColor::fromRgb(PaletteColors[size_t(*cell)]));
    if (!RunColorDialog(*ColorDialog1))
        return;
    const EditorState before = Capture();
    PaletteColors[size_t(*cell)] = Normalise(ColorDialog1->currentColor().rgb());
    RedrawPaletteCell(*cell);
    Record(QStringLiteral("色の変更"), before);
}

void TFPicture::Button1Click() {
    const EditorState before = Capture();
    Bitmap mask = Picture2();
    MaskFromBlack(Picture1(), mask);
    ui->ImageC->setBitmap(mask);
    RecomposePreview();
    RedrawCanvas();
    Record(QStringLiteral("黒→背景"), before);
}

QString TFPicture::ChooseFile(PictureDialogId id) {
    PictureFileDialog *dialog = PictureDialog(id);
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

namespace {

// A file's whole bytes for a way in; a file too long to be any acceptable picture is too large.
Intake ReadIntake(const QByteArray &path, const std::function<Intake(const QByteArray &)> &take) {
    QByteArray bytes;
    const platform::IoResult read = platform::ReadRegularFile(path, kMaxPictureFileBytes, bytes);
    if (read.ok)
        return take(bytes);
    Intake refused;
    refused.problem = read.err == EFBIG ? Intake::TooLarge : Intake::Unreadable;
    return refused;
}

} // namespace

QString TFPicture::RefusalText(const Intake &intake, const QString &subject, const QString &unreadable) {
    if (intake.problem != Intake::TooLarge)
        return unreadable;
    if (!intake.size.isValid() || intake.largestSide <= 0)
        return QStringLiteral("%1大きすぎて、おやつﾌｧｲﾙに入りません。").arg(subject);
    return QStringLiteral("%1 %2×%3 の大きさで、おやつﾌｧｲﾙに入りません。\n"
                          "おやつﾌｧｲﾙに入る絵は %4×%4 くらいまでです。")
        .arg(subject)
        .arg(intake.size.width())
        .arg(intake.size.height())
        .arg(intake.largestSide);
}

void TFPicture::LoadPicture1(const QByteArray &chosen) {
    const Bitmap mask = Picture2();
    const Intake intake =
        ReadIntake(chosen, [&](const QByteArray &bytes) { return TakePicture1(bytes, mask); });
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
    const Bitmap picture = Picture1();
    const Intake intake = ReadIntake(QFile::encodeName(chosen),
                                     [&](const QByteArray &bytes) { return TakePicture2(bytes, picture); });
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, chosen + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(chosen)));
        return;
    }
    TakeIntake(intake, QStringLiteral("ロード２"));
    PictureFolder = FolderOfPath(chosen);
}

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
    SavePicture(Picture1(), SavePictureDialog1);
}

void TFPicture::ButtonSave2Click() {
    SavePicture(Picture2(), SavePictureDialog2);
}

void TFPicture::ImageLoadClick() {
    const QString chosen = ChooseFile(OpenImageDialog);
    if (chosen.isEmpty())
        return;
    const Bitmap picture = Picture1();
    const Bitmap mask = Picture2();
    const Intake intake = ReadIntake(
        QFile::encodeName(chosen), [&](const QByteArray &bytes) { return TakeImage(bytes, picture, mask); });
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, chosen + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(chosen)));
        return;
    }
    TakeIntake(intake, QStringLiteral("PNG読込"));
    PictureFolder = FolderOfPath(chosen);
}

Intake TFPicture::DroppedIntake(const QByteArray &path) const {
    const Bitmap picture = Picture1();
    const Bitmap mask = Picture2();
    // The start of the file first: a header that declares too large a picture refuses it unread.
    QByteArray start;
    if (!platform::ReadRegularFileStart(path, kDragProbeBytes, start).ok)
        return Intake();
    if (start.size() < kDragProbeBytes)
        return TakeDropped(start, picture, mask);
    const Intake early = TakeDropped(start, picture, mask);
    if (early.problem == Intake::TooLarge)
        return early;
    return ReadIntake(path, [&](const QByteArray &bytes) { return TakeDropped(bytes, picture, mask); });
}

void TFPicture::DropFile(const QByteArray &path) {
    const Intake intake = DroppedIntake(path);
    const QString shown = ShownFileName(path);
    if (!intake.ok()) {
        ShowApplicationError(RefusalText(intake, shown + QStringLiteral(" は"),
                                         QStringLiteral("%1 は絵として読めません").arg(shown)));
        return;
    }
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
    const QByteArray png = ImageToPng(PicturesToImage(Picture1(), Picture2()));
    if (png.isEmpty() || !platform::SaveWholeFile(chosen, png.constData(), png.size()).ok()) {
        ShowApplicationError(QStringLiteral("%1 を作成できません").arg(chosen));
        return;
    }
    PictureFolder = FolderOfPath(chosen);
}

void TFPicture::CopyPicture() {
    const QImage image = PicturesToImage(Picture1(), Picture2());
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
    for (const QString &format : data->formats()) {
        if (format.startsWith(QStringLiteral("image/"))) {
            bytes = data->data(format);
            if (!bytes.isEmpty())
                break;
        }
    }
    Intake intake;
    if (!bytes.isEmpty())
        intake = TakeImage(bytes, Picture1(), Picture2());
    else if (data->hasImage())
        intake = TakeImage(qvariant_cast<QImage>(data->imageData()), Picture1(), Picture2());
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
    // A paste during a stroke ends it first: the stroke and the new pictures are steps of their own.
    CutStroke();
    const EditorState before = Capture();
    ui->ImageB->setBitmap(intake.picture);
    ui->ImageC->setBitmap(intake.mask);
    // A new picture 1 brings its colour table: the probe, the palette (and, for a loaded bitmap, the
    // swatches) start from it.
    if (intake.way != Intake::Picture2)
        ui->ImageD->setBitmap(intake.picture);
    if (intake.way == Intake::Picture1) {
        SetSwatch(true, false, kWhite);
        SetSwatch(false, false, kBlack);
    }
    RecomposePreview();
    RedrawCanvas();
    if (intake.way != Intake::Picture2)
        BuildPalette();
    Record(text, before);
}

void TFPicture::Undo() {
    CutStroke();
    History->undo();
}

void TFPicture::Redo() {
    CutStroke();
    History->redo();
}

void TFPicture::CutStroke() {
    Follow(m_pointer.cut());
}

void TFPicture::StopDrawing() {
    // A shape not released over the canvas is not drawn.
    Follow(m_pointer.abandon());
}

void TFPicture::UpdateUndoActions() {
    // A stroke or shape in progress can be undone before it is a step of the history.
    ActionUndo->setEnabled(History->canUndo() || m_stroke || m_pointer.shaping());
    ActionRedo->setEnabled(History->canRedo());
}

EditorState TFPicture::Capture() const {
    EditorState state;
    state.picture = Picture1();
    state.mask = Picture2();
    state.probe = ui->ImageD->bitmap();
    state.swatches = m_swatches;
    state.palette = PaletteColors;
    return state;
}

void TFPicture::Apply(const EditorChange &change, bool undo) {
    const EditorState now = Capture();
    const EditorState target = undo ? change.undone(now) : change.redone(now);
    // The probe first: the swatches are normalised against its colour table.
    if (change.probeChanged())
        ui->ImageD->setBitmap(target.probe);
    if (change.picturesChanged())
        ShowPictures(target.picture, target.mask);
    for (const bool left : {true, false})
        if (!target.swatches.same(now.swatches, left))
            SetSwatch(left, target.swatches.transparent(left), target.swatches.colour(left));
    for (size_t i = 0; i < target.palette.size(); ++i)
        if (target.palette[i] != now.palette[i]) {
            PaletteColors[i] = target.palette[i];
            RedrawPaletteCell(int(i));
        }
}

void TFPicture::Record(const QString &text, const EditorState &before) {
    const auto change = std::make_shared<EditorChange>(before, Capture());
    if (change->isEmpty())
        return;
    History->push(new EditorStep(
        text, [this, change] { Apply(*change, true); }, [this, change] { Apply(*change, false); },
        change->cost()));
}

qsizetype TFPicture::HistoryCost() const {
    qsizetype cost = 0;
    for (int i = 0; i < History->count(); ++i)
        cost += static_cast<const EditorStep *>(History->command(i))->cost();
    return cost;
}
