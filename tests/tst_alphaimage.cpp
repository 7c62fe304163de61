/*
 * Tests the conversion between a picture with its mask and one ARGB image, in both directions, and
 * the reading and writing of image files. Two helpers build plain bitmaps and images in memory;
 * the tests change single pixels, convert, and compare chosen pixels, sizes and tables. A slot
 * ending in _data fills the table from which QtTest runs its namesake once per row.
 * ImageToPictures replaces its two Bitmap arguments in place, so tests start them with another
 * size or table to show what is replaced and what survives.
 */
#include "pictures/alphaimage.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kRed = 0xffff0000u;
constexpr QRgb kBlue = 0xff0000ffu;
constexpr QRgb kDarkGrey = 0xff101010u;

// The index is a position in the table, not a colour: filling an Indexed8 image stores it as the
// pixel byte, so it must be below the table's size.
Bitmap Filled(int width, int height, const QVector<QRgb> &table, int index) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    image.fill(uint(index));
    return Bitmap(image);
}

// The fill is stored as a raw ARGB value with its alpha, so 0x00000000u gives a fully transparent
// image.
QImage Argb(int width, int height, QRgb fill) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Picture table without pure black: its nearest colour to black is dark grey (index 2).
const QVector<QRgb> kTable = {kWhite, kRed, kDarkGrey, kBlue};
// Black sits at index 0 and white at 1, so a mask filled with index 1 is transparent all over.
const QVector<QRgb> kMaskTable = {kBlack, kWhite};

} // namespace

class TestAlphaImage : public QObject {
    Q_OBJECT
private slots:
    void picturesToImageAlpha_data();
    void picturesToImageAlpha();
    void picturesToImageOfNullPicture();
    void imageToPicturesPixel_data();
    void imageToPicturesPixel();
    void imageToPicturesTakesSizeTablesAndResolution();
    void imageToPicturesMaskGetsHalftoneTable_data();
    void imageToPicturesMaskGetsHalftoneTable();
    void imageToPicturesRefuses_data();
    void imageToPicturesRefuses();
    void roundTrip();
    void pngFileRoundTrip();
    void readsWebP();
    void readImageFileRefuses_data();
    void readImageFileRefuses();
};

void TestAlphaImage::picturesToImageAlpha_data() {
    QTest::addColumn<QRgb>("maskColour");
    QTest::addColumn<QPoint>("pos");
    // The whole ARGB value is compared, so a transparent pixel must also keep the picture's
    // colour: 0xffff0000 & 0x00ffffff is 0x00ff0000, red with alpha 0.
    QTest::addColumn<QRgb>("expected");
    // The picture is red all over; the mask is 2x2, so (3, 3) lies outside it.
    QTest::newRow("white mask: transparent") << kWhite << QPoint(0, 0) << (kRed & 0x00ffffffu);
    QTest::newRow("black mask: opaque") << kBlack << QPoint(1, 1) << kRed;
    // One channel a single step below 255 is enough to make the pixel opaque: the mask is tested
    // for pure white, not for brightness.
    QTest::newRow("almost white mask: opaque") << qRgb(254, 255, 255) << QPoint(0, 1) << kRed;
    QTest::newRow("outside a white mask: opaque") << kWhite << QPoint(3, 3) << kRed;
}

void TestAlphaImage::picturesToImageAlpha() {
    QFETCH(QRgb, maskColour);
    QFETCH(QPoint, pos);
    QFETCH(QRgb, expected);
    const Bitmap picture = Filled(4, 4, kTable, 1);
    // The table has one entry, so every mask pixel has the row's colour.
    const Bitmap mask = Filled(2, 2, {maskColour}, 0);
    const QImage image = PicturesToImage(picture, mask);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(4, 4));
    QCOMPARE(image.pixel(pos), expected);
}

void TestAlphaImage::picturesToImageOfNullPicture() {
    QVERIFY(PicturesToImage(Bitmap(), Filled(2, 2, kMaskTable, 1)).isNull());
}

