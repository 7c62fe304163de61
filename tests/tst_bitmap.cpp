/*
 * Tests Bitmap, an 8-bit indexed picture: its built-in halftone table, its BMP reader, writer and
 * probe, file access, pixel access and resizing. The helpers in the unnamed namespace put BMP
 * files together byte by byte, so a case can carry header values or cut-off data that a normal
 * writer would not produce. A slot whose name ends in _data fills a table of cases, and Qt Test
 * then runs the slot with the same name without the suffix once per row. Results are compared as
 * palette indices in top-down order, while BMP rows are usually stored bottom-up. Slots build
 * their own bitmaps and share no state.
 */
#include "pictures/alphaimage.h"
#include "platform/bitmap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QtEndian>
#include <sys/stat.h>

#include <climits>
#include <sys/stat.h>

namespace {

// BMP fields are little-endian whatever the host is, so the bytes are placed explicitly: le16(40)
// gives 28 00.
QByteArray le16(quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(v, out.data());
    return out;
}

QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(v, out.data());
    return out;
}

// Any size other than 2 is read as four bytes. There is no range check, so the caller must make
// sure that offset + size lies within the array.
quint32 readLe(const QByteArray &bytes, int offset, int size) {
    if (size == 2)
        return qFromLittleEndian<quint16>(bytes.constData() + offset);
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Description of a BMP file built byte by byte for the loader tests.
struct BmpFixture {
    int width = 1;
    int height = 1; // negative: rows stored top-down
    int bits = 8;
    int compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    // Only the number written into the header. The real length is 40 bytes plus afterInfo, so 108
    // needs 68 bytes in afterInfo to be consistent.
    int infoSize = 40;   // 40, or 108 for a version 4 header
    QVector<QRgb> table;
    // Setting this changes the header field but not the table itself, which lets a case declare 0
    // or 300 colours over a table of another length.
    qint64 colorsUsed = -1; // -1: the table's length
    // Pixels per metre. A 0 means that the file gives no resolution, and the loader is then
    // expected to use 3780.
    qint32 ppmX = 2834;
    qint32 ppmY = 2834;
    QByteArray afterInfo; // bit masks after a 40-byte header, or the rest of a version 4 header
    // Already packed and padded. The bytes are appended as they are, even when they do not match
    // the width and height.
    QByteArray pixels;
};

// Writes the fields without checking them against one another, so that broken files can be built
// too. The 14-byte file header is made last because its size and offset fields depend on the
// lengths of the other parts.
QByteArray buildBmp(const BmpFixture &f) {
    QByteArray info;
    info += le32(quint32(f.infoSize));
    info += le32(quint32(f.width));
    // The cast keeps the two's complement bits, so a height of -2 is stored as fe ff ff ff and
    // reads back as negative.
    info += le32(quint32(f.height));
    info += le16(1);
    info += le16(quint16(f.bits));
    info += le32(quint32(f.compression));
    info += le32(quint32(f.pixels.size()));
    info += le32(quint32(f.ppmX));
    info += le32(quint32(f.ppmY));
    info += le32(quint32(f.colorsUsed < 0 ? f.table.size() : f.colorsUsed));
    info += le32(0);
    info += f.afterInfo;

    QByteArray colors;
    // Colour entries are stored as blue, green, red and a zero byte. The alpha of the table is
    // dropped.
    for (QRgb c : f.table) {
        colors += char(qBlue(c));
        colors += char(qGreen(c));
        colors += char(qRed(c));
        colors += char(0);
    }

    // Start of the pixel data. With four colours and a plain header this is 14 + 40 + 16 = 70.
    const int offset = 14 + int(info.size()) + int(colors.size());
    QByteArray file("BM");
    file += le32(quint32(offset + f.pixels.size()));
    file += le16(0);
    file += le16(0);
    file += le32(quint32(offset));
    return file + info + colors + f.pixels;
}

// An OS/2 style file: 12-byte core header and 3-byte colour entries.
QByteArray buildCoreBmp(int width, int height, int bits, const QVector<QRgb> &table,
                        const QByteArray &pixels) {
    // Four bytes of size and four 16-bit fields make the 12 bytes. This header has no room for a
    // compression, a resolution or a count of colours, so the loader has to supply those itself.
    QByteArray info = le32(12) + le16(quint16(width)) + le16(quint16(height)) + le16(1) + le16(quint16(bits));
    QByteArray colors;
    for (QRgb c : table) {
        colors += char(qBlue(c));
        colors += char(qGreen(c));
        colors += char(qRed(c));
    }
    // The table entries are 3 bytes here, so a full table of 256 colours puts the pixels at 14 +
    // 12 + 768 = 794.
    const int offset = 14 + int(info.size()) + int(colors.size());
    QByteArray file("BM");
    file += le32(quint32(offset + pixels.size()));
    file += le16(0);
    file += le16(0);
    file += le32(quint32(offset));
    return file + info + colors + pixels;
}

using Rows = QVector<QVector<quint32>>;

// Packs rows given top-down into BMP pixel data (bottom-up, each row padded to 4 bytes). Values are table
// indices for 1, 4 and 8 bits, 16-bit words for 16 bits and 0xRRGGBB (plus a fourth byte on top for 32 bits).
QByteArray packRows(int bits, const Rows &topDown) {
    QByteArray out;
    // Goes from the last row to the first, because a BMP with a positive height stores its bottom
    // row first.
    for (int y = int(topDown.size()) - 1; y >= 0; --y) {
        const QVector<quint32> &row = topDown.at(y);
        QByteArray packed;
        if (bits == 1 || bits == 4) {
            const int perByte = 8 / bits;
            // Rounds up to whole bytes: five 4-bit pixels need (5 + 1) / 2 = 3 bytes. The bytes
            // start as zero because the pixels are OR-ed in below.
            packed.fill('\0', (int(row.size()) + perByte - 1) / perByte);
            for (int x = 0; x < row.size(); ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits the shifts are 4 and 0,
                // at 1 bit they run from 7 down to 0. Values must fit in the given number of bits,
                // otherwise they spill into the neighbouring pixel.
                const int shift = 8 - bits * (x % perByte + 1);
                packed[x / perByte] = char(uchar(packed.at(x / perByte)) | uchar(row.at(x) << shift));
            }
        } else {
            // Little-endian order turns 0xRRGGBB into the blue, green, red byte order of the file.
            // For 24 bits the fourth byte is cut off.
            for (quint32 v : row) {
                if (bits == 8)
                    packed += char(v);
                else if (bits == 16)
                    packed += le16(quint16(v));
                else if (bits == 24)
                    packed += le32(v).left(3);
                else
                    packed += le32(v);
            }
        }
        // Rows take a multiple of 4 bytes, so three 8-bit pixels are followed by one zero byte.
        while (packed.size() % 4 != 0)
            packed += char(0);
        out += packed;
    }
    return out;
}

// Index of (r, g, b) in the 6x6x6 part of the halftone table; each channel one of 255, 204, 153, 102, 51, 0.
int cube(int r, int g, int b) {
    // Level 0 is full intensity, because the table starts at white. For (51, 153, 204) the levels
    // are 4, 2 and 1, giving 4 * 36 + 2 * 6 + 1 = 157. Do not use this for black: it would give
    // 215, which is the first entry of the red ramp, while black is at 255.
    auto level = [](int v) { return (255 - v) / 51; };
    return level(r) * 36 + level(g) * 6 + level(b);
}

// Index bytes of a bitmap, rows top-down.
QByteArray indicesOf(const Bitmap &b) {
    // Takes width bytes from each scan line and so leaves out the padding that QImage keeps at the
    // end of its rows.
    QByteArray out;
    for (int y = 0; y < b.height(); ++y)
        out += QByteArray(reinterpret_cast<const char *>(b.image().constScanLine(y)), b.width());
    return out;
}

// Narrows each value to its low eight bits, so 200 can be written as it is even where char is
// signed.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Fills the bitmap with a pattern that tests recompute as (x * 7 + y * 3) % table size; with 20
// colours, pixel (3, 2) is 27 % 20 = 7. The table must not be empty because of the modulo, and
// must not exceed 256 entries because indices are single bytes.
Bitmap makeBitmap(int width, int height, const QVector<QRgb> &table, int dpmX = 2834, int dpmY = 2834) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 3) % table.size());
    return Bitmap(image);
}

