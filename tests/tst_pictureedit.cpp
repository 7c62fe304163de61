/*
 * Checks the picture editor's logic without a window: pointer geometry, drawing tools, gestures,
 * whole-picture transforms, undo steps, swatches and the intake of image files. Many tests write
 * small pictures as rows of letters, run a tool on the picture and its mask, and read the result
 * back as letters, so that the expected outcome can be seen in the table. Gestures go through
 * Replay, which feeds a CanvasStroke from a line of words and writes down what each step asks for.
 * Undo is tested by making a change from a state before and a state after, and applying it in both
 * directions.
 */
#include "pictures/bitmapchange.h"
#include "pictures/canvasstroke.h"
#include "pictures/editorstate.h"
#include "pictures/pictureedit.h"
#include "pictures/pictureintake.h"
#include "pictures/picturetools.h"
#include "pictures/swatches.h"
#include "snackfile/snackpictures.h"
#include "tests/bmpfixture.h"
#include "tests/picturegrid.h"

#include <QBuffer>
#include <QTest>

using namespace pictureedit;
using picturegrid::Pictures;

namespace {
// Builds an 8-bit picture whose pixel (x, y) takes table entry index(x, y). For an indexed image
// setPixel expects the entry's number rather than a colour, so the function must return numbers
// that lie within the table.
Bitmap Picture(int width, int height, const QVector<QRgb> &table, const std::function<int(int, int)> &index) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint(index(x, y)));
    return Bitmap(image);
}

// Entry 0, black, marks an opaque pixel and entry 1, white, a transparent one. The index functions
// for masks below therefore return 1 where the picture is to be transparent.
const QVector<QRgb> kMaskTable = {kBlack, kWhite};

// In these rows "." and "x" are both transparent cells; they differ in the colour the picture
// holds underneath, black for "." and red for "x".
Pictures Grid(const QStringList &rows) {
    return picturegrid::Grid(rows);
}
// Turns pictures back into letters, so a failed comparison prints cells that can be read rather
// than two unequal images.
QStringList Rows(const Pictures &p) {
    return picturegrid::Rows(p.picture, p.mask);
}
QRgb CharColour(QChar c) {
    return picturegrid::Colour(c);
}

// The white here does not reach the picture: Paint stores black under a cell it makes transparent,
// as paintFollowsTheMaskRule checks.
const Ink kTransparentInk{true, kWhite};
Ink Colour(char letter) {
    return Ink{false, CharColour(QLatin1Char(letter))};
}

// Keeps the order given. QCOMPARE on vectors compares position by position, so the rows fix the
// order in which cells are produced as well as the set of them.
QVector<QPoint> Points(std::initializer_list<std::pair<int, int>> list) {
    QVector<QPoint> points;
    for (const auto &[x, y] : list)
        points << QPoint(x, y);
    return points;
}

QByteArray Png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A large image in a small file: one bit a pixel.
QByteArray MonoPng(int width, int height) {
    // At one bit a pixel, 4000 x 4000 takes 2,000,000 bytes in memory rather than the 64,000,000
    // of a 32-bit image, and the even fill compresses to very little.
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return Png(image);
}

QImage Opaque(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgb(255, 0, 0));
    return image;
}

// Five by three, no two halves alike: every tool that moves cells shows where each one went.
const QStringList kOdd = {QStringLiteral("RR.BB"), QStringLiteral("R.RBB"), QStringLiteral("RRRKx")};

// Splits at the first comma, and minus signs pass through: "-4,6" gives (-4, 6). A part that is no
// number reads as 0, since toInt's result is not checked.
QPoint CellOf(QStringView text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return QPoint(text.left(comma).toInt(), text.mid(comma + 1).toInt());
}

// The reverse of CellOf, so the words a gesture produces are spelled like the words that drive it.
QString CellText(QPoint cell) {
    return QStringLiteral("%1,%2").arg(cell.x()).arg(cell.y());
}

// A letter other than L or R stands for the middle button.
Qt::MouseButton ButtonOf(QChar letter) {
    return letter == QLatin1Char('L')   ? Qt::LeftButton
           : letter == QLatin1Char('R') ? Qt::RightButton
                                        : Qt::MiddleButton;
}

// Drives the pointer along a path of words and says what the canvas was asked to do. The path: "=B",
// "=I", "=G", "=L", "=U", "=UU" choose the pencil, dropper, fill, line, rectangle, filled rectangle (a
// change of tool cuts the gesture, as the editor does); "vL2,9" presses the left button on cell (2, 9)
// (R the right, M the middle one), "^L2,9" releases it, "3,9" moves with the buttons held, "~3,9" with
// none (a release went elsewhere); "esc" is Escape, "undo" an undo,
// "away" a release elsewhere. What it did, in the order the step gives: "begin" and "end" of a pencil stroke,
// "L2,9" a cell painted with the left colour (mirror images follow their cell), "fillR3,3", "pickL4,4",
// "lineL1,1-5,1" (or "rect", "filled") for a shape drawn, "back" for a shape taken back.
QString Replay(const QString &path, Mirror mirror) {
    // The gesture's state lives in stroke from one word to the next. The chosen tool and the
    // buttons held are kept outside it and passed in with each event, so a row can also tell it
    // something that contradicts the events before.
    CanvasStroke stroke;
    CanvasTool tool = CanvasTool::Pencil;
    Qt::MouseButtons held;
    QStringList did;
    // Writes one step as words. The order of the tests below is the order of the words within a
    // step: a cell painted by the press follows "begin", and a cell painted by the release comes
    // before "end". A step that is not a left one is written with R, which is why the middle
    // button shows up as R in the rows.
    const auto record = [&](const StrokeStep &step) {
        const QString ink = step.left ? QStringLiteral("L") : QStringLiteral("R");
        if (step.shapeTakenBack)
            did << QStringLiteral("back");
        if (step.began)
            did << QStringLiteral("begin");
        // The mirror images are worked out here for a canvas of 16 by 16 cells: with left and
        // right mirrored, (1, 2) is followed by (14, 2).
        for (const QPoint &cell : MirroredCells(step.paint, QSize(16, 16), mirror))
            did << ink + CellText(cell);
        if (step.fill)
            did << QStringLiteral("fill") + ink + CellText(*step.fill);
        if (step.shapeDrawn) {
            // The tool and both ends are read from the stroke after the step was made, so the
            // stroke must still hold them once its gesture is over. The local tool would not do,
            // as it may have changed since the press.
            const QString shape = stroke.tool() == CanvasTool::Line        ? QStringLiteral("line")
                                  : stroke.tool() == CanvasTool::Rectangle ? QStringLiteral("rect")
                                                                           : QStringLiteral("filled");
            did << shape + ink + CellText(stroke.shapeStart()) + QLatin1Char('-') +
                       CellText(stroke.shapeEnd());
        }
        if (step.pick)
            did << QStringLiteral("pick") + ink + CellText(*step.pick);
        if (step.ended)
            did << QStringLiteral("end");
    };
    // Looked up by the whole word, so "=U" and "=UU" do not get in each other's way.
    const QHash<QString, CanvasTool> tools = {
        {QStringLiteral("=B"), CanvasTool::Pencil},    {QStringLiteral("=I"), CanvasTool::Dropper},
        {QStringLiteral("=G"), CanvasTool::Fill},      {QStringLiteral("=L"), CanvasTool::Line},
        {QStringLiteral("=U"), CanvasTool::Rectangle}, {QStringLiteral("=UU"), CanvasTool::FilledRectangle}};
    for (const QString &word : path.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (tools.contains(word)) {
            tool = tools.value(word);
            // The cut belongs to the gesture under way; the new tool comes into play with the next
            // press, which passes it along.
            record(stroke.cut());
        } else if (word == QLatin1String("esc")) {
            record(stroke.escape());
        } else if (word == QLatin1String("undo")) {
            // An undo cuts the gesture exactly as a change of tool does, but leaves the tool as it
            // was.
            record(stroke.cut());
        } else if (word == QLatin1String("away")) {
            record(stroke.abandon());
        } else if (word.startsWith(QLatin1Char('v'))) {
            // The button joins the held ones here and leaves them at its release. Plain moves pass
            // this set on, as a mouse event would report it.
            held |= ButtonOf(word.at(1));
            record(stroke.press(CellOf(QStringView(word).mid(2)), ButtonOf(word.at(1)), tool));
        } else if (word.startsWith(QLatin1Char('^'))) {
            held &= ~ButtonOf(word.at(1));
            record(stroke.release(CellOf(QStringView(word).mid(2)), ButtonOf(word.at(1))));
        } else if (word.startsWith(QLatin1Char('~'))) {
            // Reports no button for this one move and leaves held alone, so the row can go on to a
            // late release of the same button.
            record(stroke.move(CellOf(QStringView(word).mid(1)), Qt::NoButton));
        } else {
            // Whatever was not recognised above is taken for a cell, so a new command word needs
            // its own branch before this one.
            record(stroke.move(CellOf(word), held));
        }
    }
    return did.join(QLatin1Char(' '));
}
} // namespace

