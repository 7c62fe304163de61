#include "pictures/pictureeditor.h"
#include "tests/picturegrid.h"

#include <QTest>

using namespace pictureedit;
using picturegrid::Grid;
using picturegrid::Rows;

Q_DECLARE_METATYPE(pictureedit::CanvasTool)

namespace {

const QRgb kFace = qRgb(212, 208, 200);

QPoint Centre(int cx, int cy) {
    return QPoint(cx * kCanvasPitch + 6, cy * kCanvasPitch + 6);
}
QPoint PaletteCentre(int index) {
    return QPoint(index % kPaletteColumns * kPalettePitch + 5, index / kPaletteColumns * kPalettePitch + 5);
}
QRgb C(char letter) {
    return picturegrid::Colour(QLatin1Char(letter));
}

// A picture of one colour: every pixel table entry `index`.
Bitmap Uniform(int width, int height, const QVector<QRgb> &table, int index) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    image.fill(uint(index));
    return Bitmap(image);
}

// The editor opened and shown on the pictures.
void OpenOn(PictureEditor &editor, const Bitmap &picture, const Bitmap &mask) {
    editor.setPictures(picture, mask);
    editor.show(kFace);
}

// An editor opened and shown on the pictures drawn as text.
struct Opened {
    picturegrid::Pictures given;
    PictureEditor editor;

    explicit Opened(const QStringList &rows) : given(Grid(rows)) {
        OpenOn(editor, given.picture, given.mask);
        editor.takeChanges();
    }
    QStringList rows() const { return Rows(editor.picture(), editor.mask()); }
    // A click of the button at the cell: press and release there.
    void click(QPoint cell, Qt::MouseButton button = Qt::LeftButton) {
        editor.press(Centre(cell.x(), cell.y()), button, false);
        editor.release(Centre(cell.x(), cell.y()), button, false);
    }
    // A pencil stroke of the button along a row, from one column to another.
    void stroke(int row, int from, int to, Qt::MouseButton button = Qt::LeftButton) {
        editor.press(Centre(from, row), button, false);
        editor.move(Centre(to, row), button, false);
        editor.release(Centre(to, row), button, false);
    }
};

const QStringList kFour = {QStringLiteral("GGGG"), QStringLiteral("GGGG"), QStringLiteral("GGGG"),
                           QStringLiteral("GGGG")};

} // namespace

class TestPictureEditorCore : public QObject {
    Q_OBJECT
private slots:
    void showResets();
    void toolSwitchDuringGesture_data();
    void toolSwitchDuringGesture();
    void dropperPicks_data();
    void dropperPicks();
    void paletteRelease_data();
    void paletteRelease();
    void swatchColourIsWhatThePictureStores();
    void undoRedoAcrossStrokes();
    void undoDuringStrokeTakesItBack();
    void historyKeepsTheNewest();
    void okTakesTheWorkCancelLeavesTheGiven();
    void changesNameWhatToShow();
    void takeAsOneStep_data();
    void takeAsOneStep();
    void transformThatWouldNotFitIsRefused();
};

void TestPictureEditorCore::showResets() {
    Opened o({QStringLiteral("RB.."), QStringLiteral("GGGG")});
    o.editor.setTool(CanvasTool::Fill);
    o.editor.setSwatch(true, true, kWhite);
    o.editor.setSwatch(false, false, C('Y'));
    o.click(QPoint(0, 1));
    QCOMPARE(o.editor.history().count(), 1);

    o.editor.show(kFace);
    // Left white, right black, both colours; the palette from the picture as it now is; no history.
    QVERIFY(!o.editor.swatches().transparent(true));
    QCOMPARE(o.editor.swatches().colour(true), kWhite);
    QVERIFY(!o.editor.swatches().transparent(false));
    QCOMPARE(o.editor.swatches().colour(false), kBlack);
    QCOMPARE(o.editor.palette()[0], C('R'));
    QCOMPARE(o.editor.palette()[1], C('B'));
    QCOMPARE(o.editor.palette()[2], kWhite);
    QCOMPARE(o.editor.history().count(), 0);
    QVERIFY(!o.editor.canUndo());
    QCOMPARE(o.editor.drawingButton(), 0);
    // The tool stays.
    QCOMPARE(o.editor.tool(), CanvasTool::Fill);
    QCOMPARE(o.editor.probe().colorTable(), o.editor.picture().colorTable());
}