// The red channel rises by 12 per entry, from 0 to 228, so no two entries are equal and a wrong
// index shows up as a wrong colour.
QVector<QRgb> twentyColours() {
    QVector<QRgb> table;
    for (int i = 0; i < 20; ++i)
        table.append(qRgb(i * 12, 255 - i * 10, (i * 37) % 256));
    return table;
}

// A small 8-bit file that loads: 3 x 2, four colours.
QByteArray smallEightBitFile() {
    // The result is 78 bytes long: 54 of headers, 16 of table and two rows of 4 bytes. The
    // truncation cases in loadRejects_data cut at these borders.
    BmpFixture f;
    f.width = 3;
    f.height = 2;
    f.table = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)};
    f.pixels = packRows(8, {{0, 1, 2}, {3, 2, 1}});
    return buildBmp(f);
}

// Works for sizes the loader must refuse as well. A width of 0 gives rows of no bytes.
QByteArray oneBitFile(int width, int height) {
    BmpFixture f;
    f.width = width;
    f.height = height;
    f.bits = 1;
    f.table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // One bit per pixel, rounded up to 32-bit units: 4096 pixels take 512 bytes, 4097 take 516.
    const int rowBytes = ((width + 31) / 32) * 4;
    f.pixels = QByteArray(rowBytes * height, char(0x55));
    return buildBmp(f);
}

} // namespace

// Qt Test finds the test functions through the private slots, so a new test has to be declared in
// this section to be run.
class TestBitmap : public QObject {
    Q_OBJECT

private slots:
    void plainLayoutReadsAsQtReads_data();
    void plainLayoutReadsAsQtReads();
    void loadRefusesAllButRegularFiles_data();
    void loadRefusesAllButRegularFiles();
    // Qt Test calls this slot by its name before the first test, so its position in the list does
    // not matter.
    void initTestCase();

    void halftoneTableEntries_data();
    void halftoneTableEntries();
    void halftoneTableShape();

    void nullBitmap();
    void wrapsIndexed8Image();
    void convertsOtherImageFormats();
    void copiesAreIndependent();

    void toBmpHeaderFields_data();
    void toBmpHeaderFields();
    void toBmpTableAndRows();
    void toBmpRowPadding_data();
    void toBmpRowPadding();
    void toBmpWritesDefaultResolution();

    void roundTrip_data();
    void roundTrip();

    void loadConvertsToHalftone_data();
    void loadConvertsToHalftone();
    void loadKeepsEightBitTable_data();
    void loadKeepsEightBitTable();
    void loadReadsResolution_data();
    void loadReadsResolution();
    void loadRejects_data();
    void loadRejects();
    void probeAgreesWithLoad_data();
    void probeAgreesWithLoad();
    void loadAcceptsLargestSizes_data();
    void loadAcceptsLargestSizes();
    void loadConvertsManyColours();

    void saveAndLoadFile();
    void fileFailures();

    void pixelOutsideIsNoColor_data();
    void pixelOutsideIsNoColor();
    void pixelIndexPastTableReadsBlack();
    void pixelIsOpaqueWhateverTheTableAlpha();
    void setPixelStoresNearest_data();
    void setPixelStoresNearest();
    void setPixelOutsideChangesNothing();
    void emptyTable();

    void resizeKeepsOverlap_data();
    void resizeKeepsOverlap();
    void resizeNullAndEmpty();
};

void TestBitmap::initTestCase() {
    // Qt Test makes every new QImage 96 dpi (3780 dots per metre); turn that off so that a resolution of
    // 3780 can only come from the bitmap code itself.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, false);
    // Confirms that the attribute took effect. Otherwise the checks for the default of 3780 would
    // pass even if the loader never set a resolution.
    QVERIFY(QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX() != 3780);
}

// Samples the borders of the table's parts: the colour cube at 0 to 214, ramps of ten entries for
// red, green, blue and grey at 215 to 254, and black at 255. The ramps leave out levels the cube
// already holds: steps of 17 from 238 would reach 170 at entry 219, but 204 and 153 are skipped
// and it is 136.
void TestBitmap::halftoneTableEntries_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QRgb>("color");

    QTest::newRow("0 white") << 0 << qRgb(255, 255, 255);
    QTest::newRow("1 blue changes fastest") << 1 << qRgb(255, 255, 204);
    QTest::newRow("5 first with blue 0") << 5 << qRgb(255, 255, 0);
    QTest::newRow("6 green steps") << 6 << qRgb(255, 204, 255);
    QTest::newRow("36 red steps") << 36 << qRgb(204, 255, 255);
    QTest::newRow("35 pure red") << 35 << qRgb(255, 0, 0);
    QTest::newRow("180 first with red 0") << 180 << qRgb(0, 255, 255);
    QTest::newRow("214 last of the cube") << 214 << qRgb(0, 0, 51);
    QTest::newRow("215 first red") << 215 << qRgb(238, 0, 0);
    QTest::newRow("219 red 136") << 219 << qRgb(136, 0, 0);
    QTest::newRow("224 last red") << 224 << qRgb(17, 0, 0);
    QTest::newRow("225 first green") << 225 << qRgb(0, 238, 0);
    QTest::newRow("234 last green") << 234 << qRgb(0, 17, 0);
    QTest::newRow("235 first blue") << 235 << qRgb(0, 0, 238);
    QTest::newRow("244 last blue") << 244 << qRgb(0, 0, 17);
    QTest::newRow("245 first grey") << 245 << qRgb(238, 238, 238);
    QTest::newRow("254 last grey") << 254 << qRgb(17, 17, 17);
    QTest::newRow("255 black") << 255 << qRgb(0, 0, 0);
}

void TestBitmap::halftoneTableEntries() {
    QFETCH(int, index);
    QFETCH(QRgb, color);
    QCOMPARE(Bitmap::halftoneTable().at(index), color);
}

// Checks the properties the other tests lean on: 256 opaque, distinct entries, with cube() giving
// the right position for the cube colours.
void TestBitmap::halftoneTableShape() {
    const QVector<QRgb> &table = Bitmap::halftoneTable();
    QCOMPARE(table.size(), 256);
    QSet<QRgb> distinct;
    for (QRgb c : table) {
        QCOMPARE(qAlpha(c), 255);
        distinct.insert(c);
    }
    // With no duplicates, an exact halftone colour has one possible index, so the index
    // comparisons elsewhere are unambiguous.
    QCOMPARE(distinct.size(), 256);
    // Blue starts at 51 when red and green are both 0. That skips black, which is not stored in
    // the cube part and for which cube() would name a red entry.
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 51 * (r == 0 && g == 0); b <= 255; b += 51)
                QCOMPARE(table.at(cube(r, g, b)), qRgb(r, g, b));
    // Two calls must return the same object, so a caller can hold on to the reference.
    QCOMPARE(&Bitmap::halftoneTable(), &table);
}

// Every accessor has to answer on a bitmap without an image: sizes of 0, empty results, kNoColor
// for a pixel and -1 for an index.
void TestBitmap::nullBitmap() {
    Bitmap b;
    QVERIFY(b.isNull());
    QCOMPARE(b.width(), 0);
    QCOMPARE(b.height(), 0);
    QVERIFY(b.image().isNull());
    QVERIFY(b.colorTable().isEmpty());
    QVERIFY(b.toBmp().isEmpty());
    QCOMPARE(b.pixel(0, 0), kNoColor);
    QCOMPARE(b.nearestIndex(qRgb(1, 2, 3)), -1);
    // Writing to a null bitmap is ignored. It must not create an image as a side effect.
    b.setPixel(0, 0, qRgb(255, 255, 255));
    QVERIFY(b.isNull());
    QVERIFY(Bitmap(QImage()).isNull());
}

