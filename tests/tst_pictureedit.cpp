#include "pictures/pictureedit.h"

#include <QTest>

using namespace pictureedit;

namespace {
Bitmap Picture(int width, int height, const QVector<QRgb> &table, const std::function<int(int, int)> &index) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint(index(x, y)));
    return Bitmap(image);
}

const QVector<QRgb> kMaskTable = {kBlack, kWhite};
} // namespace

class TestPictureEdit : public QObject {
    Q_OBJECT
private slots:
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
};

void TestPictureEdit::canvasCell_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("some");
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("origin") << QPoint(0, 0) << true << QPoint(0, 0);
    QTest::newRow("last pixel of cell 0") << QPoint(11, 11) << true << QPoint(0, 0);
    QTest::newRow("grid line 12 starts cell 1") << QPoint(12, 24) << true << QPoint(1, 2);
    QTest::newRow("11 left of the canvas") << QPoint(-11, 30) << true << QPoint(0, 2);
    QTest::newRow("12 left of the canvas") << QPoint(-12, 30) << false << QPoint();
    QTest::newRow("11 above the canvas") << QPoint(30, -11) << true << QPoint(2, 0);
    QTest::newRow("12 above the canvas") << QPoint(30, -12) << false << QPoint();
    QTest::newRow("last cell") << QPoint(191, 191) << true << QPoint(15, 15);
    QTest::newRow("pixel 192 across") << QPoint(192, 30) << false << QPoint();
    QTest::newRow("pixel 192 down") << QPoint(30, 192) << false << QPoint();
}

void TestPictureEdit::canvasCell() {
    QFETCH(QPoint, pos);
    QFETCH(bool, some);
    QFETCH(QPoint, cell);
    const std::optional<QPoint> found = CanvasCellAt(pos);
    QCOMPARE(found.has_value(), some);
    if (some)
        QCOMPARE(*found, cell);
}

void TestPictureEdit::paletteCell_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << QPoint(0, 0) << 0;
    QTest::newRow("column 7 row 0") << QPoint(79, 9) << 7;
    QTest::newRow("row 1 starts at 10") << QPoint(10, 10) << 9;
    QTest::newRow("transparent cell") << QPoint(75, 45) << 39;
    QTest::newRow("right of the palette") << QPoint(80, 5) << -1;
    QTest::newRow("below the palette") << QPoint(5, 50) << -1;
    QTest::newRow("9 left still column 0") << QPoint(-9, 5) << 0;
    QTest::newRow("10 left") << QPoint(-10, 5) << -1;
}

void TestPictureEdit::paletteCell() {
    QFETCH(QPoint, pos);
    QFETCH(int, index);
    QCOMPARE(PaletteCellAt(pos).value_or(-1), index);
}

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
    QTest::newRow("backslash is a name character") << QStringLiteral("/p/a\\b.bmp") << QStringLiteral("/p");
}

void TestPictureEdit::folderOfPath() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(FolderOfPath(name), folder);
}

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
    const int indices[2][3] = {{0, 1, 0}, {2, 3, 2}};
    const Bitmap picture = Picture(3, 2, table, [&](int x, int y) { return indices[y][x]; });
    const Bitmap mask = Picture(3, 2, kMaskTable, [](int x, int y) { return x == 0 && y == 1 ? 1 : 0; });
    QCOMPARE(ScanPalette(picture, mask), (QVector<QRgb>{table[0], table[1], table[3], table[2]}));
    // A mask smaller than the picture leaves the pixels beyond it opaque.
    const Bitmap small = Picture(1, 1, kMaskTable, [](int, int) { return 1; });
    QCOMPARE(ScanPalette(picture, small), (QVector<QRgb>{table[1], table[0], table[2], table[3]}));

    // No more than 39 colours: the 40th cell is the transparent one.
    const Bitmap many = Picture(16, 16, Bitmap::halftoneTable(), [](int x, int y) { return y * 16 + x; });
    const QVector<QRgb> first = ScanPalette(many, Bitmap());
    QCOMPARE(first.size(), 39);
    QCOMPARE(first.last(), Bitmap::halftoneTable().at(38));
}

void TestPictureEdit::maskFromBlackLeavesOutsideAlone() {
    const QVector<QRgb> table = {kBlack, qRgb(1, 1, 1), kWhite};
    const Bitmap picture = Picture(3, 1, table, [](int x, int) { return x; });
    Bitmap mask = Picture(2, 1, kMaskTable, [](int x, int) { return x == 0 ? 0 : 1; });
    MaskFromBlack(picture, mask);
    QCOMPARE(mask.pixel(0, 0), kWhite); // exactly black: transparent
    QCOMPARE(mask.pixel(1, 0), kBlack); // nearly black: opaque
    QCOMPARE(mask.width(), 2);
}