void TestPictureEditorCore::toolSwitchDuringGesture_data() {
    QTest::addColumn<CanvasTool>("during");
    QTest::addColumn<CanvasTool>("switchTo");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("steps");
    // The pencil's stroke keeps what it painted and is one step; the rest of the drag paints nothing.
    QTest::newRow("pencil, then dropper") << CanvasTool::Pencil << CanvasTool::Dropper
                                          << QStringList{QStringLiteral("RRGG"), QStringLiteral("GGGG"),
                                                         QStringLiteral("GGGG"), QStringLiteral("GGGG")}
                                          << 1;
    // The same tool chosen again changes nothing: the stroke goes on to its release.
    QTest::newRow("pencil, then pencil") << CanvasTool::Pencil << CanvasTool::Pencil
                                         << QStringList{QStringLiteral("RRRR"), QStringLiteral("GGGG"),
                                                        QStringLiteral("GGGG"), QStringLiteral("GGGG")}
                                         << 1;
    // A line being dragged is taken back; its release draws nothing.
    QTest::newRow("line, then pencil") << CanvasTool::Line << CanvasTool::Pencil << kFour << 0;
    QTest::newRow("rectangle, then fill") << CanvasTool::Rectangle << CanvasTool::Fill << kFour << 0;
}

void TestPictureEditorCore::toolSwitchDuringGesture() {
    QFETCH(CanvasTool, during);
    QFETCH(CanvasTool, switchTo);
    QFETCH(QStringList, expected);
    QFETCH(int, steps);
    Opened o(kFour);
    o.editor.setSwatch(true, false, C('R'));
    o.editor.setTool(during);
    o.editor.press(Centre(0, 0), Qt::LeftButton, false);
    o.editor.move(Centre(1, 0), Qt::LeftButton, false);
    QVERIFY(o.editor.canUndo());
    o.editor.setTool(switchTo);
    QCOMPARE(o.editor.tool(), switchTo);
    o.editor.move(Centre(3, 0), Qt::LeftButton, false);
    o.editor.release(Centre(3, 0), Qt::LeftButton, false);
    QCOMPARE(o.rows(), expected);
    QCOMPARE(o.editor.history().count(), steps);
    QCOMPARE(o.editor.drawingButton(), 0);
    // The next press begins a gesture of the new tool.
    o.editor.press(Centre(2, 2), Qt::LeftButton, false);
    QCOMPARE(o.editor.drawingButton(), 1);
    o.editor.stopDrawing();
    QCOMPARE(o.editor.drawingButton(), 0);
}

void TestPictureEditorCore::dropperPicks_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("red, left") << QPoint(0, 0) << Qt::LeftButton << false << C('R');
    QTest::newRow("blue, right") << QPoint(1, 0) << Qt::RightButton << false << C('B');
    // A transparent cell gives the transparent marker, shown light grey.
    QTest::newRow("transparent, left") << QPoint(2, 0) << Qt::LeftButton << true << kLightGrey;
    // Transparent by its mask alone, over a red pixel.
    QTest::newRow("mask only, right") << QPoint(3, 0) << Qt::RightButton << true << kLightGrey;
    // Beyond the canvas: nothing.
    QTest::newRow("outside") << QPoint(16, 0) << Qt::LeftButton << false << kWhite;
}