// An image that is already indexed keeps its indices and its own table. Matching it to the
// halftone table would change both.
void TestBitmap::wrapsIndexed8Image() {
    const QVector<QRgb> table = twentyColours();
    const Bitmap b = makeBitmap(7, 5, table);
    QVERIFY(!b.isNull());
    QCOMPARE(b.width(), 7);
    QCOMPARE(b.height(), 5);
    QCOMPARE(b.image().format(), QImage::Format_Indexed8);
    QCOMPARE(b.colorTable(), table);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            QCOMPARE(int(b.image().constScanLine(y)[x]), (x * 7 + y * 3) % 20);
            QCOMPARE(b.pixel(x, y), table.at((x * 7 + y * 3) % 20));
        }
}

// Any format but Indexed8 is mapped to the nearest halftone colours. (250, 5, 5) is at squared
// distance 75 from pure red but 194 from (238, 0, 0), and (20, 20, 20) is nearest to the last
// grey, (17, 17, 17), at index 254.
void TestBitmap::convertsOtherImageFormats() {
    QImage rgb(3, 1, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(250, 5, 5));
    rgb.setPixel(1, 0, qRgb(20, 20, 20));
    rgb.setPixel(2, 0, qRgb(51, 153, 204));
    const Bitmap b(rgb);
    QCOMPARE(b.image().format(), QImage::Format_Indexed8);
    QCOMPARE(b.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(indicesOf(b), bytes({cube(255, 0, 0), 254, cube(51, 153, 204)}));
}

void TestBitmap::copiesAreIndependent() {
    Bitmap a = makeBitmap(4, 4, Bitmap::halftoneTable());
    Bitmap b = a;
    // Taken after the copy was made and before it is changed, so a write through b that reached a
    // would show up here.
    const QByteArray before = a.toBmp();
    b.setPixel(1, 1, qRgb(0, 0, 0));
    b.setPixel(2, 1, qRgb(255, 255, 255));
    QCOMPARE(a.toBmp(), before);
    // Black and white are exact entries of the halftone table, so they read back unchanged.
    QCOMPARE(b.pixel(1, 1), qRgb(0, 0, 0));
    QCOMPARE(b.pixel(2, 1), qRgb(255, 255, 255));
    b.resize(2, 2);
    QCOMPARE(a.width(), 4);
}

// Offsets count from the start of the file: the file header fills 0 to 13 and the info header 14
// to 53. The pixel offset is 14 + 40 + 4 * 256 = 1078, and 256 pixel bytes bring the file to 1334.
void TestBitmap::toBmpHeaderFields_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("value");

    QTest::newRow("file size") << 2 << 4 << 1334u;
    QTest::newRow("reserved 1") << 6 << 2 << 0u;
    QTest::newRow("reserved 2") << 8 << 2 << 0u;
    QTest::newRow("pixel data offset") << 10 << 4 << 1078u;
    QTest::newRow("info header size") << 14 << 4 << 40u;
    QTest::newRow("width") << 18 << 4 << 16u;
    QTest::newRow("height, bottom-up") << 22 << 4 << 16u;
    QTest::newRow("planes") << 26 << 2 << 1u;
    QTest::newRow("bits per pixel") << 28 << 2 << 8u;
    QTest::newRow("compression") << 30 << 4 << 0u;
    QTest::newRow("image size") << 34 << 4 << 256u;
    QTest::newRow("pixels per metre x") << 38 << 4 << 2834u;
    QTest::newRow("pixels per metre y") << 42 << 4 << 2835u;
    QTest::newRow("colours used") << 46 << 4 << 256u;
    QTest::newRow("colours important") << 50 << 4 << 0u;
}

void TestBitmap::toBmpHeaderFields() {
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(quint32, value);
    // The two resolutions differ by one, so writing x and y in the wrong order would fail. A width
    // of 16 needs no row padding, which keeps the sizes simple.
    const QByteArray out = makeBitmap(16, 16, Bitmap::halftoneTable(), 2834, 2835).toBmp();
    QCOMPARE(out.size(), 1334);
    QCOMPARE(out.left(2), QByteArray("BM"));
    QCOMPARE(readLe(out, offset, size), value);
}

void TestBitmap::toBmpTableAndRows() {
    // Rows of 16 pixels have no padding, so stored row n starts at 1078 + 16 * n. The very first
    // pixel byte comes from y = 15 and is 15 * 3 = 45.
    const Bitmap b = makeBitmap(16, 16, Bitmap::halftoneTable());
    const QByteArray out = b.toBmp();
    QCOMPARE(out.size(), 14 + 40 + 4 * 256 + 16 * 16);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = Bitmap::halftoneTable().at(i);
        // The table starts at 54, right after both headers, and its fourth byte must be 0 rather
        // than the alpha of 255.
        QCOMPARE(out.mid(54 + 4 * i, 4), bytes({qBlue(c), qGreen(c), qRed(c), 0}));
    }
    // The first stored row is the bottom one.
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(uchar(out.at(1078 + row * 16 + x)), uchar((x * 7 + (15 - row) * 3) % 256));
}

// The widths lie on both sides of multiples of 4, where the stored row length jumps to the next
// multiple.
void TestBitmap::toBmpRowPadding_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rowBytes");

    QTest::newRow("width 1") << 1 << 4;
    QTest::newRow("width 3") << 3 << 4;
    QTest::newRow("width 4") << 4 << 4;
    QTest::newRow("width 5") << 5 << 8;
    QTest::newRow("width 8") << 8 << 8;
    QTest::newRow("width 9") << 9 << 12;
}

void TestBitmap::toBmpRowPadding() {
    QFETCH(int, width);
    QFETCH(int, rowBytes);
    const QVector<QRgb> table = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)};
    const Bitmap b = makeBitmap(width, 3, table);
    const QByteArray out = b.toBmp();
    // Only the three colours in use are written, so the pixels start at 66. For a width of 5 the
    // file is 66 + 3 * 8 = 90 bytes long.
    const int pixelOffset = 14 + 40 + 4 * 3;
    QCOMPARE(out.size(), pixelOffset + 3 * rowBytes);
    QCOMPARE(readLe(out, 2, 4), quint32(out.size()));
    QCOMPARE(readLe(out, 10, 4), quint32(pixelOffset));
    QCOMPARE(readLe(out, 34, 4), quint32(3 * rowBytes));
    QCOMPARE(readLe(out, 46, 4), 3u);
    for (int row = 0; row < 3; ++row) {
        const QByteArray stored = out.mid(pixelOffset + row * rowBytes, rowBytes);
        for (int x = 0; x < width; ++x)
            QCOMPARE(int(uchar(stored.at(x))), (x * 7 + (2 - row) * 3) % 3);
        // The padding must be zero and not leftover memory, so that equal bitmaps give equal
        // files. For widths 4 and 8 both sides are empty.
        QCOMPARE(stored.mid(width), QByteArray(rowBytes - width, '\0'));
    }
}

void TestBitmap::toBmpWritesDefaultResolution() {
    BmpFixture f;
    f.width = 2;
    f.height = 2;
    f.table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // A file without a resolution is loaded with 3780 and saved with that number, not with the 0
    // it came with.
    f.ppmX = 0;
    f.ppmY = 0;
    f.pixels = packRows(8, {{0, 1}, {1, 0}});
    Bitmap b;
    QVERIFY(b.loadBmp(buildBmp(f)));
    const QByteArray out = b.toBmp();
    QCOMPARE(readLe(out, 38, 4), 3780u);
    QCOMPARE(readLe(out, 42, 4), 3780u);
}

void TestBitmap::roundTrip_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<QRgb>>("table");

    QTest::newRow("16 x 16, halftone table") << 16 << 16 << Bitmap::halftoneTable();
    QTest::newRow("5 x 3, 20 colours") << 5 << 3 << twentyColours();
    QTest::newRow("1 x 1, one colour") << 1 << 1 << QVector<QRgb>{qRgb(10, 20, 30)};
    QTest::newRow("33 x 2, two colours") << 33 << 2 << QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