// Lets addColumn and QFETCH carry these two types in a table. The macro has to stand outside any
// namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(Ink)
Q_DECLARE_METATYPE(Bitmap)

class TestPictureEdit : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order they are declared here and finds a table by name: a
    // slot's rows come from the slot with the same name plus "_data".
    void editorChange_data();
    void editorChange();
    void swatchesStart();
    void swatchSet_data();
    void swatchSet();
    void canvasCell_data();
    void canvasCell();
    void paletteCell_data();
    void paletteCell();
    void folderOfPath_data();
    void folderOfPath();
    void defaultPictureName_data();
    void defaultPictureName();
    void scanPaletteSkipsTransparentAndRepeats();
    void maskFromBlackLeavesOutsideAlone();
    void fitMaskKeepsOldPixelsAndAddsOpaque();
    void canvasCellGeometry();
    void paletteGeometry();
    void lineCells_data();
    void lineCells();
    void constrainLine_data();
    void constrainLine();
    void rectangleCells_data();
    void rectangleCells();
    void constrainSquare_data();
    void constrainSquare();
    void mirroredCells_data();
    void mirroredCells();
    void strokePaths_data();
    void strokePaths();
    void fill_data();
    void fill();
    void paintFollowsTheMaskRule();
    void replaceColour_data();
    void replaceColour();
    void transforms_data();
    void transforms();
    void transformsFitTheMaskFirst();
    void rotationSwapsResolution();
    void bitmapChangeKeepsWhatChanged();
    void bitmapChangeWhole_data();
    void bitmapChangeWhole();
    void intake_data();
    void intake();
    void refusalText_data();
    void refusalText();
};

// A cell is 12 pixels wide and the canvas has 16 of them each way, so the cell is the position
// divided by 12: (12, 24) gives (1, 2), and 191 gives 15.
void TestPictureEdit::canvasCell_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("some");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QPoint>("beyond"); // the cell the pointer's path counts with, on the canvas or not
    QTest::newRow("origin") << QPoint(0, 0) << true << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("last pixel of cell 0") << QPoint(11, 11) << true << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("grid line 12 starts cell 1") << QPoint(12, 24) << true << QPoint(1, 2) << QPoint(1, 2);
    // The division drops the fraction toward zero, so -11 / 12 is 0 and a band 11 pixels wide
    // outside the left and top edges still hits the first cells. From -12 on the result is -1,
    // which is off the canvas.
    QTest::newRow("11 left of the canvas") << QPoint(-11, 30) << true << QPoint(0, 2) << QPoint(0, 2);
    QTest::newRow("12 left of the canvas") << QPoint(-12, 30) << false << QPoint() << QPoint(-1, 2);
    QTest::newRow("11 above the canvas") << QPoint(30, -11) << true << QPoint(2, 0) << QPoint(2, 0);
    QTest::newRow("12 above the canvas") << QPoint(30, -12) << false << QPoint() << QPoint(2, -1);
    QTest::newRow("last cell") << QPoint(191, 191) << true << QPoint(15, 15) << QPoint(15, 15);
    // The canvas image is 193 pixels wide. Its last column, pixel 192, is the closing grid line
    // and belongs to no cell, since 192 / 12 is 16.
    QTest::newRow("pixel 192 across") << QPoint(192, 30) << false << QPoint() << QPoint(16, 2);
    QTest::newRow("pixel 192 down") << QPoint(30, 192) << false << QPoint() << QPoint(2, 16);
}

void TestPictureEdit::canvasCell() {
    QFETCH(QPoint, pos);
    QFETCH(bool, some);
    QFETCH(QPoint, cell);
    QFETCH(QPoint, beyond);
    const std::optional<QPoint> found = CanvasCellAt(pos);
    QCOMPARE(found.has_value(), some);
    if (some)
        QCOMPARE(*found, cell);
    // This one has no limits and goes on counting beyond the edges. A stroke that leaves the
    // canvas needs such cells to come back in at the right place.
    QCOMPARE(CanvasCellOf(pos), beyond);
}

// Cells are 10 pixels wide in 5 rows of 8, and the index is row * 8 + column: (10, 10) is row 1,
// column 1, so 9, and (75, 45) is row 4, column 7, so 39, the last cell.
void TestPictureEdit::paletteCell_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << QPoint(0, 0) << 0;
    QTest::newRow("column 7 row 0") << QPoint(79, 9) << 7;
    QTest::newRow("row 1 starts at 10") << QPoint(10, 10) << 9;
    QTest::newRow("transparent cell") << QPoint(75, 45) << 39;
    QTest::newRow("right of the palette") << QPoint(80, 5) << -1;
    QTest::newRow("below the palette") << QPoint(5, 50) << -1;
    // As on the canvas, the fraction is dropped toward zero: -9 / 10 is 0, -10 / 10 is -1.
    QTest::newRow("9 left still column 0") << QPoint(-9, 5) << 0;
    QTest::newRow("10 left") << QPoint(-10, 5) << -1;
}

void TestPictureEdit::paletteCell() {
    QFETCH(QPoint, pos);
    QFETCH(int, index);
    // -1 stands for no cell; it cannot be confused with an index, as these start at 0.
    QCOMPARE(PaletteCellAt(pos).value_or(-1), index);
}

// The folder comes without its closing separator, except for the root, where the separator is the
// whole folder and dropping it would leave an empty text.
void TestPictureEdit::folderOfPath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("folder and file") << QStringLiteral("/home/u/pics/cake1.bmp")
                                     << QStringLiteral("/home/u/pics");
    QTest::newRow("last separator") << QStringLiteral("a/b/c.bmp") << QStringLiteral("a/b");
    QTest::newRow("no separator") << QStringLiteral("cake1.bmp") << QString();
    QTest::newRow("root folder") << QStringLiteral("/cake1.bmp") << QStringLiteral("/");
    QTest::newRow("japanese names") << QStringLiteral("/ホーム/絵ﾌｧｲﾙ/表.bmp")
                                    << QStringLiteral("/ホーム/絵ﾌｧｲﾙ");
    // Only "/" separates here, so a backslash stays part of the file's name.
    QTest::newRow("backslash is a name character") << QStringLiteral("/p/a\\b.bmp") << QStringLiteral("/p");
}

void TestPictureEdit::folderOfPath() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(FolderOfPath(name), folder);
}

// The name loses its four-character extension in either case and gains a number and ".bmp", or
// ".png" alone for the image: "CAKE.PAC" gives "CAKE1.bmp".
void TestPictureEdit::defaultPictureName_data() {
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("two");
    QTest::addColumn<QString>("image");
    QTest::newRow("cake.pac") << QStringLiteral("cake.pac") << QStringLiteral("cake1.bmp")
                              << QStringLiteral("cake2.bmp") << QStringLiteral("cake.png");
    QTest::newRow("capital extension") << QStringLiteral("CAKE.PAC") << QStringLiteral("CAKE1.bmp")
                                       << QStringLiteral("CAKE2.bmp") << QStringLiteral("CAKE.png");
    QTest::newRow("japanese") << QStringLiteral("おやつ.pac") << QStringLiteral("おやつ1.bmp")
                              << QStringLiteral("おやつ2.bmp") << QStringLiteral("おやつ.png");
    QTest::newRow("five characters") << QStringLiteral("a.pac") << QStringLiteral("a1.bmp")
                                     << QStringLiteral("a2.bmp") << QStringLiteral("a.png");
    // With the extension gone nothing is left to build on, so the suggestion is empty rather than
    // "1.bmp". A document without a name gives the same.
    QTest::newRow("four characters") << QStringLiteral(".pac") << QString() << QString() << QString();
    QTest::newRow("new document") << QString() << QString() << QString() << QString();
}

void TestPictureEdit::defaultPictureName() {
    QFETCH(QString, snack);
    QFETCH(QString, one);
    QFETCH(QString, two);
    QFETCH(QString, image);
    QCOMPARE(DefaultPictureName(snack, 1), one);
    QCOMPARE(DefaultPictureName(snack, 2), two);
    QCOMPARE(DefaultImageName(snack), image);
}

void TestPictureEdit::scanPaletteSkipsTransparentAndRepeats() {
    // Row 0: c1 c2 c1; row 1: c3 (transparent) c4 ... in scan order c1 c2 c4 c3.
    const QVector<QRgb> table = {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0), qRgb(40, 0, 0)};
    // Written as [row][column], hence indices[y][x] below.
    const int indices[2][3] = {{0, 1, 0}, {2, 3, 2}};
    const Bitmap picture = Picture(3, 2, table, [&](int x, int y) { return indices[y][x]; });
    // Makes (0, 1) transparent, where c3 comes first. c3 is then met at (2, 1), after c4 at (1,
    // 1), and so ends up last.
    const Bitmap mask = Picture(3, 2, kMaskTable, [](int x, int y) { return x == 0 && y == 1 ? 1 : 0; });
    QCOMPARE(ScanPalette(picture, mask), (QVector<QRgb>{table[0], table[1], table[3], table[2]}));
    // A mask smaller than the picture leaves the pixels beyond it opaque.
    const Bitmap small = Picture(1, 1, kMaskTable, [](int, int) { return 1; });
    // The single mask pixel hides c1 at (0, 0), so c2 is found first and c1 joins at (2, 0). The
    // lower row lies beyond the mask and counts in full, which puts c3 before c4 this time.
    QCOMPARE(ScanPalette(picture, small), (QVector<QRgb>{table[1], table[0], table[2], table[3]}));

    // No more than 39 colours: the 40th cell is the transparent one.
    const Bitmap many = Picture(16, 16, Bitmap::halftoneTable(), [](int x, int y) { return y * 16 + x; });
    // An empty mask hides nothing. The picture runs through the 256 table entries in order, so the
    // scan must stop at entry 38, the 39th colour.
    const QVector<QRgb> first = ScanPalette(many, Bitmap());
    QCOMPARE(first.size(), 39);
    QCOMPARE(first.last(), Bitmap::halftoneTable().at(38));
}