void TestPictureEditorCore::dropperPicks() {
    QFETCH(QPoint, cell);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, transparent);
    QFETCH(QRgb, colour);
    Opened o({QStringLiteral("RB.x")});
    o.editor.setTool(CanvasTool::Dropper);
    o.click(cell, button);
    const bool left = button == Qt::LeftButton;
    QCOMPARE(o.editor.swatches().transparent(left), transparent);
    QCOMPARE(o.editor.swatches().colour(left), colour);
    // The other swatch and the pictures stay; a pick is no step.
    QCOMPARE(o.editor.swatches().colour(!left), left ? kBlack : kWhite);
    QCOMPARE(o.rows(), QStringList{QStringLiteral("RB.x")});
    QCOMPARE(o.editor.history().count(), 0);
}

void TestPictureEditorCore::paletteRelease_data() {
    QTest::addColumn<CanvasTool>("tool");
    QTest::addColumn<bool>("swatchTransparent");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("expectTransparent");
    QTest::addColumn<QRgb>("expectSwatch");
    QTest::addColumn<QRgb>("expectCell");
    // The palette holds red, blue, then white cells; the left swatch starts as yellow or transparent.
    QTest::newRow("pencil, colour cell") << CanvasTool::Pencil << false << 1 << false << C('B') << C('B');
    QTest::newRow("pencil, transparent cell")
        << CanvasTool::Pencil << false << kTransparentCell << true << kLightGrey << kWhite;
    QTest::newRow("pencil, colour cell, from transparent")
        << CanvasTool::Pencil << true << 0 << false << C('R') << C('R');
    // With any other tool the swatch's colour goes into the cell; a transparent swatch gives nothing.
    QTest::newRow("dropper, colour cell") << CanvasTool::Dropper << false << 1 << false << C('Y') << C('Y');
    QTest::newRow("fill, colour cell") << CanvasTool::Fill << false << 0 << false << C('Y') << C('Y');
    QTest::newRow("dropper, transparent swatch")
        << CanvasTool::Dropper << true << 1 << true << kLightGrey << C('B');
    QTest::newRow("dropper, transparent cell")
        << CanvasTool::Dropper << false << kTransparentCell << false << C('Y') << kWhite;
}

void TestPictureEditorCore::paletteRelease() {
    QFETCH(CanvasTool, tool);
    QFETCH(bool, swatchTransparent);
    QFETCH(int, cell);
    QFETCH(bool, expectTransparent);
    QFETCH(QRgb, expectSwatch);
    QFETCH(QRgb, expectCell);
    Opened o({QStringLiteral("RB"), QStringLiteral("BR")});
    o.editor.setTool(tool);
    o.editor.setSwatch(true, swatchTransparent, C('Y'));
    o.editor.paletteReleased(PaletteCentre(cell), Qt::LeftButton);
    QCOMPARE(o.editor.swatches().transparent(true), expectTransparent);
    QCOMPARE(o.editor.swatches().colour(true), expectSwatch);
    QCOMPARE(o.editor.palette()[size_t(cell)], expectCell);
    // The right swatch is the right button's alone.
    QCOMPARE(o.editor.swatches().colour(false), kBlack);
}

void TestPictureEditorCore::swatchColourIsWhatThePictureStores() {
    // A picture whose table has no pure colours but these: a swatch shows the nearest, and paints it.
    const QRgb darkRed = qRgb(200, 0, 0);
    const QRgb darkGreen = qRgb(0, 160, 0);
    PictureEditor editor;
    OpenOn(editor, Uniform(2, 1, {kBlack, kWhite, darkRed, darkGreen}, 3),
           Uniform(2, 1, {kBlack, kWhite}, 0));
    editor.chooseSwatchColour(true, qRgb(255, 0, 0));
    QCOMPARE(editor.swatches().colour(true), darkRed);
    QCOMPARE(editor.history().count(), 1);
    QCOMPARE(editor.history().undoText(), QStringLiteral("色の変更"));
    editor.press(Centre(0, 0), Qt::LeftButton, false);
    editor.release(Centre(0, 0), Qt::LeftButton, false);
    QCOMPARE(editor.picture().pixel(0, 0), darkRed);
    QCOMPARE(editor.preview().pixel(0, 0), darkRed);
    // Undo takes the stroke back, then the colour.
    editor.undo();
    QCOMPARE(editor.picture().pixel(0, 0), darkGreen);
    QCOMPARE(editor.swatches().colour(true), darkRed);
    editor.undo();
    QCOMPARE(editor.swatches().colour(true), kWhite);
}