void TestAlphaImage::imageToPicturesPixel_data() {
    QTest::addColumn<QRgb>("input");
    QTest::addColumn<QRgb>("picture");
    QTest::addColumn<QRgb>("mask");
    QTest::newRow("colour in the table") << kBlue << kBlue << kBlack;
    // The channels differ from red by 25, 20 and 10, while dark grey is 214 away in the red
    // channel alone.
    QTest::newRow("colour near red") << qRgba(230, 20, 10, 255) << kRed << kBlack;
    QTest::newRow("alpha 128 is opaque") << qRgba(255, 0, 0, 128) << kRed << kBlack;
    // Alpha is cut between 127 and 128. Below the cut the red is dropped and the picture gets its
    // table's nearest colour to black, here dark grey.
    QTest::newRow("alpha 127 is transparent: nearest to black")
        << qRgba(255, 0, 0, 127) << kDarkGrey << kWhite;
    QTest::newRow("alpha 0 is transparent") << qRgba(255, 255, 255, 0) << kDarkGrey << kWhite;
}

void TestAlphaImage::imageToPicturesPixel() {
    QFETCH(QRgb, input);
    QFETCH(QRgb, picture);
    QFETCH(QRgb, mask);
    // Both outputs start larger than the 3x2 image and the mask starts white, so the black
    // expected in the mask at (0, 0) cannot be a leftover.
    Bitmap outPicture = Filled(16, 16, kTable, 0);
    Bitmap outMask = Filled(16, 16, kMaskTable, 1);
    QImage image = Argb(3, 2, kWhite);
    image.setPixel(1, 1, input);
    QVERIFY(ImageToPictures(image, kTable, outPicture, outMask));
    QCOMPARE(outPicture.pixel(1, 1), picture);
    QCOMPARE(outMask.pixel(1, 1), mask);
    QCOMPARE(outPicture.pixel(0, 0), kWhite);
    QCOMPARE(outMask.pixel(0, 0), kBlack);
}

void TestAlphaImage::imageToPicturesTakesSizeTablesAndResolution() {
    Bitmap picture = Filled(16, 16, {kWhite}, 0);
    QImage resolution = picture.image();
    resolution.setDotsPerMeterX(1000);
    resolution.setDotsPerMeterY(2000);
    picture = Bitmap(resolution);
    Bitmap mask = Filled(16, 16, kMaskTable, 1);
    QImage image = Argb(5, 7, kRed);
    // The image gets a horizontal resolution of its own, so the 1000 expected below can come only
    // from the old picture.
    image.setDotsPerMeterX(5000);
    QVERIFY(ImageToPictures(image, kTable, picture, mask));
    QCOMPARE(picture.width(), 5);
    QCOMPARE(picture.height(), 7);
    QCOMPARE(mask.width(), 5);
    QCOMPARE(mask.height(), 7);
    QCOMPARE(picture.colorTable(), kTable);
    // The mask keeps its own table because it holds both pure black and pure white.
    QCOMPARE(mask.colorTable(), kMaskTable);
    QCOMPARE(picture.image().dotsPerMeterX(), 1000);
    QCOMPARE(picture.image().dotsPerMeterY(), 2000);
}

// A mask whose own table cannot hold both states (none at all, no pure white, white alone) is made over
// the halftone table, so that transparent pixels stay transparent and opaque ones opaque.
void TestAlphaImage::imageToPicturesMaskGetsHalftoneTable_data() {
    QTest::addColumn<Bitmap>("mask");
    QTest::newRow("no mask") << Bitmap();
    // 0xfffefefe is one step short of white in each channel and must not pass for it.
    QTest::newRow("no white in the table") << Filled(2, 2, {kBlack, 0xfffefefeu, kRed}, 0);
    QTest::newRow("white alone") << Filled(2, 2, {kWhite}, 0);
}

void TestAlphaImage::imageToPicturesMaskGetsHalftoneTable() {
    QFETCH(Bitmap, mask);
    Bitmap picture;
    QImage image = Argb(2, 2, 0x00000000u);
    image.setPixel(0, 0, kRed);
    QVERIFY(ImageToPictures(image, kTable, picture, mask));
    QCOMPARE(mask.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(mask.pixel(1, 1), kWhite);
    QCOMPARE(mask.pixel(0, 0), kBlack);
    QCOMPARE(picture.pixel(1, 1), kDarkGrey);
    QCOMPARE(picture.pixel(0, 0), kRed);
}

void TestAlphaImage::imageToPicturesRefuses_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QVector<QRgb>>("table");
    QTest::newRow("null image") << QImage() << kTable;
    QTest::newRow("empty table") << Argb(2, 2, kRed) << QVector<QRgb>();
    // Only 4097 pixels in all, so the limit on the width is what refuses this one.
    QTest::newRow("4097 pixels wide") << Argb(4097, 1, kRed) << kTable;
    // 2001 x 2000 is 4,002,000 pixels with both sides well under 4097, so the limit on the area is
    // reached alone.
    QTest::newRow("more than 4,000,000 pixels") << Argb(2001, 2000, kRed) << kTable;
}