void TestPictureEdit::maskFromBlackLeavesOutsideAlone() {
    const QVector<QRgb> table = {kBlack, qRgb(1, 1, 1), kWhite};
    const Bitmap picture = Picture(3, 1, table, [](int x, int) { return x; });
    // Starts as the opposite of the expected result, opaque over black and transparent over the
    // near black, so both pixels have to be rewritten for the test to pass.
    Bitmap mask = Picture(2, 1, kMaskTable, [](int x, int) { return x == 0 ? 0 : 1; });
    MaskFromBlack(picture, mask);
    QCOMPARE(mask.pixel(0, 0), kWhite); // exactly black: transparent
    QCOMPARE(mask.pixel(1, 0), kBlack); // nearly black: opaque
    // The picture's third column has no mask pixel, and the mask is not widened to give it one.
    QCOMPARE(mask.width(), 2);
}

void TestPictureEdit::fitMaskKeepsOldPixelsAndAddsOpaque() {
    // Marks the last pixel of the old area, and the next line marks the first. Scaling the mask
    // instead of extending it would move the mark at (15, 15).
    Bitmap mask = Picture(16, 16, kMaskTable, [](int x, int y) { return x == 15 && y == 15 ? 1 : 0; });
    mask.setPixel(0, 0, kWhite);
    FitMask(mask, 32, 20);
    QCOMPARE(mask.width(), 32);
    QCOMPARE(mask.height(), 20);
    QCOMPARE(mask.pixel(0, 0), kWhite);
    QCOMPARE(mask.pixel(15, 15), kWhite);
    // The first column past the old mask; (31, 19) is the far corner of the new area. Both must
    // come out opaque.
    QCOMPARE(mask.pixel(16, 0), kBlack);
    QCOMPARE(mask.pixel(31, 19), kBlack);
    QCOMPARE(mask.colorTable(), kMaskTable);
}

void TestPictureEdit::canvasCellGeometry() {
    const QRgb red = qRgb(255, 0, 0);
    // Both pixels are red, so cell 1 shows that the mask decides what is drawn and the colour
    // beneath a transparent pixel stays hidden.
    const Bitmap picture = Picture(2, 1, {red, kBlack}, [](int, int) { return 0; });
    const Bitmap mask = Picture(2, 1, kMaskTable, [](int x, int) { return x; });
    QImage canvas = NewCanvas();
    // 16 cells of 12 pixels, and one more pixel for the line that closes the grid.
    QCOMPARE(canvas.size(), QSize(193, 193));
    DrawCanvasCell(canvas, 0, 0, picture, mask, qRgb(1, 2, 3));
    DrawCanvasCell(canvas, 1, 0, picture, mask, qRgb(1, 2, 3));
    // The picture is two pixels wide, so this cell is outside it and takes the colour passed last.
    DrawCanvasCell(canvas, 2, 0, picture, mask, qRgb(1, 2, 3));
    // Opaque cell 0: outline on 0 and 12, colour from 1 to 11.
    for (int i = 0; i <= 12; ++i) {
        // The far outline at 12 is also the first line of the next cell: neighbours share it, so a
        // cell touches 13 pixels each way.
        QCOMPARE(canvas.pixel(i, 0), kGray);
        QCOMPARE(canvas.pixel(0, i), kGray);
        QCOMPARE(canvas.pixel(i, 12), kGray);
    }
    QCOMPARE(canvas.pixel(1, 1), red);
    QCOMPARE(canvas.pixel(11, 11), red);
    // Transparent cell 1: light grey crossed from (12, 0) to (24, 12).
    for (int i = 0; i <= 12; ++i)
        QCOMPARE(canvas.pixel(12 + i, i), kGray);
    // One pixel beside the diagonal, which passes through (13, 1). The pixel tested next, (13,
    // 11), would lie on the opposite diagonal, so its light grey shows that the cell is crossed
    // once.
    QCOMPARE(canvas.pixel(14, 1), kLightGrey);
    QCOMPARE(canvas.pixel(13, 11), kLightGrey);
    // Cell 2 lies beyond the picture.
    QCOMPARE(canvas.pixel(30, 5), qRgb(1, 2, 3));
    // Column 36 is 3 * 12, the right outline of cell 2: cells outside the picture keep their grid.
    QCOMPARE(canvas.pixel(36, 5), kGray);
    // Nothing drawn past the cell's last row.
    QCOMPARE(canvas.pixel(5, 13), kWhite);
}

void TestPictureEdit::paletteGeometry() {
    QImage palette = NewPalette();
    QCOMPARE(palette.size(), QSize(80, 50));
    // Index 9 is 8 + 1, so the cell starts at (10, 10), with its outline on 10 and 20 and its
    // colour from 11 to 19.
    DrawPaletteCell(palette, 9, qRgb(0, 0, 255)); // column 1, row 1
    QCOMPARE(palette.pixel(10, 10), kGray);
    QCOMPARE(palette.pixel(20, 20), kGray);
    QCOMPARE(palette.pixel(11, 11), qRgb(0, 0, 255));
    QCOMPARE(palette.pixel(19, 19), qRgb(0, 0, 255));
    QCOMPARE(palette.pixel(21, 15), kWhite);
    // The last cell, index 39, starts at (70, 40). Its right and lower outline would fall on 80
    // and 50, outside the image, so the grey at (79, 49) is the end of the diagonal.
    DrawTransparentPaletteCell(palette);
    QCOMPARE(palette.pixel(70, 40), kGray);
    QCOMPARE(palette.pixel(75, 45), kGray);
    QCOMPARE(palette.pixel(79, 49), kGray);
    QCOMPARE(palette.pixel(77, 43), kLightGrey);

    // The white passed in is not shown: a transparent swatch is light grey inside, whatever colour
    // comes with it. The last check reads the same pixel of an opaque swatch, where the colour
    // does appear.
    const QImage swatch = DrawSwatch(true, kWhite);
    QCOMPARE(swatch.size(), QSize(40, 28));
    QCOMPARE(swatch.pixel(39, 5), kGray);
    QCOMPARE(swatch.pixel(30, 5), kLightGrey);
    QCOMPARE(swatch.pixel(0, 0), kGray);
    QCOMPARE(DrawSwatch(false, qRgb(255, 0, 0)).pixel(30, 5), qRgb(255, 0, 0));
}

// Both ends belong to the line, and the cells run from the first point to the second, so a line
// drawn upward or to the left is listed in that direction.
void TestPictureEdit::lineCells_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QVector<QPoint>>("cells");
    QTest::newRow("one cell") << QPoint(3, 3) << QPoint(3, 3) << Points({{3, 3}});
    QTest::newRow("across") << QPoint(0, 1) << QPoint(3, 1) << Points({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    QTest::newRow("up") << QPoint(2, 2) << QPoint(2, 0) << Points({{2, 2}, {2, 1}, {2, 0}});
    QTest::newRow("diagonal") << QPoint(0, 0) << QPoint(2, 2) << Points({{0, 0}, {1, 1}, {2, 2}});
    // The line rises half a cell a column. At column 1 it is at 0.5 and at column 3 at 1.5, and
    // halves go on toward the end point, giving rows 1 and 2.
    QTest::newRow("shallow") << QPoint(0, 0) << QPoint(4, 2)
                             << Points({{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}});
    // Now the longer way is up: four steps with a quarter cell to the left in each. After two
    // steps the half is reached and the line moves over to column 0.
    QTest::newRow("steep backwards") << QPoint(1, 4) << QPoint(0, 0)
                                     << Points({{1, 4}, {1, 3}, {0, 2}, {0, 1}, {0, 0}});
}

void TestPictureEdit::lineCells() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QVector<QPoint>, cells);
    const QVector<QPoint> line = LineCells(from, to);
    QCOMPARE(line, cells);
    // Each cell touches the one before: no gaps, no doubled cells.
    for (qsizetype i = 1; i < line.size(); ++i) {
        // The larger of the two differences must be exactly 1: 0 would be the same cell twice, 2
        // or more a gap.
        const QPoint step = line[i] - line[i - 1];
        QVERIFY(std::max(std::abs(step.x()), std::abs(step.y())) == 1);
    }
}