void TestBitmap::roundTrip() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QVector<QRgb>, table);
    // Two unusual and different resolutions, so that neither a default nor a swap of the axes can
    // go unnoticed.
    const Bitmap original = makeBitmap(width, height, table, 1111, 2222);
    const QByteArray saved = original.toBmp();

    Bitmap loaded;
    QVERIFY(loaded.loadBmp(saved));
    QCOMPARE(loaded.width(), width);
    QCOMPARE(loaded.height(), height);
    QCOMPARE(loaded.colorTable(), table);
    QCOMPARE(indicesOf(loaded), indicesOf(original));
    QCOMPARE(loaded.image().dotsPerMeterX(), 1111);
    QCOMPARE(loaded.image().dotsPerMeterY(), 2222);
    // Saving what was loaded gives the same bytes, which covers the headers and padding as well as
    // the picture.
    QCOMPARE(loaded.toBmp(), saved);

    // Once stored in a snack file the count of colours reads 0; the picture must load the same.
    QByteArray stored = saved;
    // Offset 46 is the count of colours. A 0 nominally means the full 256, yet the 20-colour
    // picture must come back with 20 entries. The pixel offset of 134 leaves room for exactly
    // that: (134 - 54) / 4 = 20.
    stored.replace(46, 4, QByteArray(4, '\0'));
    Bitmap reloaded;
    QVERIFY(reloaded.loadBmp(stored));
    QCOMPARE(reloaded.toBmp(), saved);
}

// Files that are not 8-bit lose their own colours: each pixel becomes the index of the nearest
// halftone colour. Expected bytes are listed top-down.
void TestBitmap::loadConvertsToHalftone_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("expected");

    const int white = 0;
    const int black = 255;
    {
        // Qt swaps the two entries of this table on reading; the colours must still come out right.
        BmpFixture f;
        f.width = 3;
        f.height = 2;
        f.bits = 1;
        // (10, 10, 10) is nearest to the grey 17 at index 254, at squared distance 147 against 300
        // for black. (200, 100, 50) goes to (204, 102, 51).
        f.table = {qRgb(10, 10, 10), qRgb(200, 100, 50)};
        f.pixels = packRows(1, {{0, 1, 0}, {1, 1, 0}});
        QTest::newRow("1 bit") << buildBmp(f) << 3 << 2
                               << bytes({254, cube(204, 102, 51), 254, cube(204, 102, 51), cube(204, 102, 51),
                                         254});
    }
    // The last three map to the first red at 215 (238 for 240), the last blue at 244 (17 for 20)
    // and the cube grey 102.
    const QVector<QRgb> five = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(240, 0, 0), qRgb(0, 0, 20),
                                qRgb(100, 100, 100)};
    const QByteArray fiveExpected =
        bytes({white, black, 215, 244, cube(102, 102, 102), cube(102, 102, 102), 244, 215, black, white});
    {
        BmpFixture f;
        f.width = 5;
        f.height = 2;
        f.bits = 4;
        f.table = five;
        f.pixels = packRows(4, {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}});
        QTest::newRow("4 bit, 5 colours used") << buildBmp(f) << 5 << 2 << fiveExpected;
        // The same pixels with a count of 0. A 4-bit file could have 16 entries, but the pixel
        // data starts after five.
        f.colorsUsed = 0;
        QTest::newRow("4 bit, 5 colours, colours used 0") << buildBmp(f) << 5 << 2 << fiveExpected;
    }
    {
        BmpFixture f;
        f.width = 5;
        f.height = 2;
        f.bits = 4;
        f.compression = 2;
        f.table = five;
        // Bottom row in absolute mode (5 pixels, padded to a word), top row as three runs.
        f.pixels = bytes({0, 5, 0x43, 0x21, 0x00, 0, 0, 0, 1, 0x00, 2, 0x12, 2, 0x34, 0, 1});
        // In the bottom row, 0 5 announces five literal pixels, and 43 21 00 holds 4 3 2 1 0 with
        // one spare half byte. A fill byte makes the count even, then 0 0 ends the row. In the top
        // row, 2 12 gives the pixels 1 and 2, and 0 1 ends the picture.
        QTest::newRow("4 bit RLE4") << buildBmp(f) << 5 << 2 << fiveExpected;
        // The top row ends early: the rest of it is entry 0 (white).
        f.pixels = bytes({0, 5, 0x43, 0x21, 0x00, 0, 0, 0, 2, 0x12, 0, 1});
        QTest::newRow("4 bit RLE4 ending early")
            << buildBmp(f) << 5 << 2
            << bytes({black, 215, white, white, white, cube(102, 102, 102), 244, 215, black, white});
    }
    {
        BmpFixture f;
        f.width = 5;
        f.height = 1;
        f.bits = 16;
        // Without bit masks, 16-bit pixels hold five bits per channel with red on top. Five full
        // bits must widen to 255, otherwise 0x7fff would not be white.
        f.pixels = packRows(16, {{0x7c00, 0x03e0, 0x001f, 0x0000, 0x7fff}});
        QTest::newRow("16 bit 5-5-5")
            << buildBmp(f) << 5 << 1
            << bytes({cube(255, 0, 0), cube(0, 255, 0), cube(0, 0, 255), black, white});
    }
    {
        BmpFixture f;
        f.width = 3;
        f.height = 2;
        f.bits = 24;
        // The packed 0x820a0a is (130, 10, 10): squared distance 236 to the red 136 at index 219
        // and 321 to the next darker red, 119.
        f.pixels = packRows(24, {{0xffffff, 0x000000, 0x3399cc}, {0x820a0a, 0x141414, 0xfa0505}});
        QTest::newRow("24 bit") << buildBmp(f) << 3 << 2
                                << bytes({white, black, cube(51, 153, 204), 219, 254, cube(255, 0, 0)});
    }
    {
        BmpFixture f;
        f.width = 2;
        f.height = -2;
        f.bits = 24;
        f.pixels = packRows(24, {{0x3399cc, 0xffffff}, {0x000000, 0x141414}});
        // Rows packed bottom-up above; a negative height reads them top-down, so they come out swapped.
        QTest::newRow("24 bit top-down")
            << buildBmp(f) << 2 << 2 << bytes({black, 254, cube(51, 153, 204), white});
    }
    {
        BmpFixture f;
        f.width = 4;
        f.height = 1;
        f.bits = 32;
        // The top byte differs from pixel to pixel and must have no effect: 0x12010203 is simply
        // (1, 2, 3), which is nearest to black.
        f.pixels = packRows(32, {{0xab00ff00, 0x00eeeeee, 0x12010203, 0xffffcc99}});
        QTest::newRow("32 bit") << buildBmp(f) << 4 << 1
                                << bytes({cube(0, 255, 0), 245, black, cube(255, 204, 153)});
    }
    {
        BmpFixture f;
        f.width = 2;
        f.height = 1;
        f.bits = 32;
        f.compression = 3;
        // Masks that put red in the low byte and blue in the third.
        f.afterInfo = le32(0x000000ff) + le32(0x0000ff00) + le32(0x00ff0000);
        // With these masks the first pixel is red. A reader that ignored them and assumed the
        // usual order would return blue first and red second.
        f.pixels = packRows(32, {{0x000000ff, 0x00ff0000}});
        QTest::newRow("32 bit bit fields")
            << buildBmp(f) << 2 << 1 << bytes({cube(255, 0, 0), cube(0, 0, 255)});
    }
    {
        BmpFixture f;
        f.width = 2;
        f.height = 1;
        f.bits = 32;
        f.compression = 3;
        f.infoSize = 108;
        // Four masks make 16 bytes and the zeros another 52. Together they are the 68 bytes by
        // which the longer header exceeds the plain one.
        f.afterInfo = le32(0x00ff0000) + le32(0x0000ff00) + le32(0x000000ff) + le32(0xff000000) +
                      QByteArray(4 + 36 + 12, '\0');
        // The alpha values 0 and 0x80 must neither blend nor darken the colours: the first pixel
        // is still (51, 102, 153).
        f.pixels = packRows(32, {{0x00336699, 0x80ffffff}});
        QTest::newRow("32 bit with alpha, version 4 header")
            << buildBmp(f) << 2 << 1 << bytes({cube(51, 102, 153), white});
    }
    // 0x113344 is (17, 51, 68). Its nearest entry is (0, 51, 51), with red and blue each 17 away.
    QTest::newRow("OS/2 core header, 24 bit")
        << buildCoreBmp(2, 1, 24, {}, packRows(24, {{0x00cc00, 0x113344}})) << 2 << 1
        << bytes({cube(0, 204, 0), cube(0, 51, 51)});
}