void TestPictureEditorCore::undoRedoAcrossStrokes() {
    Opened o(kFour);
    o.editor.setSwatch(true, false, C('R'));
    o.editor.setSwatch(false, true, kWhite);
    o.stroke(0, 0, 3);                  // red along the top row
    o.stroke(1, 3, 1, Qt::RightButton); // transparent along part of the second
    o.editor.setTool(CanvasTool::Fill);
    o.click(QPoint(0, 3)); // the remaining green red
    // The fill reaches the first cell of the second row through the third.
    const QStringList drawn = {QStringLiteral("RRRR"), QStringLiteral("R..."), QStringLiteral("RRRR"),
                               QStringLiteral("RRRR")};
    QCOMPARE(o.rows(), drawn);
    QCOMPARE(o.editor.history().count(), 3);
    QCOMPARE(o.editor.history().undoText(), QStringLiteral("塗りつぶし"));

    o.editor.undo();
    QCOMPARE(o.rows(), (QStringList{QStringLiteral("RRRR"), QStringLiteral("G..."), QStringLiteral("GGGG"),
                                    QStringLiteral("GGGG")}));
    QCOMPARE(o.editor.history().undoText(), QStringLiteral("ペン"));
    o.editor.undo();
    QCOMPARE(o.rows(), (QStringList{QStringLiteral("RRRR"), QStringLiteral("GGGG"), QStringLiteral("GGGG"),
                                    QStringLiteral("GGGG")}));
    o.editor.undo();
    QCOMPARE(o.rows(), kFour);
    QVERIFY(!o.editor.canUndo());
    // The preview follows: nothing transparent any more.
    QCOMPARE(o.editor.preview().image(), o.given.picture.image());

    o.editor.redo();
    o.editor.redo();
    o.editor.redo();
    QCOMPARE(o.rows(), drawn);
    QVERIFY(!o.editor.canRedo());

    // A new stroke after an undo forgets what was undone.
    o.editor.undo();
    o.editor.setTool(CanvasTool::Pencil);
    o.click(QPoint(0, 3));
    QCOMPARE(o.editor.history().count(), 3);
    QVERIFY(!o.editor.canRedo());
    QCOMPARE(o.rows(), (QStringList{QStringLiteral("RRRR"), QStringLiteral("G..."), QStringLiteral("GGGG"),
                                    QStringLiteral("RGGG")}));
}

void TestPictureEditorCore::undoDuringStrokeTakesItBack() {
    Opened o(kFour);
    o.editor.setSwatch(true, false, C('B'));
    o.editor.press(Centre(0, 0), Qt::LeftButton, false);
    o.editor.move(Centre(2, 0), Qt::LeftButton, false);
    QCOMPARE(o.editor.history().count(), 0);
    QVERIFY(o.editor.canUndo());
    o.editor.undo();
    QCOMPARE(o.rows(), kFour);
    QVERIFY(o.editor.canRedo());
    // The rest of the drag and its release draw nothing.
    o.editor.move(Centre(3, 1), Qt::LeftButton, false);
    o.editor.release(Centre(3, 1), Qt::LeftButton, false);
    QCOMPARE(o.rows(), kFour);
    o.editor.redo();
    QCOMPARE(o.rows(), (QStringList{QStringLiteral("BBBG"), QStringLiteral("GGGG"), QStringLiteral("GGGG"),
                                    QStringLiteral("GGGG")}));
}