// The end moves to the nearest flat, upright or diagonal line and keeps the longer of the two
// distances: (4, 3) from the origin becomes (4, 4), and (5, 2) becomes (5, 0).
void TestPictureEdit::constrainLine_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("nearly flat") << QPoint(0, 0) << QPoint(5, 2) << QPoint(5, 0);
    QTest::newRow("nearly upright") << QPoint(4, 4) << QPoint(3, 15) << QPoint(4, 15);
    QTest::newRow("nearly diagonal") << QPoint(0, 0) << QPoint(4, 3) << QPoint(4, 4);
    // The signs are kept: from (5, 5) the pointer is 5 to the left and 4 up, so the end goes 5
    // both ways, to (0, 0).
    QTest::newRow("diagonal up left") << QPoint(5, 5) << QPoint(0, 1) << QPoint(0, 0);
    QTest::newRow("already straight") << QPoint(2, 2) << QPoint(9, 2) << QPoint(9, 2);
    QTest::newRow("no length") << QPoint(2, 2) << QPoint(2, 2) << QPoint(2, 2);
}

void TestPictureEdit::constrainLine() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, end);
    QCOMPARE(ConstrainLine(from, to), end);
}

// The expected rows show the whole 5 by 3 picture after painting, black where no cell was asked
// for.
void TestPictureEdit::rectangleCells_data() {
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("opposite");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QStringList>("drawn");
    QTest::newRow("outline") << QPoint(0, 0) << QPoint(3, 2) << false
                             << QStringList{QStringLiteral("RRRRK"), QStringLiteral("RKKRK"),
                                            QStringLiteral("RRRRK")};
    QTest::newRow("filled") << QPoint(1, 0) << QPoint(3, 2) << true
                            << QStringList{QStringLiteral("KRRRK"), QStringLiteral("KRRRK"),
                                           QStringLiteral("KRRRK")};
    // The corners may come in any order. This rectangle is only two cells high, so its outline has
    // no inside and looks filled.
    QTest::newRow("corners the other way")
        << QPoint(3, 2) << QPoint(1, 1) << false
        << QStringList{QStringLiteral("KKKKK"), QStringLiteral("KRRRK"), QStringLiteral("KRRRK")};
    QTest::newRow("one cell") << QPoint(4, 0) << QPoint(4, 0) << false
                              << QStringList{QStringLiteral("KKKKR"), QStringLiteral("KKKKK"),
                                             QStringLiteral("KKKKK")};
    // Asks for cells up to (7, 5); those outside the picture are dropped by Paint and the four
    // inside are painted.
    QTest::newRow("reaching out of the picture")
        << QPoint(3, 1) << QPoint(7, 5) << true
        << QStringList{QStringLiteral("KKKKK"), QStringLiteral("KKKRR"), QStringLiteral("KKKRR")};
}

void TestPictureEdit::rectangleCells() {
    QFETCH(QPoint, corner);
    QFETCH(QPoint, opposite);
    QFETCH(bool, filled);
    QFETCH(QStringList, drawn);
    Pictures p = Grid({QStringLiteral("KKKKK"), QStringLiteral("KKKKK"), QStringLiteral("KKKKK")});
    // Goes through Paint rather than comparing lists of cells, so the order of the cells, or a
    // corner listed twice, makes no difference here.
    Paint(p.picture, p.mask, RectangleCells(corner, opposite, filled), Colour('R'));
    QCOMPARE(Rows(p), drawn);
}

// The longer side sets the size and the direction of the drag is kept: from (5, 5) to (4, 1) the
// sides are 1 and 4, so the corner goes 4 left and 4 up, to (1, 1).
void TestPictureEdit::constrainSquare_data() {
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("opposite");
    QTest::addColumn<QPoint>("square");
    QTest::newRow("wider") << QPoint(0, 0) << QPoint(3, 1) << QPoint(3, 3);
    QTest::newRow("taller, up left") << QPoint(5, 5) << QPoint(4, 1) << QPoint(1, 1);
    // A drag without height gives no direction for the second side; the square then goes down.
    QTest::newRow("flat line") << QPoint(2, 2) << QPoint(6, 2) << QPoint(6, 6);
}

void TestPictureEdit::constrainSquare() {
    QFETCH(QPoint, corner);
    QFETCH(QPoint, opposite);
    QFETCH(QPoint, square);
    QCOMPARE(ConstrainSquare(corner, opposite), square);
}

// An image sits at size - 1 - position: column 0 of 5 goes to 4. "vertical" swaps left and right,
// "horizontal" top and bottom.
void TestPictureEdit::mirroredCells_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QVector<QPoint>>("cells");
    QTest::newRow("off") << QPoint(1, 1) << QSize(5, 3) << false << false << Points({{1, 1}});
    QTest::newRow("left and right, odd width")
        << QPoint(0, 1) << QSize(5, 3) << true << false << Points({{0, 1}, {4, 1}});
    // Column 2 of 5 mirrors onto itself, 5 - 1 - 2 = 2, and the cell must be listed once, not
    // twice.
    QTest::newRow("middle column is its own mirror")
        << QPoint(2, 0) << QSize(5, 3) << true << false << Points({{2, 0}});
    QTest::newRow("top and bottom") << QPoint(3, 0) << QSize(5, 3) << false << true
                                    << Points({{3, 0}, {3, 2}});
    // Fixes the order: the cell itself, its left and right image, its top and bottom image, then
    // the image both ways.
    QTest::newRow("both, even size") << QPoint(1, 0) << QSize(16, 16) << true << true
                                     << Points({{1, 0}, {14, 0}, {1, 15}, {14, 15}});
    // Row 1 of 3 is its own image from top to bottom, so the four images shrink to two.
    QTest::newRow("both, middle row")
        << QPoint(0, 1) << QSize(5, 3) << true << true << Points({{0, 1}, {4, 1}});
}

void TestPictureEdit::mirroredCells() {
    QFETCH(QPoint, cell);
    QFETCH(QSize, size);
    QFETCH(bool, vertical);
    QFETCH(bool, horizontal);
    QFETCH(QVector<QPoint>, cells);
    QCOMPARE(MirroredCells(cell, size, Mirror{vertical, horizontal}), cells);
}