void TestBitmap::loadConvertsToHalftone() {
    QFETCH(QByteArray, file);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, expected);
    Bitmap b;
    QVERIFY(b.loadBmp(file));
    QCOMPARE(b.width(), width);
    QCOMPARE(b.height(), height);
    QCOMPARE(b.image().format(), QImage::Format_Indexed8);
    QCOMPARE(b.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(indicesOf(b), expected);
}

// In contrast to the other depths, 8-bit files keep their table and their indices exactly as
// stored.
void TestBitmap::loadKeepsEightBitTable_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVector<QRgb>>("table");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("indices");

    const QVector<QRgb> twenty = twentyColours();
    {
        BmpFixture f;
        f.width = 5;
        f.height = 4;
        f.table = twenty;
        f.pixels =
            packRows(8, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}, {15, 16, 17, 18, 19}});
        QByteArray indices;
        for (int i = 0; i < 20; ++i)
            indices += char(i);
        QTest::newRow("20 colours") << buildBmp(f) << twenty << 5 << indices;
        // With the count at 0 the table must still have 20 entries, not 256.
        f.colorsUsed = 0;
        QTest::newRow("20 colours, colours used 0") << buildBmp(f) << twenty << 5 << indices;
    }
    {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(255 - i, i, (i * 3) % 256));
        BmpFixture f;
        f.width = 3;
        f.height = 1;
        f.table = table;
        // Here 0 has its nominal meaning, a full table of 256. Index 255 in the pixels makes sure
        // that the last entry is reachable.
        f.colorsUsed = 0;
        f.pixels = packRows(8, {{255, 0, 128}});
        QTest::newRow("256 colours, colours used 0") << buildBmp(f) << table << 3 << bytes({255, 0, 128});
    }
    {
        // A table that holds grey levels far from the halftone ones, to show no conversion happens.
        const QVector<QRgb> table = {qRgb(1, 1, 1), qRgb(130, 130, 130), qRgb(254, 254, 254)};
        BmpFixture f;
        f.width = 2;
        f.height = -2;
        f.table = table;
        // Written out by hand because packRows would store the bottom row first. Each row has two
        // pixels and two padding bytes.
        f.pixels = bytes({0, 1, 0, 0, 2, 0, 0, 0});
        QTest::newRow("top-down rows") << buildBmp(f) << table << 2 << bytes({0, 1, 2, 0});
    }
    {
        const QVector<QRgb> table = {qRgb(5, 5, 5), qRgb(66, 77, 88), qRgb(99, 0, 99), qRgb(250, 250, 0)};
        BmpFixture f;
        f.width = 4;
        f.height = 3;
        f.compression = 1;
        f.table = table;
        // Bottom row: a run of four 1s; middle row: absolute 0 1 2 3; top row: runs 3 3 and 0 0.
        f.pixels = bytes({4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 2, 3, 2, 0, 0, 1});
        QTest::newRow("RLE8") << buildBmp(f) << table << 4 << bytes({3, 3, 0, 0, 0, 1, 2, 3, 1, 1, 1, 1});
        // Pixels that a run-length picture never sets are index 0.
        f.pixels = bytes({2, 1, 0, 1});
        QTest::newRow("RLE8 ending early")
            << buildBmp(f) << table << 4 << bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0});
        // A run of two 1s ends at x = 2 in the bottom row. The escape 0 2 1 1 moves one pixel
        // right and one row up, to x = 3 of the middle row, where a single 2 is set. The skipped
        // pixels stay 0.
        f.pixels = bytes({2, 1, 0, 2, 1, 1, 1, 2, 0, 1});
        QTest::newRow("RLE8 with a jump")
            << buildBmp(f) << table << 4 << bytes({0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 0, 0});
        f.height = -3;
        // With a negative height the run-length data starts in the top row, so the two 3s come
        // first in the result.
        f.pixels = bytes({2, 3, 0, 1});
        QTest::newRow("RLE8 top-down ending early")
            << buildBmp(f) << table << 4 << bytes({3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    {
        // A core header has no count of colours: the table always has 256 entries of 3 bytes.
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, (i * 7) % 256, 255 - i));
        QTest::newRow("OS/2 core header")
            << buildCoreBmp(3, 1, 8, table, packRows(8, {{1, 200, 77}})) << table << 3 << bytes({1, 200, 77});
    }
}

void TestBitmap::loadKeepsEightBitTable() {
    QFETCH(QByteArray, file);
    QFETCH(QVector<QRgb>, table);
    QFETCH(int, width);
    QFETCH(QByteArray, indices);
    Bitmap b;
    QVERIFY(b.loadBmp(file));
    QCOMPARE(b.width(), width);
    // The number of rows follows from the expected bytes: 20 indices at a width of 5 make 4 rows.
    QCOMPARE(b.height(), int(indices.size()) / width);
    QCOMPARE(b.colorTable(), table);
    QCOMPARE(indicesOf(b), indices);
    // Also checks the lookup from index to colour, since a correct table and correct indices alone
    // do not prove that pixel() combines them.
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(b.pixel(x, y), table.at(uchar(indices.at(y * width + x))));
}

void TestBitmap::loadReadsResolution_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("dpmX");
    QTest::addColumn<int>("dpmY");

    BmpFixture f;
    f.width = 1;
    f.height = 1;
    f.table = {qRgb(1, 2, 3)};
    f.pixels = packRows(8, {{0}});
    f.ppmX = 1234;
    f.ppmY = 5678;
    QTest::newRow("from the header") << buildBmp(f) << 1234 << 5678;
    // A 0 in the header must not reach the image. The default replaces it on both axes.
    f.ppmX = 0;
    f.ppmY = 0;
    QTest::newRow("zero in the header") << buildBmp(f) << 3780 << 3780;
    f.bits = 24;
    f.table.clear();
    f.pixels = packRows(24, {{0x123456}});
    // The axes are handled one by one: the given 4000 for x is kept while the missing y becomes
    // 3780.
    f.ppmX = 4000;
    f.ppmY = 0;
    QTest::newRow("24 bit, y missing") << buildBmp(f) << 4000 << 3780;
    QTest::newRow("OS/2 core header") << buildCoreBmp(1, 1, 24, {}, packRows(24, {{0}})) << 3780 << 3780;
}

void TestBitmap::loadReadsResolution() {
    QFETCH(QByteArray, file);
    QFETCH(int, dpmX);
    QFETCH(int, dpmY);
    Bitmap b;
    QVERIFY(b.loadBmp(file));
    QCOMPARE(b.image().dotsPerMeterX(), dpmX);
    QCOMPARE(b.image().dotsPerMeterY(), dpmY);
    // The resolution held in the image is also what a later save writes, so a default becomes
    // permanent once the picture is saved.
    const QByteArray out = b.toBmp();
    QCOMPARE(readLe(out, 38, 4), quint32(dpmX));
    QCOMPARE(readLe(out, 42, 4), quint32(dpmY));
}

