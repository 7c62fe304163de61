#include "pictures/tfpicture.h"

#include "pictures/alphaimage.h"
#include "pictures/compose.h"
#include "pictures/pictureedit.h"
#include "pictures/picturefiledialog.h"
#include "platform/application.h"
#include "platform/droppedfile.h"
#include "platform/fileio.h"
#include "platform/savefile.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUndoStack>

using namespace pictureedit;

namespace {

constexpr int kGlyphSide = 22;
constexpr int kArrowSide = 12;
// Steps the history keeps: each holds copies of the pictures, which may be large.
constexpr int kHistoryLimit = 64;
const QPoint kLeftFlag(1, 1);
const QPoint kRightFlag(1, 2);
const QPoint kProbePixel(1, 1);

// The tools' glyphs, drawn along the diagonal from the bottom-left (the working end) to the top-right.
void GlyphCanvas(QPainter &painter, QPixmap &pixmap) {
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(kGlyphSide / 2.0, kGlyphSide / 2.0);
    painter.rotate(-45);
}

QIcon PencilGlyph() {
    QPixmap pixmap(kGlyphSide, kGlyphSide);
    QPainter painter;
    GlyphCanvas(painter, pixmap);
    const QPen outline(QColor(64, 48, 16), 1);
    painter.setPen(outline);
    // Eraser, ferrule, body.
    painter.setBrush(QColor(240, 150, 160));
    painter.drawRect(QRectF(7.5, -2.5, 4, 5));
    painter.setBrush(QColor(170, 170, 170));
    painter.drawRect(QRectF(5.5, -2.5, 2, 5));
    painter.setBrush(QColor(250, 200, 40));
    painter.drawRect(QRectF(-5.5, -2.5, 11, 5));
    // The sharpened wood and its lead.
    QPainterPath wood;
    wood.moveTo(-5.5, -2.5);
    wood.lineTo(-11, 0);
    wood.lineTo(-5.5, 2.5);
    wood.closeSubpath();
    painter.setBrush(QColor(235, 200, 150));
    painter.drawPath(wood);
    QPainterPath lead;
    lead.moveTo(-8.8, -1);
    lead.lineTo(-11, 0);
    lead.lineTo(-8.8, 1);
    lead.closeSubpath();
    painter.setBrush(QColor(40, 40, 40));
    painter.drawPath(lead);
    painter.end();
    return QIcon(pixmap);
}

QIcon DropperGlyph() {
    QPixmap pixmap(kGlyphSide, kGlyphSide);
    QPainter painter;
    GlyphCanvas(painter, pixmap);
    painter.setPen(QPen(QColor(40, 40, 60), 1));
    // Rubber bulb, collar, glass tube, nozzle.
    painter.setBrush(QColor(200, 40, 50));
    painter.drawRoundedRect(QRectF(4.5, -3.5, 7, 7), 3, 3);
    painter.setBrush(QColor(90, 90, 100));
    painter.drawRect(QRectF(2.5, -2.5, 2, 5));
    painter.setBrush(QColor(190, 225, 250));
    painter.drawRect(QRectF(-6.5, -1.5, 9, 3));
    painter.setBrush(QColor(60, 110, 220));
    painter.drawRect(QRectF(-6.5, -1.5, 4, 3));
    painter.drawRect(QRectF(-9.5, -0.5, 3, 1));
    painter.resetTransform();
    // A drop falling from the nozzle.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1.5, 17, 3, 4));
    painter.end();
    return QIcon(pixmap);
}

// A curved arrow for undo (pointing left) or, mirrored, redo.
QIcon ArrowGlyph(bool redo) {
    QPixmap pixmap(kArrowSide, kArrowSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (redo) {
        painter.translate(kArrowSide, 0);
        painter.scale(-1, 1);
    }
    painter.setPen(QPen(QColor(40, 40, 60), 1.6));
    QPainterPath arc;
    arc.moveTo(3, 4.5);
    arc.lineTo(7, 4.5);
    arc.cubicTo(12, 4.5, 12, 11, 7, 11);
    arc.lineTo(4, 11);
    painter.drawPath(arc);
    QPainterPath head;
    head.moveTo(0.5, 4.5);
    head.lineTo(4.5, 1);
    head.lineTo(4.5, 8);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 60));
    painter.drawPath(head);
    painter.end();
    return QIcon(pixmap);
}

bool SameBitmap(const Bitmap &a, const Bitmap &b) {
    return a.image() == b.image() && a.image().dotsPerMeterX() == b.image().dotsPerMeterX() &&
           a.image().dotsPerMeterY() == b.image().dotsPerMeterY();
}

// One step of the editor's history: the work is done before the step is pushed, so its first redo
// does nothing.
class EditorStep : public QUndoCommand {
public:
    EditorStep(const QString &text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), m_undo(std::move(undo)), m_redo(std::move(redo)) {}
    void undo() override { m_undo(); }
    void redo() override {
        if (m_done)
            m_redo();
        m_done = true;
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_done = false;
};

} // namespace