void TestPictureEdit::strokePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mirror"); // v: left and right, h: top and bottom
    QTest::addColumn<QString>("did");
    // The pencil.
    QTest::newRow("a second button during a stroke") << "=B vL2,9 3,9 vR3,9 4,9 ^R4,9 6,9 ^L6,9"
                                                     << ""
                                                     << "begin L2,9 L3,9 L4,9 L5,9 L6,9 end";
    // The release takes part in the stroke: cells 8 to 15 are not covered by a move and come from
    // joining (7, 7) to the point of release.
    QTest::newRow("a fast diagonal from corner to corner")
        << "=B vL0,0 7,7 ^L15,15"
        << ""
        << "begin L0,0 L1,1 L2,2 L3,3 L4,4 L5,5 L6,6 L7,7 L8,8 L9,9 L10,10 L11,11 L12,12 L13,13 L14,14 "
           "L15,15 end";
    QTest::newRow("a fast stroke with the right button")
        << "=B vR0,4 5,4 5,6 ^R5,6"
        << ""
        << "begin R0,4 R1,4 R2,4 R3,4 R4,4 R5,4 R5,5 R5,6 end";
    QTest::newRow("the middle button paints the right colour") << "=B vM1,1 2,1 ^M2,1"
                                                               << ""
                                                               << "begin R1,1 R2,1 end";
    // With no press before it, a release neither begins nor ends anything. The row after this one
    // shows that a later move does not begin a stroke either.
    QTest::newRow("a release without a press") << "=B ^L3,3"
                                               << ""
                                               << "";
    QTest::newRow("a right release without a press, then a move") << "=B ^R3,3 3,4"
                                                                  << ""
                                                                  << "";
    // The first button owns the stroke and its colour. Another one may come and go without
    // painting or ending it.
    QTest::newRow("the left button joins a right stroke and leaves first")
        << "=B vR1,1 vL1,1 2,1 ^L2,1 3,1 ^R3,1"
        << ""
        << "begin R1,1 R2,1 R3,1 end";
    // The stroke ends with its own button at (2, 1). The right button is still down then, but its
    // press came during the left stroke and does not start one afterwards.
    QTest::newRow("the second button released last") << "=B vL1,1 vR1,1 ^L2,1 ^R4,1"
                                                     << ""
                                                     << "begin L1,1 L2,1 end";
    // The path is followed outside the canvas too. Were the pointer held at the edge instead,
    // going from row 3 to row 6 out there would paint (0, 4) and (0, 5) as well.
    QTest::newRow("out of the canvas and back") << "=B vL1,3 -4,3 -4,6 1,6 ^L1,6"
                                                << ""
                                                << "begin L1,3 L0,3 L0,6 L1,6 end";
    QTest::newRow("past the right edge") << "=B vL14,0 17,0 ^L17,0"
                                         << ""
                                         << "begin L14,0 L15,0 end";
    // The cut ends the stroke at once and the rest of the gesture is ignored. The release does not
    // pick a colour, as the dropper never had a press of its own.
    QTest::newRow("the dropper chosen mid-stroke") << "=B vL1,1 2,1 =I 5,1 ^L5,1"
                                                   << ""
                                                   << "begin L1,1 L2,1 end";
    // What is left of the old gesture is ignored up to its release; the next press is a fresh one
    // and fills.
    QTest::newRow("the fill chosen mid-stroke, then a click") << "=B vL1,1 2,1 =G 5,1 ^L5,1 vL7,7 ^L7,7"
                                                              << ""
                                                              << "begin L1,1 L2,1 end fillL7,7";
    QTest::newRow("the line chosen mid-stroke") << "=B vR1,1 2,1 =L 5,1 ^R5,1"
                                                << ""
                                                << "begin R1,1 R2,1 end";
    QTest::newRow("the rectangle chosen mid-stroke") << "=B vL1,1 2,1 =U 5,1 ^L5,1"
                                                     << ""
                                                     << "begin L1,1 L2,1 end";
    QTest::newRow("an undo mid-stroke") << "=B vL1,1 2,1 undo 3,1 ^L3,1"
                                        << ""
                                        << "begin L1,1 L2,1 end";
    // Escape takes back a shape that is still being drawn, but a pencil stroke has already painted
    // its cells and simply goes on.
    QTest::newRow("Escape mid-stroke draws on") << "=B vL1,1 esc 3,1 ^L3,1"
                                                << ""
                                                << "begin L1,1 L2,1 L3,1 end";
    // A second press of a button that should still be down means its release was missed. That
    // press ends the old stroke at its last cell and begins nothing itself; drawing starts again
    // with the press after its release.
    QTest::newRow("the same button pressed again, its release lost")
        << "=B vL1,1 2,1 vL5,5 6,5 ^L6,5 vL7,7 ^L7,7"
        << ""
        << "begin L1,1 L2,1 end begin L7,7 end";
    QTest::newRow("released elsewhere") << "=B vL1,1 away 3,1 ^L3,1 4,1"
                                        << ""
                                        << "begin L1,1 end";
    // The move without buttons ends the stroke where it was, so neither (5, 1) nor the late
    // release paints a cell.
    QTest::newRow("the release lost, then a move without the button") << "=B vL1,1 2,1 ~5,1 ^L6,1"
                                                                      << ""
                                                                      << "begin L1,1 L2,1 end";
    // Here the lost release shows before the next press, through the move without buttons. That
    // press therefore counts at once, unlike the repeated press in the row above that begins again
    // only later.
    QTest::newRow("cut, the release lost, then a click") << "=B vL1,1 =G ~3,3 vL4,4 ^L4,4"
                                                         << ""
                                                         << "begin L1,1 end fillL4,4";
    // Joining comes first and mirroring second: the path gives columns 1, 2, 3, and each is
    // followed by its image at 14, 13, 12.
    QTest::newRow("mirrored left and right, joined") << "=B vL1,2 3,2 ^L3,2"
                                                     << "v"
                                                     << "begin L1,2 L14,2 L2,2 L13,2 L3,2 L12,2 end";
    QTest::newRow("mirrored both ways, a second button")
        << "=B vR0,0 vL0,0 2,2 ^L2,2 ^R2,2"
        << "vh"
        << "begin R0,0 R15,0 R0,15 R15,15 R1,1 R14,1 R1,14 R14,14 R2,2 R13,2 R2,13 R13,13 end";
    QTest::newRow("mirrored top and bottom, the fill chosen mid-stroke")
        << "=B vL4,0 4,2 =G 4,6 ^L4,6"
        << "h"
        << "begin L4,0 L4,15 L4,1 L4,14 L4,2 L4,13 end";
    // The dropper.
    QTest::newRow("dropper: picks where its button is released") << "=I vL2,3 4,4 ^L4,4"
                                                                 << ""
                                                                 << "pickL4,4";
    // The pick waits for the button that began the gesture, and takes the cell where that button
    // comes up rather than where it went down.
    QTest::newRow("dropper: another button's release") << "=I vL2,3 vR2,3 ^R2,3 ^L5,5"
                                                       << ""
                                                       << "pickL5,5";
    // Column 16 is the first one off the canvas, and there is no colour to pick there.
    QTest::newRow("dropper: released off the canvas") << "=I vR1,1 ^R16,1"
                                                      << ""
                                                      << "";
    QTest::newRow("dropper: the pencil chosen before the release") << "=I vL2,3 =B ^L2,3 3,3"
                                                                   << ""
                                                                   << "";
    QTest::newRow("dropper: a release without a press") << "=I ^R2,3"
                                                        << ""
                                                        << "";
    // A pick has nothing drawn to take back, so Escape leaves it pending and the release still
    // picks.
    QTest::newRow("dropper: Escape keeps the pick") << "=I vR2,3 esc ^R2,3"
                                                    << ""
                                                    << "pickR2,3";
    // The fill.
    QTest::newRow("fill: at the press, once") << "=G vL3,3 5,5 ^L5,5"
                                              << ""
                                              << "fillL3,3";
    QTest::newRow("fill: a second button") << "=G vL3,3 vR6,6 ^R6,6 ^L6,6"
                                           << ""
                                           << "fillL3,3";
    QTest::newRow("fill: off the canvas") << "=G vL16,3 ^L16,3"
                                          << ""
                                          << "";
    // The fill was already done at the press, so the change of tool cuts a gesture with nothing
    // more to do. The pencil does not paint until it has a press of its own.
    QTest::newRow("fill: the pencil chosen before the release") << "=G vR3,3 =B 4,3 ^R4,3"
                                                                << ""
                                                                << "fillR3,3";
    // One start is written down because Replay passes just the painted cells through the mirror,
    // not the start of a fill.
    QTest::newRow("fill: mirrored, one start") << "=G vL3,3 ^L3,3"
                                               << "vh"
                                               << "fillL3,3";
    // Lines and rectangles.
    QTest::newRow("line") << "=L vL1,1 3,1 ^L5,1"
                          << ""
                          << "lineL1,1-5,1";
    QTest::newRow("line: a second button") << "=L vL1,1 3,1 vR3,1 ^R4,1 6,1 ^L6,1"
                                           << ""
                                           << "lineL1,1-6,1";
    // A shape's end is brought back to the nearest cell of the canvas, so -2 becomes 0. The pencil
    // differs: its path is followed outside and the cells there are left out.
    QTest::newRow("line: beyond the left edge") << "=L vL3,3 ^L-2,3"
                                                << ""
                                                << "lineL3,3-0,3";
    QTest::newRow("line: a release without a press") << "=L ^R4,4"
                                                     << ""
                                                     << "";
    // After "back" the gesture is finished: neither the move nor the release draws the shape
    // again.
    QTest::newRow("rectangle: Escape") << "=U vL1,1 4,4 esc 6,6 ^L6,6"
                                       << ""
                                       << "back";
    QTest::newRow("rectangle: the pencil chosen") << "=U vL1,1 4,4 =B 6,6 ^L6,6"
                                                  << ""
                                                  << "back";
    QTest::newRow("rectangle: released elsewhere") << "=U vL1,1 4,4 away ^L4,4"
                                                   << ""
                                                   << "back";
    // A lost release does not draw the shape at the last place seen; it is taken back, just as
    // when the release went elsewhere.
    QTest::newRow("rectangle: the release lost") << "=U vL1,1 4,4 ~6,6 ^L6,6"
                                                 << ""
                                                 << "back";
    // Both directions are limited on their own: (21, 19) becomes (15, 15).
    QTest::newRow("filled rectangle off the canvas") << "=UU vR12,12 21,19 ^R21,19"
                                                     << ""
                                                     << "filledR12,12-15,15";
}

void TestPictureEdit::strokePaths() {
    QFETCH(QString, path);
    QFETCH(QString, mirror);
    QFETCH(QString, did);
    // A letter present in the row switches on its mirror; an empty text gives none.
    QCOMPARE(Replay(path, Mirror{mirror.contains(QLatin1Char('v')), mirror.contains(QLatin1Char('h'))}), did);
}

// "everywhere" false takes the region joined to the start by its sides; true takes the matching
// cells of the whole picture, joined or not.
void TestPictureEdit::fill_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("everywhere");
    QTest::addColumn<QStringList>("filled");
    // kOdd: RR.BB / R.RBB / RRRKx
    QTest::newRow("red region, four-connected")
        << QPoint(0, 0) << false
        << QStringList{QStringLiteral("GG.BB"), QStringLiteral("G.GBB"), QStringLiteral("GGGKx")};
    // (2, 0) and (1, 1) are both transparent but touch at a corner only, so the fill stays on the
    // one cell.
    QTest::newRow("a diagonal does not join")
        << QPoint(2, 0) << false
        << QStringList{QStringLiteral("RRGBB"), QStringLiteral("R.RBB"), QStringLiteral("RRRKx")};
    QTest::newRow("every transparent cell, whatever the picture holds")
        << QPoint(1, 1) << true
        << QStringList{QStringLiteral("RRGBB"), QStringLiteral("RGRBB"), QStringLiteral("RRRKG")};
    QTest::newRow("every blue cell") << QPoint(4, 1) << true
                                     << QStringList{QStringLiteral("RR.GG"), QStringLiteral("R.RGG"),
                                                    QStringLiteral("RRRKx")};
    // The picture is five cells wide, so column 5 is outside and nothing is filled.
    QTest::newRow("outside the pictures") << QPoint(5, 0) << false << kOdd;
}