void TestBitmap::loadRejects_data() {
    QTest::addColumn<QByteArray>("file");

    // All the cuts below are taken from this valid 78-byte file, so the missing bytes are the one
    // reason to refuse them.
    const QByteArray good = smallEightBitFile();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("this is no picture at all, only some words of text");
    QTest::newRow("BM alone") << QByteArray("BM");
    QTest::newRow("truncated file header") << good.left(10);
    QTest::newRow("truncated info header") << good.left(30);
    // Leaves 6 of the 16 bytes of the colour table.
    QTest::newRow("truncated colour table") << good.left(14 + 40 + 6);
    QTest::newRow("no pixel data") << good.left(14 + 40 + 16);
    QTest::newRow("pixel data one row short") << good.left(good.size() - 4);
    // The byte removed is only the padding of the last stored row. A row without its full padding
    // still counts as incomplete.
    QTest::newRow("pixel data one byte short") << good.left(good.size() - 1);
    {
        BmpFixture f;
        f.width = 3;
        f.height = 2;
        f.bits = 24;
        f.pixels = packRows(24, {{1, 2, 3}, {4, 5, 6}});
        // Two rows of 12 bytes lose 5, so the last one keeps 7 of its 9 colour bytes.
        QTest::newRow("24 bit, pixel data short") << buildBmp(f).chopped(5);
        f.height = -2;
        QTest::newRow("24 bit top-down, pixel data short") << buildBmp(f).chopped(5);
        f.height = 2;
        f.bits = 1;
        f.table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        f.pixels = packRows(1, {{1, 0, 1}, {0, 1, 0}});
        QTest::newRow("1 bit, pixel data short") << buildBmp(f).chopped(2);
        f.bits = 8;
        f.compression = 1;
        // The final 3 is a run length whose colour byte does not follow.
        f.pixels = bytes({3, 1, 0, 0, 3});
        QTest::newRow("RLE8 stopping inside a run") << buildBmp(f);
        f.bits = 4;
        f.compression = 2;
        // The jump escape 0 2 needs a distance in x and in y, but the data ends after the first.
        f.pixels = bytes({0, 2, 1});
        QTest::newRow("RLE4 stopping inside a jump") << buildBmp(f);
    }
    {
        QByteArray wrong = good;
        wrong[0] = 'M';
        wrong[1] = 'B';
        QTest::newRow("wrong signature") << wrong;
    }
    {
        // A valid picture in another format. The loader must insist on BMP and not let Qt
        // recognise the type from the content.
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(&buffer, "png"));
        QTest::newRow("PNG file") << png;
    }
    {
        BmpFixture f;
        f.width = 2;
        f.height = 1;
        f.bits = 7;
        f.pixels = QByteArray(4, '\0');
        QTest::newRow("7 bits per pixel") << buildBmp(f);
        f.bits = 24;
        f.compression = 1;
        QTest::newRow("RLE8 with 24 bits") << buildBmp(f);
    }
    {
        BmpFixture f;
        f.bits = 8;
        f.width = 2;
        f.height = 1;
        f.table = {qRgb(0, 0, 0)};
        // More colours than an 8-bit index can address.
        f.colorsUsed = 300;
        f.pixels = QByteArray(4, '\0');
        QTest::newRow("300 colours used") << buildBmp(f);
    }
    // A side may be 4096 at most. 2001 x 2000 is within that but has 4,002,000 pixels, which is
    // over the limit on the area. loadAcceptsLargestSizes holds the sizes that just pass.
    QTest::newRow("width 4097") << oneBitFile(4097, 1);
    QTest::newRow("height 4097") << oneBitFile(1, 4097);
    QTest::newRow("2001 x 2000 pixels") << oneBitFile(2001, 2000);
    QTest::newRow("width 0") << oneBitFile(0, 5);
    {
        // Declares 100000 x 100000 pixels but carries none: must be refused before anything is allocated.
        BmpFixture f;
        f.width = 100000;
        f.height = 100000;
        f.bits = 24;
        f.pixels = QByteArray(16, '\0');
        QTest::newRow("huge declared size") << buildBmp(f);
    }
}

void TestBitmap::loadRejects() {
    QFETCH(QByteArray, file);
    Bitmap b;
    // Starts from a loaded picture, because a failed load has to leave the old content untouched
    // rather than clear it or replace half of it.
    QVERIFY(b.loadBmp(smallEightBitFile()));
    const QByteArray before = b.toBmp();
    QVERIFY(!b.loadBmp(file));
    QCOMPARE(b.toBmp(), before);

    // The same from a null bitmap, which must stay null.
    Bitmap empty;
    QVERIFY(!empty.loadBmp(file));
    QVERIFY(empty.isNull());
    // The probe must refuse whatever the loader refuses, or a caller could announce a size for a
    // picture that then fails to load.
    QVERIFY(!Bitmap::probeBmp(file));
}

// The probe answers the common layout from its headers: it must say exactly what a decode says,
// also for every header byte changed and every length cut short.
void TestBitmap::probeAgreesWithLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("small 8 bit") << smallEightBitFile();
    QTest::newRow("16x16 halftone") << makeBitmap(16, 16, Bitmap::halftoneTable()).toBmp();
    QByteArray shortTable = smallEightBitFile();
    // Offset 46 from the start of the file. The space before the pixels holds four entries, not
    // the 256 that a 0 nominally stands for.
    qToLittleEndian<quint32>(0, shortTable.data() + 14 + 32); // colours used 0 before a 4-entry table
    QTest::newRow("colours used 0, short table") << shortTable;
    QTest::newRow("odd width") << makeBitmap(5, 3, Bitmap::halftoneTable()).toBmp();
    QTest::newRow("1 bit") << oneBitFile(9, 4);
}

void TestBitmap::probeAgreesWithLoad() {
    QFETCH(QByteArray, file);
    // Agreement means that both accept or both refuse, and that the sizes match when both accept.
    // It does not matter here which of the two answers is given.
    const auto agree = [](const QByteArray &bytes) {
        Bitmap bitmap;
        const bool loaded = bitmap.loadBmp(bytes);
        const std::optional<QSize> probed = Bitmap::probeBmp(bytes);
        if (probed.has_value() != loaded)
            return false;
        return !loaded || *probed == QSize(bitmap.width(), bitmap.height());
    };
    QVERIFY(agree(file));
    // Stops one byte before the full length, which was checked just above. Length 0 is the empty
    // file.
    for (int length = 0; length < file.size(); ++length)
        QVERIFY2(agree(file.left(length)), qPrintable(QStringLiteral("cut to %1").arg(length)));
    // Covers both headers and the first table entry, 58 bytes. With 11 values for each offset,
    // every row of the data tries 638 changed files.
    for (int at = 0; at < 14 + 40 + 4; ++at) {
        for (int value : {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x28, 0x36, 0x7f, 0x80, 0xff}) {
            QByteArray changed = file;
            changed[at] = char(value);
            QVERIFY2(agree(changed), qPrintable(QStringLiteral("byte %1 = %2").arg(at).arg(value)));
        }
    }
}

// Sizes at or just under the limits: 2000 x 2000 is 4,000,000 pixels and 4096 x 976 is 3,997,696.
// One more row at that width would exceed four million.
void TestBitmap::loadAcceptsLargestSizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("4096 x 1") << 4096 << 1;
    QTest::newRow("1 x 4096") << 1 << 4096;
    QTest::newRow("2000 x 2000") << 2000 << 2000;
    QTest::newRow("4096 x 976") << 4096 << 976;
}

void TestBitmap::loadAcceptsLargestSizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    Bitmap b;
    QVERIFY(b.loadBmp(oneBitFile(width, height)));
    QCOMPARE(b.width(), width);
    QCOMPARE(b.height(), height);
    QCOMPARE(b.colorTable(), Bitmap::halftoneTable());
    // 0x55: every other pixel is table entry 1 (white), starting with entry 0 (black).
    QCOMPARE(b.pixel(0, 0), qRgb(0, 0, 0));
    // The last column decides: a width of 4096 ends at x = 4095, which is odd and so white, while
    // a width of 1 has only the black x = 0. Both colours are in the halftone table, so the
    // conversion leaves them as they are.
    QCOMPARE(b.pixel(width - 1, height - 1), (width - 1) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
}