void TestPictureEditorCore::historyKeepsTheNewest() {
    Opened o({QStringLiteral("GGGGGGGGGGGGGGGG")});
    o.editor.setSwatch(true, false, C('R'));
    o.editor.setSwatch(false, false, C('B'));
    const int clicks = PictureEditor::kHistoryLimit + 6;
    // Each pass along the row paints every cell the other colour, so that every click is a step.
    const auto button = [](int i) { return (i + i / 16) % 2 ? Qt::RightButton : Qt::LeftButton; };
    for (int i = 0; i < clicks; ++i)
        o.click(QPoint(i % 16, 0), button(i));
    QCOMPARE(o.editor.history().count(), PictureEditor::kHistoryLimit);
    QVERIFY(o.editor.history().cost() > 0);
    while (o.editor.canUndo())
        o.editor.undo();
    // Back to where the oldest step kept began: after the first six clicks.
    Opened expected({QStringLiteral("GGGGGGGGGGGGGGGG")});
    expected.editor.setSwatch(true, false, C('R'));
    expected.editor.setSwatch(false, false, C('B'));
    for (int i = 0; i < 6; ++i)
        expected.click(QPoint(i % 16, 0), button(i));
    QCOMPARE(o.rows(), expected.rows());
    QCOMPARE(o.rows().first(), QStringLiteral("RBRBRBGGGGGGGGGG"));
}

void TestPictureEditorCore::okTakesTheWorkCancelLeavesTheGiven() {
    Opened o({QStringLiteral("RGB."), QStringLiteral("GGGG")});
    const QByteArray givenPicture = o.given.picture.toBmp();
    const QByteArray givenMask = o.given.mask.toBmp();
    o.editor.setSwatch(true, true, kWhite);
    o.stroke(1, 0, 3);
    o.editor.setSwatch(true, false, C('B'));
    o.click(QPoint(0, 0));
    o.editor.undo();
    o.editor.finish();
    // What OK hands back: the work, without its history.
    QCOMPARE(o.rows(), (QStringList{QStringLiteral("RGB."), QStringLiteral("....")}));
    QCOMPARE(o.editor.history().count(), 0);
    QVERIFY(!o.editor.canRedo());
    // What Cancel keeps: the copies handed in never changed.
    QCOMPARE(o.given.picture.toBmp(), givenPicture);
    QCOMPARE(o.given.mask.toBmp(), givenMask);
}

void TestPictureEditorCore::changesNameWhatToShow() {
    Opened o(kFour);
    o.editor.setSwatch(true, false, C('R'));
    o.editor.takeChanges();
    // A pencil cell: the pictures and that cell, not the whole canvas.
    o.editor.press(Centre(1, 2), Qt::LeftButton, false);
    PictureEditor::Changes changes = o.editor.takeChanges();
    QVERIFY(changes.pictures);
    QVERIFY(!changes.canvas);
    QCOMPARE(changes.cells, (QVector<QPoint>{QPoint(1, 2)}));
    o.editor.release(Centre(1, 2), Qt::LeftButton, false);
    QVERIFY(o.editor.takeChanges().history);
    // A line being dragged: the canvas shows it, the pictures do not hold it yet.
    o.editor.setTool(CanvasTool::Line);
    o.editor.press(Centre(0, 0), Qt::LeftButton, false);
    o.editor.move(Centre(3, 0), Qt::LeftButton, false);
    changes = o.editor.takeChanges();
    QVERIFY(changes.canvas);
    QCOMPARE(Rows(o.editor.canvasPictures().first, o.editor.canvasPictures().second).first(),
             QStringLiteral("RRRR"));
    QCOMPARE(o.rows().first(), QStringLiteral("GGGG"));
    // Escape takes it back: the canvas shows the pictures again.
    o.editor.escape();
    QVERIFY(o.editor.takeChanges().canvas);
    QCOMPARE(Rows(o.editor.canvasPictures().first, o.editor.canvasPictures().second).first(),
             QStringLiteral("GGGG"));
    // Nothing happened: nothing to show.
    changes = o.editor.takeChanges();
    QVERIFY(!changes.pictures && !changes.canvas && changes.cells.isEmpty() && !changes.swatches &&
            !changes.palette && !changes.probe && !changes.history);
}