void TestPictureEdit::fill() {
    QFETCH(QPoint, start);
    QFETCH(bool, everywhere);
    QFETCH(QStringList, filled);
    Pictures p = Grid(kOdd);
    // The fill works in two steps: AddFill collects cells in a set as large as the pictures and
    // changes no pixel, and Paint then gives the collected cells their colour.
    CellSet cells(PicturesArea(p.picture, p.mask));
    AddFill(cells, p.picture, p.mask, start, everywhere);
    Paint(p.picture, p.mask, cells, Colour('G'));
    QCOMPARE(Rows(p), filled);
}

void TestPictureEdit::paintFollowsTheMaskRule() {
    // A picture whose table lacks pure red, and a mask of three entries: each picture keeps its table, and
    // takes the entry nearest to what is painted.
    const QVector<QRgb> table = {qRgb(0, 0, 0), qRgb(250, 10, 10), qRgb(9, 9, 9)};
    // Exact white stands second, after a near white, so that a search settling for the first light
    // entry would be caught. There is no exact black, just (1, 1, 1).
    const QVector<QRgb> maskTable = {qRgb(254, 254, 254), kWhite, qRgb(1, 1, 1)};
    Bitmap picture = Picture(3, 2, table, [](int, int) { return 2; });
    Bitmap mask = Picture(2, 2, maskTable, [](int, int) { return 2; });
    // The mask is 2 by 2 and the picture 3 by 2, so (2, 1) has a picture pixel but no mask pixel
    // to go with it.
    Paint(picture, mask, Points({{0, 0}, {2, 1}}), Colour('R'));
    // Pure red is not in the table; (250, 10, 10) at entry 1 is the nearest to it.
    QCOMPARE(picture.image().pixelIndex(0, 0), 1);
    QCOMPARE(picture.image().pixelIndex(2, 1), 1);
    QCOMPARE(mask.image().pixelIndex(0, 0), 2); // black is its nearest entry
    // (-1, 0) and (9, 9) lie outside both pictures and are passed over.
    Paint(picture, mask, Points({{1, 1}, {2, 0}, {-1, 0}, {9, 9}}), kTransparentInk);
    QCOMPARE(picture.image().pixelIndex(1, 1), 0); // black under transparent cells
    QCOMPARE(mask.image().pixelIndex(1, 1), 1);    // exactly white
    QCOMPARE(picture.image().pixelIndex(2, 0), 0); // beyond the mask: the picture alone
    QCOMPARE(mask.width(), 2);
    QCOMPARE(picture.colorTable(), table);
    QCOMPARE(mask.colorTable(), maskTable);
    // Nothing changed, nothing copied: the bitmap still shares its pixels.
    const Bitmap same = picture;
    // (0, 0) already holds the entry nearest to red and is already opaque. The copy in same shares
    // the pixels, so a write, even of equal values, would detach the picture and give it another
    // address.
    Paint(picture, mask, Points({{0, 0}}), Colour('R'));
    QCOMPARE(picture.image().constBits(), same.image().constBits());
}

// Replacing works on what a cell shows: a transparent cell matches transparent ink alone, whatever
// colour lies under it.
void TestPictureEdit::replaceColour_data() {
    QTest::addColumn<Ink>("from");
    QTest::addColumn<Ink>("to");
    QTest::addColumn<QStringList>("replaced");
    QTest::newRow("red to yellow") << Colour('R') << Colour('Y')
                                   << QStringList{QStringLiteral("YY.BB"), QStringLiteral("Y.YBB"),
                                                  QStringLiteral("YYYKx")};
    QTest::newRow("red to transparent")
        << Colour('R') << kTransparentInk
        << QStringList{QStringLiteral("...BB"), QStringLiteral("...BB"), QStringLiteral("...Kx")};
    // Takes "." and "x" alike: each becomes opaque and blue.
    QTest::newRow("transparent to blue")
        << kTransparentInk << Colour('B')
        << QStringList{QStringLiteral("RRBBB"), QStringLiteral("RBRBB"), QStringLiteral("RRRKB")};
    QTest::newRow("a colour not in the picture") << Colour('Y') << Colour('B') << kOdd;
}

void TestPictureEdit::replaceColour() {
    QFETCH(Ink, from);
    QFETCH(Ink, to);
    QFETCH(QStringList, replaced);
    Pictures p = Grid(kOdd);
    ReplaceColour(p.picture, p.mask, from, to);
    QCOMPARE(Rows(p), replaced);
}

void TestPictureEdit::transforms_data() {
    using Tool = void (*)(Bitmap &, Bitmap &);
    // The table carries the tool's address as a plain integer, so no meta-type is needed for a
    // function pointer. The test casts it back to the same signature before the call.
    QTest::addColumn<quintptr>("tool");
    QTest::addColumn<QStringList>("result");
    const auto row = [](const char *name, Tool tool, const QStringList &result) {
        QTest::newRow(name) << quintptr(tool) << result;
    };
    // kOdd: RR.BB / R.RBB / RRRKx
    row("flip horizontally", FlipHorizontal,
        {QStringLiteral("BB.RR"), QStringLiteral("BBR.R"), QStringLiteral("xKRRR")});
    row("flip vertically", FlipVertical,
        {QStringLiteral("RRRKx"), QStringLiteral("R.RBB"), QStringLiteral("RR.BB")});
    // A picture of 5 by 3 becomes 3 by 5. Each column read from the bottom up makes a row: column
    // 3 holds B, B, K from the top and turns into "KBB".
    row("rotate clockwise", RotateClockwise,
        {QStringLiteral("RRR"), QStringLiteral("R.R"), QStringLiteral("RR."), QStringLiteral("KBB"),
         QStringLiteral("xBB")});
    // Here the last column comes first and is read from the top down, giving "BBx".
    row("rotate counterclockwise", RotateCounterclockwise,
        {QStringLiteral("BBx"), QStringLiteral("BBK"), QStringLiteral(".RR"), QStringLiteral("R.R"),
         QStringLiteral("RRR")});
    // ShiftWrapped needs two distances as well, so it is wrapped in a lambda; without captures it
    // still converts to the plain function pointer that row takes. The column pushed out on the
    // left comes back on the right.
    row("shift left", [](Bitmap &p, Bitmap &m) { ShiftWrapped(p, m, -1, 0); },
        {QStringLiteral("R.BBR"), QStringLiteral(".RBBR"), QStringLiteral("RRKxR")});
    row("shift right", [](Bitmap &p, Bitmap &m) { ShiftWrapped(p, m, 1, 0); },
        {QStringLiteral("BRR.B"), QStringLiteral("BR.RB"), QStringLiteral("xRRRK")});
    // The top row goes round to the bottom, and mask and picture move together: "." and "x" travel
    // with their cells.
    row("shift up", [](Bitmap &p, Bitmap &m) { ShiftWrapped(p, m, 0, -1); },
        {QStringLiteral("R.RBB"), QStringLiteral("RRRKx"), QStringLiteral("RR.BB")});
    row("shift down", [](Bitmap &p, Bitmap &m) { ShiftWrapped(p, m, 0, 1); },
        {QStringLiteral("RRRKx"), QStringLiteral("RR.BB"), QStringLiteral("R.RBB")});
}