void TestBitmap::loadConvertsManyColours() {
    // 1000 x 1000 pixels in 65536 different colours: each one still lands on its nearest table colour.
    const int side = 1000;
    BmpFixture f;
    f.width = side;
    f.height = side;
    f.bits = 24;
    Rows rows(side, QVector<quint32>(side));
    // Blue fixes x modulo 256, and green fixes y modulo 256 because 11 is odd. Red follows from
    // the two, which makes 256 * 256 different colours.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            rows[y][x] = quint32(((x * 37 + y) % 256) << 16 | ((y * 11) % 256) << 8 | (x % 256));
    f.pixels = packRows(24, rows);
    Bitmap b;
    QVERIFY(b.loadBmp(buildBmp(f)));
    const QVector<QRgb> &table = Bitmap::halftoneTable();
    // Compares a sample of 11 rows by 12 columns, 132 pixels, since the search below goes through
    // the whole table for each one.
    for (int y = 0; y < side; y += 97)
        for (int x = 0; x < side; x += 89) {
            const quint32 v = rows[y][x];
            const QRgb source = qRgb(int(v >> 16) & 0xff, int(v >> 8) & 0xff, int(v & 0xff));
            int best = 0;
            int bestDistance = INT_MAX;
            for (int i = 0; i < 256; ++i) {
                const int dr = qRed(table.at(i)) - qRed(source);
                const int dg = qGreen(table.at(i)) - qGreen(source);
                const int db = qBlue(table.at(i)) - qBlue(source);
                // The strict comparison keeps the lower index when two entries are equally near,
                // the same rule that setPixelStoresNearest expects of Bitmap.
                if (dr * dr + dg * dg + db * db < bestDistance) {
                    bestDistance = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            QCOMPARE(int(b.image().constScanLine(y)[x]), best);
        }
}

void TestBitmap::saveAndLoadFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("$$$.bmp"));
    const Bitmap original = makeBitmap(9, 7, twentyColours());
    QVERIFY(original.saveFile(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the bytes of toBmp() and nothing else.
    QCOMPARE(file.readAll(), original.toBmp());
    file.close();

    // Saving again truncates.
    const Bitmap smaller = makeBitmap(2, 2, twentyColours());
    QVERIFY(smaller.saveFile(path));
    // The first file has 218 bytes and the second 142, so leftovers of the longer one would show
    // in the size.
    QCOMPARE(QFileInfo(path).size(), qint64(smaller.toBmp().size()));

    Bitmap loaded;
    QVERIFY(loaded.loadFile(path));
    QCOMPARE(loaded.toBmp(), smaller.toBmp());
}

// Each kind would make a reader that simply opens the path and reads to the end hang, fail or use
// far too much memory.
void TestBitmap::loadRefusesAllButRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("endless device /dev/zero") << QStringLiteral("zero");
    QTest::newRow("FIFO with no writer") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("file one byte over the largest") << QStringLiteral("huge");
}

void TestBitmap::loadRefusesAllButRegularFiles() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("x.bmp"));
    if (kind == QStringLiteral("zero")) {
        // Reading this device never reaches an end, so waiting for the end of the file would not
        // return.
        path = QStringLiteral("/dev/zero");
    } else if (kind == QStringLiteral("fifo")) {
        // A blocking open for reading waits until some process opens the FIFO for writing. None
        // does here, so the loader must refuse it without such an open, or the test hangs.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QStringLiteral("folder")) {
        path = dir.path();
    } else {
        // A valid picture, then bytes past the largest file read: refused without reading them all.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makeBitmap(3, 3, twentyColours()).toBmp());
        // Grows the file to 67,108,865 bytes without writing them. As it begins with a valid
        // picture, the size is what has to cause the refusal.
        QVERIFY(file.resize(64 * 1024 * 1024 + 1));
    }
    // A picture is already present, so the comparison below also shows that the refused file did
    // not alter it.
    Bitmap b = makeBitmap(3, 3, twentyColours());
    const QByteArray before = b.toBmp();
    QVERIFY(!b.loadFile(path));
    QCOMPARE(b.toBmp(), before);
    // The image files of the picture editor (PNG and the rest) the same.
    QVERIFY(ReadImageFile(path).isNull());
}