TFPicture::TFPicture(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::FPicture>()) {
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
    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    m_tools->addButton(ui->SpeedButton1, 1);
    m_tools->addButton(ui->SpeedButton2, 2);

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
    connect(ui->Image1, &ImageControl::mouseMoved, this, [this](QPoint pos) { Image1MouseMove(pos); });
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
    // A file dragged onto the canvas loads as picture 1.
    if (watched == ui->Image1 && event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (platform::IsRegularFile(platform::DroppedLocalPath(drag->mimeData())))
            drag->acceptProposedAction();
        return true;
    }
    if (watched == ui->Image1 && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        // The path's bytes: a name that is not UTF-8 (Shift-JIS from Windows media) stays what it is.
        const QByteArray path = platform::DroppedLocalPath(drop->mimeData());
        if (!platform::IsRegularFile(path))
            return true;
        drop->acceptProposedAction();
        // Loaded once the drag has ended: the load may show its error box, which must not run inside
        // the drag's own event loop.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                m_pictureFileNames[size_t(OpenPictureDialog1)] =
                    QFileInfo(QFile::decodeName(path)).fileName();
                LoadPicture1(path);
            },
            Qt::QueuedConnection);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFPicture::keyPressEvent(QKeyEvent *event) {
    // Escape does not throw the drawing away.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TFPicture::FormShow() {
    DrawingButton = 0;
    m_stroke.reset();
    m_strokeCut = false;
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

bool TFPicture::swatchTransparent(bool left) const {
    const QPoint flag = left ? kLeftFlag : kRightFlag;
    return ui->ImageRLB->bitmap().pixel(flag.x(), flag.y()) != kBlack;
}

void TFPicture::SetSwatch(bool left, bool transparent, QRgb colour) {
    const QRgb brush = transparent ? kLightGrey : Normalise(colour);
    m_swatchColor[left ? 0 : 1] = brush;
    (left ? ui->ImageLeft : ui->ImageRight)->setImage(DrawSwatch(transparent, brush));
    Bitmap flags = ui->ImageRLB->bitmap();
    const QPoint flag = left ? kLeftFlag : kRightFlag;
    flags.setPixel(flag.x(), flag.y(), transparent ? kWhite : kBlack);
    ui->ImageRLB->setBitmap(flags);
}

void TFPicture::RecomposePreview() {
    ui->ImageA->setBitmap(ComposePreview(Picture1(), Picture2(), ButtonFace()));
}

void TFPicture::RedrawCanvas() {
    QImage canvas = NewCanvas();
    const Bitmap picture = Picture1();
    const Bitmap mask = Picture2();
    for (int cy = 0; cy < kCanvasCells; ++cy)
        for (int cx = 0; cx < kCanvasCells; ++cx)
            DrawCanvasCell(canvas, cx, cy, picture, mask, ButtonFace());
    ui->Image1->setImage(canvas);
}

void TFPicture::PaintCell(int x, int y) {
    const std::optional<QPoint> cell = CanvasCellAt(QPoint(x, y));
    if (!cell)
        return;
    const bool left = DrawingButton == 1;
    const bool transparent = swatchTransparent(left);
    const QRgb colour = swatchColor(left);
    const int cx = cell->x();
    const int cy = cell->y();
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    Bitmap preview = ui->ImageA->bitmap();
    preview.setPixel(cx, cy, transparent ? ButtonFace() : colour);
    picture.setPixel(cx, cy, transparent ? kBlack : colour);
    mask.setPixel(cx, cy, transparent ? kWhite : kBlack);
    ui->ImageA->setBitmap(preview);
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    // The cell shows what the pictures now hold: a cell beyond a small picture stays empty.
    QImage canvas = ui->Image1->image();
    DrawCanvasCell(canvas, cx, cy, picture, mask, ButtonFace());
    ui->Image1->setImage(canvas);
}

void TFPicture::PickCell(int x, int y, Qt::MouseButton button) {
    const std::optional<QPoint> cell = CanvasCellAt(QPoint(x, y));
    if (!cell)
        return;
    const QRgb colour = Picture1().pixel(cell->x(), cell->y());
    const QRgb mask = Picture2().pixel(cell->x(), cell->y());
    SetSwatch(button == Qt::LeftButton, mask != kBlack, colour);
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
    if (!PencilDown())
        return;
    m_strokeCut = false;
    if (!m_stroke) {
        m_stroke = Capture();
        UpdateUndoActions();
    }
    DrawingButton = button == Qt::LeftButton ? 1 : 2;
    PaintCell(pos.x(), pos.y());
}

void TFPicture::Image1MouseMove(QPoint pos) {
    if (PencilDown() && DrawingButton != 0)
        PaintCell(pos.x(), pos.y());
}

void TFPicture::Image1MouseUp(QPoint pos, Qt::MouseButton button) {
    if (m_strokeCut) {
        m_strokeCut = false;
        return;
    }
    if (PencilDown()) {
        // A release without a press on the canvas paints too: a stroke of one cell.
        if (!m_stroke)
            m_stroke = Capture();
        PaintCell(pos.x(), pos.y());
        StopDrawing();
    } else {
        PickCell(pos.x(), pos.y(), button);
    }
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

void TFPicture::LoadPicture1(const QByteArray &chosen) {
    Bitmap picture;
    if (!picture.loadFile(chosen)) {
        ShowApplicationError(QStringLiteral("%1 は絵として読めません").arg(ShownFileName(chosen)));
        return;
    }
    const EditorState before = Capture();
    Bitmap mask = Picture2();
    FitMask(mask, picture.width(), picture.height());
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    ui->ImageD->setBitmap(picture);
    SetSwatch(true, false, kWhite);
    SetSwatch(false, false, kBlack);
    RecomposePreview();
    RedrawCanvas();
    BuildPalette();
    Record(QStringLiteral("ロード１"), before);
    PictureFolder = FolderOfPath(QFile::decodeName(chosen));
}

void TFPicture::ButtonLoad2Click() {
    const QString chosen = ChooseFile(OpenPictureDialog2);
    if (chosen.isEmpty())
        return;
    Bitmap mask;
    if (!mask.loadFile(chosen)) {
        ShowApplicationError(QStringLiteral("%1 は絵として読めません").arg(chosen));
        return;
    }
    const EditorState before = Capture();
    Bitmap picture = Picture1();
    FitMask(mask, picture.width(), picture.height());
    BlackUnderTransparent(picture, mask);
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    RecomposePreview();
    RedrawCanvas();
    Record(QStringLiteral("ロード２"), before);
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
    const QImage image = ReadImageFile(chosen);
    if (image.isNull() || !TakeImage(image, QStringLiteral("PNG読込"))) {
        ShowApplicationError(QStringLiteral("%1 は絵として読めません").arg(chosen));
        return;
    }
    PictureFolder = FolderOfPath(chosen);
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
    if (!data || !data->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return;
    if (!TakeImage(image, QStringLiteral("貼り付け")))
        ShowApplicationError(QStringLiteral("クリップボードの絵は大きすぎて使えません"));
}

bool TFPicture::TakeImage(const QImage &image, const QString &text) {
    const EditorState before = Capture();
    Bitmap picture = Picture1();
    Bitmap mask = Picture2();
    if (!ImageToPictures(image, picture.colorTable(), picture, mask))
        return false;
    ui->ImageB->setBitmap(picture);
    ui->ImageC->setBitmap(mask);
    ui->ImageD->setBitmap(picture);
    RecomposePreview();
    RedrawCanvas();
    BuildPalette();
    Record(text, before);
    return true;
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
    const bool drawing = DrawingButton != 0;
    StopDrawing();
    m_strokeCut = drawing;
}

void TFPicture::StopDrawing() {
    DrawingButton = 0;
    m_strokeCut = false;
    if (!m_stroke)
        return;
    const EditorState before = *m_stroke;
    m_stroke.reset();
    Record(QStringLiteral("ペン"), before);
    UpdateUndoActions();
}

void TFPicture::UpdateUndoActions() {
    // A stroke in progress can be undone before it is a step of the history.
    ActionUndo->setEnabled(History->canUndo() || m_stroke);
    ActionRedo->setEnabled(History->canRedo());
}

TFPicture::EditorState TFPicture::Capture() const {
    EditorState state;
    state.picture = Picture1();
    state.mask = Picture2();
    state.probe = ui->ImageD->bitmap();
    state.swatchColor = m_swatchColor;
    state.swatchTransparent = {swatchTransparent(true), swatchTransparent(false)};
    state.palette = PaletteColors;
    return state;
}

void TFPicture::Restore(const EditorState &target, const EditorState &other) {
    // Only the probe's colour table matters: its pixels are scratch.
    if (target.probe.colorTable() != other.probe.colorTable())
        ui->ImageD->setBitmap(target.probe);
    if (!SameBitmap(target.picture, other.picture) || !SameBitmap(target.mask, other.mask)) {
        ui->ImageB->setBitmap(target.picture);
        ui->ImageC->setBitmap(target.mask);
        RecomposePreview();
        RedrawCanvas();
    }
    for (size_t side = 0; side < 2; ++side)
        if (target.swatchColor[side] != other.swatchColor[side] ||
            target.swatchTransparent[side] != other.swatchTransparent[side])
            SetSwatch(side == 0, target.swatchTransparent[side], target.swatchColor[side]);
    for (size_t i = 0; i < target.palette.size(); ++i)
        if (target.palette[i] != other.palette[i]) {
            PaletteColors[i] = target.palette[i];
            RedrawPaletteCell(int(i));
        }
}

void TFPicture::Record(const QString &text, const EditorState &before) {
    EditorState after = Capture();
    const bool changed =
        before.probe.colorTable() != after.probe.colorTable() || !SameBitmap(before.picture, after.picture) ||
        !SameBitmap(before.mask, after.mask) || before.swatchColor != after.swatchColor ||
        before.swatchTransparent != after.swatchTransparent || before.palette != after.palette;
    if (!changed)
        return;
    History->push(new EditorStep(
        text, [this, before, after] { Restore(before, after); },
        [this, before, after] { Restore(after, before); }));
}