void TestAlphaImage::imageToPicturesRefuses() {
    QFETCH(QImage, image);
    QFETCH(QVector<QRgb>, table);
    const Bitmap oldPicture = Filled(16, 16, kTable, 3);
    const Bitmap oldMask = Filled(16, 16, kMaskTable, 1);
    Bitmap picture = oldPicture;
    Bitmap mask = oldMask;
    QVERIFY(!ImageToPictures(image, table, picture, mask));
    // A refused call must leave both bitmaps as they were; comparing them as BMP bytes covers
    // size, table and pixels at once.
    QCOMPARE(picture.toBmp(), oldPicture.toBmp());
    QCOMPARE(mask.toBmp(), oldMask.toBmp());
}

void TestAlphaImage::roundTrip() {
    QImage image = Argb(4, 4, kBlue);
    image.setPixel(0, 0, kRed);
    image.setPixel(3, 2, 0x00000000u);
    Bitmap picture;
    Bitmap mask = Filled(1, 1, kMaskTable, 1);
    QVERIFY(ImageToPictures(image, kTable, picture, mask));
    const QImage back = PicturesToImage(picture, mask);
    QCOMPARE(back.pixel(0, 0), kRed);
    QCOMPARE(back.pixel(1, 0), kBlue);
    // Only the alpha is compared, because the colour under a transparent pixel is not kept:
    // ImageToPictures puts dark grey there.
    QCOMPARE(qAlpha(back.pixel(3, 2)), 0);
    QCOMPARE(qAlpha(back.pixel(2, 3)), 255);
}

void TestAlphaImage::pngFileRoundTrip() {
    QImage image = Argb(3, 2, kBlue);
    image.setPixel(1, 0, qRgba(255, 0, 0, 0));
    image.setPixel(2, 1, kRed);
    const QByteArray png = ImageToPng(image);
    QVERIFY(png.startsWith("\x89PNG"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png);
    // Closing flushes the buffered bytes before ReadImageFile opens the same path.
    file.close();
    // The reader may return another pixel format, so the image is brought to ARGB32 before its
    // pixels are compared.
    const QImage back = ReadImageFile(file.fileName()).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(back.size(), QSize(3, 2));
    QCOMPARE(back.pixel(0, 0), kBlue);
    QCOMPARE(qAlpha(back.pixel(1, 0)), 0);
    QCOMPARE(back.pixel(2, 1), kRed);
}

void TestAlphaImage::readsWebP() {
    if (!QImageReader::supportedImageFormats().contains("webp"))
        QSKIP("Qt's WebP plugin (qt6-image-formats-plugins) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.webp"));
    QImage image = Argb(4, 4, kBlue);
    image.setPixel(1, 1, 0x00000000u);
    QImageWriter writer(path, "webp");
    writer.setQuality(100); // lossless
    QVERIFY(writer.write(image));
    const QImage back = ReadImageFile(path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(back.size(), QSize(4, 4));
    QCOMPARE(back.pixel(0, 0), kBlue);
    QCOMPARE(qAlpha(back.pixel(1, 1)), 0);
}

void TestAlphaImage::readImageFileRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a picture") << QByteArray("hello, world\n");
    QTest::newRow("empty file") << QByteArray();
    // ImageToPng writes sizes beyond the limits, so a null image in this row and the next shows
    // the reader refusing.
    QTest::newRow("4097 pixels wide") << ImageToPng(Argb(4097, 1, kRed));
    QTest::newRow("more than 4,000,000 pixels") << ImageToPng(Argb(2001, 2000, kRed));
}

void TestAlphaImage::readImageFileRefuses() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(ReadImageFile(file.fileName()).isNull());
    QVERIFY(ReadImageFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

QTEST_GUILESS_MAIN(TestAlphaImage)
#include "tst_alphaimage.moc"