void TestBitmap::fileFailures() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Bitmap b = makeBitmap(3, 3, twentyColours());
    const QByteArray before = b.toBmp();

    QVERIFY(!b.loadFile(dir.filePath(QStringLiteral("missing.bmp"))));
    // Loading must not create the file it failed to find.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.bmp"))));
    QCOMPARE(b.toBmp(), before);

    const QString junk = dir.filePath(QStringLiteral("junk.bmp"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Begins with the right signature, but its 13 bytes do not even fill the 14-byte file header.
    file.write("BM not really");
    file.close();
    QVERIFY(!b.loadFile(junk));
    QCOMPARE(b.toBmp(), before);

    // Saving does not create missing folders, and the path of a folder is no valid target either.
    // Both report failure through the return value.
    QVERIFY(!b.saveFile(dir.filePath(QStringLiteral("no/such/folder/x.bmp"))));
    QVERIFY(!b.saveFile(dir.path()));
    // A null bitmap has no bytes to write. Saving it fails and must not leave an empty file
    // behind.
    QVERIFY(!Bitmap().saveFile(dir.filePath(QStringLiteral("null.bmp"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("null.bmp"))));
}

// The bitmap is 5 x 4, so the last valid position is (4, 3). The extreme values would expose a
// range check whose arithmetic overflows.
void TestBitmap::pixelOutsideIsNoColor_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    QTest::newRow("left of the bitmap") << -1 << 0;
    QTest::newRow("above") << 0 << -1;
    QTest::newRow("right edge + 1") << 5 << 0;
    QTest::newRow("bottom edge + 1") << 0 << 4;
    QTest::newRow("both beyond") << 5 << 4;
    QTest::newRow("INT_MIN") << INT_MIN << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX << INT_MAX;
}

void TestBitmap::pixelOutsideIsNoColor() {
    QFETCH(int, x);
    QFETCH(int, y);
    const Bitmap b = makeBitmap(5, 4, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QCOMPARE(b.pixel(x, y), kNoColor);
    // Every position inside reads an opaque colour, so kNoColor is never a pixel's value.
    QCOMPARE(qAlpha(b.pixel(4, 3)), 255);
    QCOMPARE(qAlpha(b.pixel(0, 0)), 255);
}

void TestBitmap::pixelIndexPastTableReadsBlack() {
    BmpFixture f;
    f.width = 2;
    f.height = 1;
    f.table = {qRgb(200, 200, 200), qRgb(100, 0, 0)};
    // Index 25 lies far beyond the two entries of the table. Loading accepts it and keeps the
    // byte, so saving would not lose it; only reading the colour falls back to black.
    f.pixels = packRows(8, {{1, 25}});
    Bitmap b;
    QVERIFY(b.loadBmp(buildBmp(f)));
    QCOMPARE(indicesOf(b), bytes({1, 25}));
    QCOMPARE(b.pixel(0, 0), qRgb(100, 0, 0));
    QCOMPARE(b.pixel(1, 0), qRgb(0, 0, 0));
}

void TestBitmap::pixelIsOpaqueWhateverTheTableAlpha() {
    QImage image(2, 1, QImage::Format_Indexed8);
    // The alphas of 0 and 128 must not come through pixel(). Its results are opaque, which is what
    // keeps a real black pixel apart from kNoColor.
    image.setColorTable({qRgba(0, 0, 0, 0), qRgba(10, 20, 30, 128)});
    // For an indexed image the last argument is the table index, not a colour.
    image.setPixel(0, 0, 0);
    image.setPixel(1, 0, 1);
    const Bitmap b(image);
    QCOMPARE(b.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(b.pixel(1, 0), qRgb(10, 20, 30));
    QVERIFY(b.pixel(0, 0) != kNoColor);
}

void TestBitmap::setPixelStoresNearest_data() {
    QTest::addColumn<QVector<QRgb>>("table");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("index");

    // Entries 1 and 2 are equal on purpose, so that the choice between duplicates can be seen.
    const QVector<QRgb> t = {qRgb(0, 0, 0),   qRgb(100, 100, 100), qRgb(100, 100, 100),
                             qRgb(200, 0, 0), qRgb(0, 200, 0),     qRgb(255, 255, 255)};
    QTest::newRow("exact colour") << t << qRgb(200, 0, 0) << 3;
    QTest::newRow("colour twice in the table: lower index") << t << qRgb(100, 100, 100) << 1;
    QTest::newRow("nearest to the duplicate") << t << qRgb(90, 110, 100) << 1;
    // (50, 50, 50) is at squared distance 7500 from both black and the grey 100, and the lower
    // index wins.
    QTest::newRow("equal distance to 0 and 1: lower index") << t << qRgb(50, 50, 50) << 0;
    QTest::newRow("nearest wins over lower index") << t << qRgb(180, 10, 10) << 3;
    QTest::newRow("alpha ignored") << t << qRgba(0, 190, 0, 0) << 4;
    QTest::newRow("kNoColor is black") << t << kNoColor << 0;
    QTest::newRow("white") << t << qRgb(250, 250, 250) << 5;
    const QVector<QRgb> redGreen = {qRgb(200, 0, 0), qRgb(0, 200, 0)};
    const QVector<QRgb> greenRed = {qRgb(0, 200, 0), qRgb(200, 0, 0)};
    // (100, 100, 0) is at squared distance 20000 from both entries. With the two table orders the
    // answer is 0 each time, so position decides and not the colour.
    QTest::newRow("tie red first") << redGreen << qRgb(100, 100, 0) << 0;
    QTest::newRow("tie green first") << greenRed << qRgb(100, 100, 0) << 0;
    QTest::newRow("halftone (250,5,5)") << Bitmap::halftoneTable() << qRgb(250, 5, 5) << cube(255, 0, 0);
    QTest::newRow("halftone (130,10,10)") << Bitmap::halftoneTable() << qRgb(130, 10, 10) << 219;
    QTest::newRow("halftone black") << Bitmap::halftoneTable() << qRgb(0, 0, 0) << 255;
}

// nearestIndex and setPixel must agree on the entry, and the pixel then reads as the table's
// colour rather than the one passed in.
void TestBitmap::setPixelStoresNearest() {
    QFETCH(QVector<QRgb>, table);
    QFETCH(QRgb, color);
    QFETCH(int, index);
    Bitmap b = makeBitmap(3, 2, table);
    QCOMPARE(b.nearestIndex(color), index);
    b.setPixel(2, 1, color);
    QCOMPARE(int(b.image().constScanLine(1)[2]), index);
    QCOMPARE(b.pixel(2, 1), table.at(index));
    // A colour that is missing from the table is approximated. The table does not grow or change.
    QCOMPARE(b.colorTable(), table);
}

void TestBitmap::setPixelOutsideChangesNothing() {
    Bitmap b = makeBitmap(4, 4, Bitmap::halftoneTable());
    const QByteArray before = b.toBmp();
    b.setPixel(-1, 0, qRgb(255, 255, 255));
    b.setPixel(0, -1, qRgb(255, 255, 255));
    // Rows of 4 pixels have no padding, so an unchecked write at x = 4 would land on pixel (0, 1)
    // and change the saved bytes.
    b.setPixel(4, 0, qRgb(255, 255, 255));
    b.setPixel(0, 4, qRgb(255, 255, 255));
    b.setPixel(INT_MAX, INT_MIN, qRgb(255, 255, 255));
    QCOMPARE(b.toBmp(), before);
}

void TestBitmap::emptyTable() {
    QImage image(2, 2, QImage::Format_Indexed8);
    // A new QImage has undefined pixels, and the checks below need them to be 0.
    image.fill(0u);
    Bitmap b(image);
    QVERIFY(b.colorTable().isEmpty());
    QCOMPARE(b.nearestIndex(qRgb(1, 1, 1)), -1);
    // Without entries there is no nearest colour, so the write is dropped and the index stays 0.
    // Reading gives black, as for any index past the table.
    b.setPixel(1, 1, qRgb(255, 255, 255));
    QCOMPARE(int(b.image().constScanLine(1)[1]), 0);
    QCOMPARE(b.pixel(1, 1), qRgb(0, 0, 0));
    b.resize(3, 3);
    // There is no black entry to fill new pixels with, so index 0 takes its place.
    QCOMPARE(indicesOf(b), QByteArray(9, '\0'));
}

void TestBitmap::resizeKeepsOverlap_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("same size") << 4 << 3;
    QTest::newRow("grow both") << 7 << 6;
    QTest::newRow("shrink both") << 2 << 1;
    QTest::newRow("wider, shorter") << 9 << 2;
    QTest::newRow("narrower, taller") << 1 << 5;
}

void TestBitmap::resizeKeepsOverlap() {
    QFETCH(int, width);
    QFETCH(int, height);
    // Black is entry 2 (and again 3): new pixels must take entry 2.
    const QVector<QRgb> table = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0),
                                 qRgb(0, 0, 255)};
    Bitmap b = makeBitmap(4, 3, table, 1000, 2000);
    // Kept as the reference, since b is resized in place.
    const Bitmap original = b;
    b.resize(width, height);
    QCOMPARE(b.width(), width);
    QCOMPARE(b.height(), height);
    QCOMPARE(b.colorTable(), table);
    QCOMPARE(b.image().dotsPerMeterX(), 1000);
    QCOMPARE(b.image().dotsPerMeterY(), 2000);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels in the common area keep their index, even if it is the duplicate: (0, 1)
            // holds 3 and must not turn into 2 although both are black.
            const int expected = x < 4 && y < 3 ? original.image().constScanLine(y)[x] : 2;
            QCOMPARE(int(b.image().constScanLine(y)[x]), expected);
        }
}

void TestBitmap::resizeNullAndEmpty() {
    Bitmap b;
    // A null bitmap has no table to keep, so resizing it creates one with the halftone table,
    // filled with black at index 255.
    b.resize(16, 16);
    QCOMPARE(b.width(), 16);
    QCOMPARE(b.height(), 16);
    QCOMPARE(b.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(indicesOf(b), QByteArray(256, char(255)));

    // A side of zero or less makes the bitmap null instead of failing. It is filled again below to
    // try the negative case.
    b.resize(0, 5);
    QVERIFY(b.isNull());
    b = makeBitmap(2, 2, twentyColours());
    b.resize(3, -1);
    QVERIFY(b.isNull());
}

void TestBitmap::plainLayoutReadsAsQtReads_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("ppm");
    QTest::newRow("one pixel, one colour") << 1 << 1 << 1 << 2834;
    QTest::newRow("rows padded by 3") << 5 << 3 << 16 << 2834;
    QTest::newRow("rows padded by 2, no resolution") << 2 << 4 << 200 << 0;
    QTest::newRow("whole rows, full table") << 8 << 2 << 256 << 3780;
    QTest::newRow("row icon size") << 33 << 33 << 236 << 2834;
}

// The common 8-bit layout is copied without Qt's reader: pixels (also those past the table), colour
// table, resolution and the padding of each row come out as Qt's reader gives them.
void TestBitmap::plainLayoutReadsAsQtReads() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colours);
    QFETCH(int, ppm);
    BmpFixture f;
    f.width = width;
    f.height = height;
    f.ppmX = ppm;
    // One more than x, so that exchanged axes would be noticed. A 0 stays 0 on both axes, to ask
    // for the default.
    f.ppmY = ppm ? ppm + 1 : 0;
    for (int i = 0; i < colours; ++i)
        f.table.append(qRgb(i * 7 % 256, 255 - i, i * 13 % 256));
    // Rounds up to a multiple of 4: 33 becomes 36.
    const int rowBytes = (width + 3) & ~3;
    // Fills the padding as well as the pixels. As 37 is odd, 256 successive bytes take all 256
    // values, so with a smaller table many indices point past its end.
    for (int i = 0; i < rowBytes * height; ++i)
        f.pixels += char(i * 37 + 11);
    const QByteArray file = buildBmp(f);
    Bitmap b;
    QVERIFY(b.loadBmp(file));
    const QImage qt = QImage::fromData(file, "BMP");
    QCOMPARE(qt.format(), QImage::Format_Indexed8);
    QCOMPARE(b.image().size(), qt.size());
    QCOMPARE(b.image().colorTable(), qt.colorTable());
    for (int y = 0; y < height; ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.image().constScanLine(y)), rowBytes),
                 QByteArray(reinterpret_cast<const char *>(qt.constScanLine(y)), rowBytes));
    // Compared with the header and not with Qt's image, because a missing resolution has to become
    // 3780 here.
    QCOMPARE(b.image().dotsPerMeterX(), ppm ? ppm : 3780);
    QCOMPARE(b.image().dotsPerMeterY(), ppm ? ppm + 1 : 3780);
}

// Creates a main() with a QCoreApplication, so the tests need no display. The include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBitmap)
#include "tst_bitmap.moc"