void TestPictureEdit::transforms() {
    QFETCH(quintptr, tool);
    QFETCH(QStringList, result);
    Pictures p = Grid(kOdd);
    reinterpret_cast<void (*)(Bitmap &, Bitmap &)>(tool)(p.picture, p.mask);
    QCOMPARE(Rows(p), result);
    // The transforms move entries about and must leave both colour tables as they were.
    QCOMPARE(p.picture.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(p.mask.colorTable(), kMaskTable);
}

void TestPictureEdit::transformsFitTheMaskFirst() {
    // A mask smaller than its picture (a file may carry one): it takes the picture's size, the new pixels
    // opaque, and then moves with the picture.
    Pictures p = Grid(kOdd);
    // Replaces the mask that Grid made, so the "." and "x" cells of kOdd are no longer transparent
    // by themselves; just (1, 0) is. Once fitted and flipped, row 0 reads "BBKxR": the former "."
    // shows its black, and the red at (1, 0) is now transparent.
    p.mask = Picture(2, 1, kMaskTable, [](int x, int) { return x; }); // (1, 0) transparent
    FlipHorizontal(p.picture, p.mask);
    QCOMPARE(p.mask.width(), 5);
    QCOMPARE(p.mask.height(), 3);
    QCOMPARE(Rows(p),
             (QStringList{QStringLiteral("BBKxR"), QStringLiteral("BBRKR"), QStringLiteral("RKRRR")}));
}

// Gives the two directions different values, so that a turn that forgets to swap them can be
// noticed. A flip keeps the directions, and the last check expects the swapped value to stay.
void TestPictureEdit::rotationSwapsResolution() {
    Pictures p = Grid(kOdd);
    QImage image = p.picture.image();
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(2000);
    p.picture = Bitmap(image);
    RotateClockwise(p.picture, p.mask);
    QCOMPARE(p.picture.image().dotsPerMeterX(), 2000);
    QCOMPARE(p.picture.image().dotsPerMeterY(), 1000);
    FlipVertical(p.picture, p.mask);
    QCOMPARE(p.picture.image().dotsPerMeterX(), 2000);
}

void TestPictureEdit::bitmapChangeKeepsWhatChanged() {
    // One cell of a large picture, and then two far apart: the step holds the rectangle between them.
    const Bitmap before =
        Picture(1024, 600, Bitmap::halftoneTable(), [](int x, int y) { return (x ^ y) & 7; });
    Bitmap after = before;
    after.setPixel(700, 300, qRgb(255, 0, 0));
    // Made from both bitmaps, the change can then go either way: undone takes the later bitmap and
    // returns the earlier one, redone the reverse.
    const BitmapChange one(before, after);
    QVERIFY(!one.isEmpty() && !one.isWhole());
    QCOMPARE(one.rect(), QRect(700, 300, 1, 1));
    // A full copy would take 1024 * 600 = 614,400 bytes at one byte a pixel; a step for one pixel
    // has to stay far below that.
    QVERIFY2(one.cost() < 64, qPrintable(QString::number(one.cost())));
    QCOMPARE(one.undone(after).image(), before.image());
    QCOMPARE(one.redone(before).image(), after.image());

    after.setPixel(3, 590, qRgb(0, 0, 255));
    const BitmapChange two(before, after);
    // The smallest rectangle around both cells. QRect counts both corners in, so it is 698 cells
    // wide and 291 high, though only two pixels in it differ.
    QCOMPARE(two.rect(), QRect(QPoint(3, 300), QPoint(700, 590)));
    QCOMPARE(two.undone(after).image(), before.image());
    QCOMPARE(two.redone(before).image(), after.image());

    // A copy that still shares the pixels, or one written back to the same values, is no change.
    QVERIFY(BitmapChange(before, Bitmap(before)).isEmpty());
    // Writing to this copy gives it pixels of its own, so the two bitmaps no longer share memory
    // and the change has to compare the contents to find that nothing differs.
    Bitmap back = after;
    back.setPixel(700, 300, before.pixel(700, 300));
    back.setPixel(3, 590, before.pixel(3, 590));
    QVERIFY(BitmapChange(before, back).isEmpty());
}

// These pairs differ in more than pixels: a rectangle of entries could not bring back the size,
// the table or the resolution, so the step must hold the whole bitmap.
void TestPictureEdit::bitmapChangeWhole_data() {
    QTest::addColumn<Bitmap>("before");
    QTest::addColumn<Bitmap>("after");
    const Bitmap small = Grid(kOdd).picture;
    QImage other = small.image();
    // The pixels keep their entry numbers; only the colour behind entry 0 differs.
    other.setColor(0, qRgb(1, 2, 3));
    QImage resolution = small.image();
    resolution.setDotsPerMeterX(1);
    QTest::newRow("size") << small << Grid({QStringLiteral("RRR")}).picture;
    QTest::newRow("colour table") << small << Bitmap(other);
    QTest::newRow("resolution") << small << Bitmap(resolution);
    QTest::newRow("from nothing") << Bitmap() << small;
}

void TestPictureEdit::bitmapChangeWhole() {
    QFETCH(Bitmap, before);
    QFETCH(Bitmap, after);
    const BitmapChange change(before, after);
    QVERIFY(change.isWhole());
    const Bitmap undone = change.undone(after);
    QCOMPARE(undone.image(), before.image());
    // Comparing two QImages leaves the resolution out, so the row that differs in nothing else
    // depends on this check.
    QCOMPARE(undone.image().dotsPerMeterX(), before.image().dotsPerMeterX());
    QCOMPARE(change.redone(before).image(), after.image());
    QCOMPARE(change.redone(before).image().dotsPerMeterX(), after.image().dotsPerMeterX());
}

void TestPictureEdit::intake_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("largestSide");
    // Makes a bitmap file of 8 bits a pixel with as many colours as asked for, laid out so that
    // neighbours differ.
    const auto bmp = [](int width, int height, int colours) {
        QVector<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb(i, 255 - i, 0);
        return bmpfixture::Indexed(8, width, height, table,
                                   [colours](int x, int y) { return (x + y) % colours; });
    };
    // Over the halftone tables of a new snack, both pictures of 256 colours: 176 x 176 at most.
    QTest::newRow("image 176 x 176") << "image" << Png(Opaque(176, 176)) << int(Intake::None)
                                     << QSize(176, 176) << 0;
    QTest::newRow("image 177 x 177") << "image" << Png(Opaque(177, 177)) << int(Intake::TooLarge)
                                     << QSize(177, 177) << 176;
    QTest::newRow("image 200 x 200") << "image" << Png(Opaque(200, 200)) << int(Intake::TooLarge)
                                     << QSize(200, 200) << 176;
    // The limit follows the amount of data, not the longer side: 4000 x 7 is 28,000 pixels, fewer
    // than the 30,976 of 176 x 176.
    QTest::newRow("wide and low image fits")
        << "image" << Png(Opaque(4000, 7)) << int(Intake::None) << QSize(4000, 7) << 0;
    QTest::newRow("image 4000 x 4000, refused by its header")
        << "image" << MonoPng(4000, 4000) << int(Intake::TooLarge) << QSize(4000, 4000) << 176;
    // The other way round: just 5,000 pixels, but one side is too long for a bitmap.
    QTest::newRow("image 5000 x 1, more than a bitmap holds")
        << "image" << MonoPng(5000, 1) << int(Intake::TooLarge) << QSize(5000, 1) << 176;
    QTest::newRow("not an image") << "image" << QByteArray("plain text\n") << int(Intake::Unreadable)
                                  << QSize() << 0;
    // A bitmap keeps its own table: two colours make room for a larger picture than 256 do.
    QTest::newRow("bitmap of 2 colours, 176 x 178")
        << "picture 1" << bmp(176, 178, 2) << int(Intake::None) << QSize(176, 178) << 0;
    // The same 31,328 pixels as in the row before; the larger colour table alone tips it over the
    // limit.
    QTest::newRow("bitmap of 256 colours, 176 x 178")
        << "picture 1" << bmp(176, 178, 256) << int(Intake::TooLarge) << QSize(176, 178) << 176;
    QTest::newRow("bitmap 5000 x 1, more than a bitmap holds")
        << "picture 1" << bmp(5000, 1, 2) << int(Intake::TooLarge) << QSize(5000, 1) << 176;
    // Cut to 70 bytes, while 16 by 16 pixels of 8 bits need 256 on their own, so the header is
    // there but the pixels are not.
    QTest::newRow("damaged bitmap") << "picture 1" << bmp(16, 16, 2).left(70) << int(Intake::Unreadable)
                                    << QSize(16, 16) << 0;
    // The mask takes the picture's size, whatever the file's.
    QTest::newRow("large mask file") << "picture 2" << bmp(300, 300, 2) << int(Intake::None) << QSize(16, 16)
                                     << 0;
    QTest::newRow("dropped bitmap") << "dropped" << bmp(16, 16, 2) << int(Intake::None) << QSize(16, 16) << 0;
    QTest::newRow("dropped image") << "dropped" << Png(Opaque(20, 10)) << int(Intake::None) << QSize(20, 10)
                                   << 0;
}

void TestPictureEdit::intake() {
    QFETCH(QString, way);
    QFETCH(QByteArray, bytes);
    QFETCH(int, problem);
    QFETCH(QSize, size);
    QFETCH(int, largestSide);
    // The pictures already in the editor: both 16 by 16 with the full table of 256 colours. They
    // set the room that is left for what is taken in.
    const Bitmap picture = Picture(16, 16, Bitmap::halftoneTable(), [](int, int) { return 255; });
    const Bitmap mask = picture;
    Intake intake;
    if (way == QLatin1String("image"))
        intake = TakeImage(bytes, picture, mask);
    else if (way == QLatin1String("picture 1"))
        intake = TakePicture1(bytes, mask);
    else if (way == QLatin1String("picture 2"))
        intake = TakePicture2(bytes, picture);
    else
        intake = TakeDropped(bytes, picture, mask);
    QCOMPARE(int(intake.problem), problem);
    // What an unreadable image declares is whatever some image reader makes of it.
    if (problem != Intake::Unreadable)
        QCOMPARE(intake.size, size);
    QCOMPARE(intake.largestSide, largestSide);
    if (intake.ok()) {
        // What is taken, a save stores.
        QVERIFY(
            !SnackBytesWithPictures(QByteArray(kHeaderSize, '\0'), intake.picture, intake.mask).isEmpty());
        // Whichever way a picture came in, the mask that goes with it has the same size. For a
        // mask file that is the 16 by 16 of the present picture, not the file's 300 by 300.
        QCOMPARE(QSize(intake.mask.width(), intake.mask.height()), size);
        // A dropped file has no way of its own: the "BM" at its start makes it picture 1, and
        // other contents make it an image.
        const Intake::Way expected = way == QLatin1String("picture 2")   ? Intake::Picture2
                                     : way == QLatin1String("picture 1") ? Intake::Picture1
                                     : way == QLatin1String("image")     ? Intake::Image
                                     : bytes.startsWith("BM")            ? Intake::Picture1
                                                                         : Intake::Image;
        QCOMPARE(intake.way, expected);
    }
}