void TestPictureEdit::fitMaskKeepsOldPixelsAndAddsOpaque() {
    Bitmap mask = Picture(16, 16, kMaskTable, [](int x, int y) { return x == 15 && y == 15 ? 1 : 0; });
    mask.setPixel(0, 0, kWhite);
    FitMask(mask, 32, 20);
    QCOMPARE(mask.width(), 32);
    QCOMPARE(mask.height(), 20);
    QCOMPARE(mask.pixel(0, 0), kWhite);
    QCOMPARE(mask.pixel(15, 15), kWhite);
    QCOMPARE(mask.pixel(16, 0), kBlack);
    QCOMPARE(mask.pixel(31, 19), kBlack);
    QCOMPARE(mask.colorTable(), kMaskTable);
}

void TestPictureEdit::canvasCellGeometry() {
    const QRgb red = qRgb(255, 0, 0);
    const Bitmap picture = Picture(2, 1, {red, kBlack}, [](int, int) { return 0; });
    const Bitmap mask = Picture(2, 1, kMaskTable, [](int x, int) { return x; });
    QImage canvas = NewCanvas();
    QCOMPARE(canvas.size(), QSize(193, 193));
    DrawCanvasCell(canvas, 0, 0, picture, mask, qRgb(1, 2, 3));
    DrawCanvasCell(canvas, 1, 0, picture, mask, qRgb(1, 2, 3));
    DrawCanvasCell(canvas, 2, 0, picture, mask, qRgb(1, 2, 3));
    // Opaque cell 0: outline on 0 and 12, colour from 1 to 11.
    for (int i = 0; i <= 12; ++i) {
        QCOMPARE(canvas.pixel(i, 0), kGray);
        QCOMPARE(canvas.pixel(0, i), kGray);
        QCOMPARE(canvas.pixel(i, 12), kGray);
    }
    QCOMPARE(canvas.pixel(1, 1), red);
    QCOMPARE(canvas.pixel(11, 11), red);
    // Transparent cell 1: light grey crossed from (12, 0) to (24, 12).
    for (int i = 0; i <= 12; ++i)
        QCOMPARE(canvas.pixel(12 + i, i), kGray);
    QCOMPARE(canvas.pixel(14, 1), kLightGrey);
    QCOMPARE(canvas.pixel(13, 11), kLightGrey);
    // Cell 2 lies beyond the picture.
    QCOMPARE(canvas.pixel(30, 5), qRgb(1, 2, 3));
    QCOMPARE(canvas.pixel(36, 5), kGray);
    // Nothing drawn past the cell's last row.
    QCOMPARE(canvas.pixel(5, 13), kWhite);
}

void TestPictureEdit::paletteGeometry() {
    QImage palette = NewPalette();
    QCOMPARE(palette.size(), QSize(80, 50));
    DrawPaletteCell(palette, 9, qRgb(0, 0, 255)); // column 1, row 1
    QCOMPARE(palette.pixel(10, 10), kGray);
    QCOMPARE(palette.pixel(20, 20), kGray);
    QCOMPARE(palette.pixel(11, 11), qRgb(0, 0, 255));
    QCOMPARE(palette.pixel(19, 19), qRgb(0, 0, 255));
    QCOMPARE(palette.pixel(21, 15), kWhite);
    DrawTransparentPaletteCell(palette);
    QCOMPARE(palette.pixel(70, 40), kGray);
    QCOMPARE(palette.pixel(75, 45), kGray);
    QCOMPARE(palette.pixel(79, 49), kGray);
    QCOMPARE(palette.pixel(77, 43), kLightGrey);

    const QImage swatch = DrawSwatch(true, kWhite);
    QCOMPARE(swatch.size(), QSize(40, 28));
    QCOMPARE(swatch.pixel(39, 5), kGray);
    QCOMPARE(swatch.pixel(30, 5), kLightGrey);
    QCOMPARE(swatch.pixel(0, 0), kGray);
    QCOMPARE(DrawSwatch(false, qRgb(255, 0, 0)).pixel(30, 5), qRgb(255, 0, 0));
}

QTEST_GUILESS_MAIN(TestPictureEdit)
#include "tst_pictureedit.moc"