void TestPictureEditorCore::takeAsOneStep_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("swatchesReset");
    QTest::addColumn<bool>("paletteRebuilt");
    // A loaded bitmap brings its colour table: swatches and palette start from it. A mask leaves both;
    // an image with transparency rebuilds the palette and keeps the swatches.
    QTest::newRow("ロード１") << int(Intake::Picture1) << true << true;
    QTest::newRow("ロード２") << int(Intake::Picture2) << false << false;
    QTest::newRow("PNG読込") << int(Intake::Image) << false << true;
}

void TestPictureEditorCore::takeAsOneStep() {
    QFETCH(int, way);
    QFETCH(bool, swatchesReset);
    QFETCH(bool, paletteRebuilt);
    Opened o({QStringLiteral("RRGG")});
    o.editor.setSwatch(true, false, C('B'));
    o.editor.setSwatch(false, true, kWhite);
    const std::array<QRgb, kPaletteCells> paletteBefore = o.editor.palette();
    Intake intake;
    intake.problem = Intake::None;
    intake.way = Intake::Way(way);
    const picturegrid::Pictures taken = Grid({QStringLiteral("YY.K")});
    intake.picture = taken.picture;
    intake.mask = taken.mask;
    o.editor.take(intake, QStringLiteral("ロード"));
    QCOMPARE(o.rows(), QStringList{QStringLiteral("YY.K")});
    QCOMPARE(o.editor.swatches().colour(true), swatchesReset ? kWhite : C('B'));
    QCOMPARE(o.editor.swatches().transparent(false), !swatchesReset);
    QCOMPARE(o.editor.palette()[0], paletteRebuilt ? C('Y') : paletteBefore[0]);
    QCOMPARE(o.editor.history().count(), 1);
    // One undo takes all of it back.
    o.editor.undo();
    QCOMPARE(o.rows(), QStringList{QStringLiteral("RRGG")});
    QCOMPARE(o.editor.swatches().colour(true), C('B'));
    QVERIFY(o.editor.swatches().transparent(false));
    QVERIFY(o.editor.palette() == paletteBefore);
}

void TestPictureEditorCore::transformThatWouldNotFitIsRefused() {
    // 4096 x 5 fits a snack file; turned, its rows of 5 pixels are padded to 8 bytes and it does not.
    PictureEditor editor;
    OpenOn(editor, Uniform(4096, 5, Bitmap::halftoneTable(), 3), Uniform(4096, 5, {kBlack, kWhite}, 0));
    const PictureEditor::Transformed turned = editor.transform(QStringLiteral("右に回転"), RotateClockwise);
    QVERIFY(!turned.done);
    QCOMPARE(turned.size, QSize(5, 4096));
    QCOMPARE(editor.pictureSize(), QSize(4096, 5));
    QCOMPARE(editor.history().count(), 0);
    // A flip keeps the size: done, as one step.
    QVERIFY(editor.transform(QStringLiteral("左右反転"), FlipHorizontal).done);
    QCOMPARE(editor.history().count(), 0); // a uniform picture flips into itself: nothing changed
    editor.setSwatch(true, false, kWhite);
    editor.press(Centre(0, 0), Qt::LeftButton, false);
    editor.release(Centre(0, 0), Qt::LeftButton, false);
    QVERIFY(editor.transform(QStringLiteral("左右反転"), FlipHorizontal).done);
    QCOMPARE(editor.history().count(), 2);
    QCOMPARE(editor.picture().pixel(4095, 0), kWhite);
}

QTEST_GUILESS_MAIN(TestPictureEditorCore)
#include "tst_pictureeditorcore.moc"