void TestPictureEdit::swatchesStart() {
    Swatches swatches;
    QCOMPARE(swatches.colour(true), kWhite);
    QCOMPARE(swatches.colour(false), kBlack);
    QVERIFY(!swatches.transparent(true));
    QVERIFY(!swatches.transparent(false));
    // Both sides are moved off their starting values first, and the comparison confirms it, so
    // that a reset that did nothing would not pass.
    swatches.set(true, true, kBlack);
    swatches.set(false, false, qRgb(1, 2, 3));
    QVERIFY(swatches != Swatches());
    swatches.reset();
    QVERIFY(swatches == Swatches());
}

void TestPictureEdit::swatchSet_data() {
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QRgb>("shown");
    QTest::newRow("left colour") << true << false << qRgb(200, 10, 20) << qRgb(200, 10, 20);
    QTest::newRow("right colour") << false << false << qRgb(0, 128, 255) << qRgb(0, 128, 255);
    // A transparent swatch drops the colour given and shows the light grey marker.
    QTest::newRow("left transparent") << true << true << qRgb(200, 10, 20) << kLightGrey;
    QTest::newRow("right transparent") << false << true << kWhite << kLightGrey;
}

void TestPictureEdit::swatchSet() {
    QFETCH(bool, left);
    QFETCH(bool, transparent);
    QFETCH(QRgb, colour);
    QFETCH(QRgb, shown);
    Swatches swatches;
    const Swatches before = swatches;
    swatches.set(left, transparent, colour);
    QCOMPARE(swatches.colour(left), shown);
    QCOMPARE(swatches.transparent(left), transparent);
    // The tools receive the ink, the screen shows the colour; both must tell the same story about
    // a side.
    QCOMPARE(swatches.ink(left).colour, shown);
    QCOMPARE(swatches.ink(left).transparent, transparent);
    // The other side is left alone, and only the side set differs.
    QVERIFY(swatches.same(before, !left));
    // Holds because each row differs from the starting white on the left or black on the right. A
    // new row that sets the starting value would fail here.
    QVERIFY(!swatches.same(before, left));
    QCOMPARE(swatches.ink(!left).colour, before.colour(!left));
    // Back to an opaque colour, the swatch forgets the marker.
    swatches.set(left, false, qRgb(9, 9, 9));
    QVERIFY(!swatches.transparent(left));
    QCOMPARE(swatches.colour(left), qRgb(9, 9, 9));
}

namespace {
enum class Edit { Nothing, OnePixel, MaskOnly, SwatchOnly, PaletteOnly, NewPicture1 };

// The state the undo tests begin with: the mask is opaque on the left half and transparent on the
// right, and probe is a copy of the picture.
EditorState StartState() {
    EditorState state;
    state.picture = Picture(16, 16, Bitmap::halftoneTable(), [](int x, int y) { return (x + y) % 7; });
    state.mask = Picture(16, 16, kMaskTable, [](int x, int) { return x < 8 ? 0 : 1; });
    state.probe = state.picture;
    state.palette.fill(kWhite);
    return state;
}

// Takes the state by value, so the caller's state before the edit stays as it was and can be
// compared with the result.
EditorState Edited(EditorState state, Edit edit) {
    switch (edit) {
    case Edit::Nothing:
        break;
    case Edit::OnePixel:
        state.picture.setPixel(3, 4, Bitmap::halftoneTable().at(100));
        break;
    case Edit::MaskOnly:
        // (15, 15) starts transparent, so making it opaque is a real change. The picture is left
        // alone.
        state.mask.setPixel(15, 15, kBlack);
        break;
    case Edit::SwatchOnly:
        // Changes the right swatch and leaves the left one free for the later check, which moves
        // it outside the step.
        state.swatches.set(false, true, kBlack);
        break;
    case Edit::PaletteOnly:
        state.palette[5] = qRgb(10, 20, 30);
        break;
    case Edit::NewPicture1:
        state.picture = Picture(5, 3, {kBlack, qRgb(1, 2, 3)}, [](int x, int) { return x % 2; });
        // A new picture 1 brings a new probe along; a stroke on the picture does not, as the case
        // for one pixel shows.
        state.probe = state.picture;
        state.swatches.reset();
        break;
    }
    return state;
}

// A failed QCOMPARE in here returns from this helper alone. The test is marked as failed, but the
// calls after it still run.
void CompareStates(const EditorState &a, const EditorState &b) {
    QCOMPARE(a.picture.image(), b.picture.image());
    QCOMPARE(a.mask.image(), b.mask.image());
    // The probe is compared by its colour table only, so a difference in its pixels would go
    // unnoticed here.
    QCOMPARE(a.probe.colorTable(), b.probe.colorTable());
    QVERIFY(a.swatches == b.swatches);
    QVERIFY(a.palette == b.palette);
}
} // namespace

// "costly" tells whether the step reports a cost above zero. Steps that change just a swatch or
// the palette report none; those that change a picture or the mask do.
void TestPictureEdit::editorChange_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("probe");
    QTest::addColumn<bool>("costly");
    QTest::newRow("nothing") << int(Edit::Nothing) << true << false << false << false;
    QTest::newRow("one pixel") << int(Edit::OnePixel) << false << true << false << true;
    QTest::newRow("mask only") << int(Edit::MaskOnly) << false << true << false << true;
    QTest::newRow("swatch only") << int(Edit::SwatchOnly) << false << false << false << false;
    QTest::newRow("palette only") << int(Edit::PaletteOnly) << false << false << false << false;
    QTest::newRow("new picture 1") << int(Edit::NewPicture1) << false << true << true << true;
}

void TestPictureEdit::editorChange() {
    QFETCH(int, edit);
    QFETCH(bool, empty);
    QFETCH(bool, pictures);
    QFETCH(bool, probe);
    QFETCH(bool, costly);
    const EditorState before = StartState();
    const EditorState after = Edited(before, Edit(edit));
    const EditorChange change(before, after);
    QCOMPARE(change.isEmpty(), empty);
    QCOMPARE(change.picturesChanged(), pictures);
    QCOMPARE(change.probeChanged(), probe);
    QCOMPARE(change.cost() > 0, costly);
    // Undone and redone, the states come back whole, and again after a round.
    CompareStates(change.undone(after), before);
    CompareStates(change.redone(before), after);
    // Redoes on top of the undone state rather than the original one, so that a loss in the first
    // direction would show up in the second.
    CompareStates(change.redone(change.undone(after)), after);
    // What the step did not change is left as it is now: the left swatch, picked since (which makes no
    // step of its own), stays.
    EditorState later = after;
    // Stands for a colour picked after the step was made. No edit above changes the left swatch,
    // so neither undoing nor redoing may put the old colour back.
    later.swatches.set(true, false, qRgb(0, 0, 255));
    QCOMPARE(change.undone(later).swatches.colour(true), qRgb(0, 0, 255));
    QCOMPARE(change.redone(change.undone(later)).swatches.colour(true), qRgb(0, 0, 255));
    // A one-pixel step keeps one pixel, not the picture.
    if (Edit(edit) == Edit::OnePixel)
        QVERIFY(change.cost() <= 2 * 4);
}

// An unreadable file gets the caller's own text unchanged. A file that is too large gets a
// sentence built here, which begins with the words passed for the file.
void TestPictureEdit::refusalText_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("largestSide");
    QTest::addColumn<QString>("text");
    QTest::newRow("unreadable") << int(Intake::Unreadable) << QSize() << 0 << QStringLiteral("読めません");
    // Without a size there are no numbers to name, so the short sentence stands alone.
    QTest::newRow("too large, size unknown")
        << int(Intake::TooLarge) << QSize() << 0
        << QStringLiteral("a.png は大きすぎて、おやつﾌｧｲﾙに入りません。");
    // With the size known, the text names 200 x 180 and adds a second line with the largest square
    // that would fit, 176 x 176.
    QTest::newRow("too large, size known")
        << int(Intake::TooLarge) << QSize(200, 180) << 176
        << QStringLiteral("a.png は 200×180 の大きさで、おやつﾌｧｲﾙに入りません。\n"
                          "おやつﾌｧｲﾙに入る絵は 176×176 くらいまでです。");
}

void TestPictureEdit::refusalText() {
    QFETCH(int, problem);
    QFETCH(QSize, size);
    QFETCH(int, largestSide);
    QFETCH(QString, text);
    Intake intake;
    // The fields are filled in by hand, so the text is tested without reading an image. The int
    // from the table is cast back to the enum it came from.
    intake.problem = Intake::Problem(problem);
    intake.size = size;
    intake.largestSide = largestSide;
    QCOMPARE(RefusalText(intake, QStringLiteral("a.png は"), QStringLiteral("読めません")), text);
}

// QImage works without a display, so a QCoreApplication is enough for these tests.
QTEST_GUILESS_MAIN(TestPictureEdit)
#include "tst_pictureedit.moc"
