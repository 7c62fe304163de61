/*
 * Builds complete BMP files in memory for the tests, asking a callback for the value of each
 * pixel. Each builder first makes the pixel bytes, bottom row first, because the headers record
 * their length, and then puts the result of Headers in front. The Put helpers write the
 * little-endian fields into a buffer that must already be long enough.
 */
#include "tests/bmpfixture.h"

#include <QtEndian>

namespace bmpfixture {
namespace {
void Put16(QByteArray &b, int at, int v) { qToLittleEndian<quint16>(static_cast<quint16>(v), b.data() + at); }
void Put32(QByteArray &b, int at, int v) { qToLittleEndian<quint32>(static_cast<quint32>(v), b.data() + at); }

QByteArray Headers(int bits, int compression, int width, int height, const QVector<QRgb> &table, int pixelBytes) {
    // Pixels start after the 14-byte file header, the 40-byte information header and 4 bytes per
    // colour: 1078 for 256 colours, 54 for an empty table.
    const int offset = 54 + 4 * static_cast<int>(table.size());
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, offset + pixelBytes);
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, width);
    Put32(b, 22, height);
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    Put32(b, 34, pixelBytes);
    Put32(b, 38, 2834);
    Put32(b, 42, 2834);
    Put32(b, 46, static_cast<int>(table.size()));
    // Table colours are stored blue, green, red; the fourth byte stays 0 from the fill.
    for (int i = 0; i < table.size(); ++i) {
        b[54 + 4 * i] = static_cast<char>(qBlue(table[i]));
        b[55 + 4 * i] = static_cast<char>(qGreen(table[i]));
        b[56 + 4 * i] = static_cast<char>(qRed(table[i]));
    }
    return b;
}
} // namespace

QByteArray Indexed(int bits, int width, int height, const QVector<QRgb> &table, const IndexAt &index) {
    // Rows are padded to whole 4-byte units: 5 pixels of 4 bits are 20 bits, which gives (20 + 31)
    // / 32 = 1 unit, so 4 bytes.
    const int stride = ((width * bits + 31) / 32) * 4;
    QByteArray pixels(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        char *row = pixels.data() + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int v = index(x, y);
            const int bit = x * bits;
            // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1
            // by 0, sharing a byte. An index too large for its bits would spill into its
            // neighbour.
            const int shift = 8 - bits - bit % 8;
            row[bit / 8] = static_cast<char>(static_cast<unsigned char>(row[bit / 8]) | (v << shift));
        }
    }
    return Headers(bits, 0, width, height, table, static_cast<int>(pixels.size())) + pixels;
}

QByteArray Rle8(int width, int height, const QVector<QRgb> &table, const IndexAt &index) {
    QByteArray pixels;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width;) {
            int run = 1;
            // A run's count is one byte, so a row of 600 equal pixels becomes runs of 255, 255 and
            // 90.
            while (x + run < width && run < 255 && index(x + run, y) == index(x, y))
                ++run;
            pixels += static_cast<char>(run);
            pixels += static_cast<char>(index(x, y));
            x += run;
        }
        pixels += '\0';
        pixels += '\0'; // end of line
    }
    // Turns the last row's 0 0 into 0 1, so height must be at least 1 for there to be a pair to
    // change.
    pixels[pixels.size() - 1] = '\1'; // end of bitmap
    return Headers(8, 1, width, height, table, static_cast<int>(pixels.size())) + pixels;
}

QByteArray Rgb24(int width, int height, const std::function<QRgb(int x, int y)> &colour) {
    const int stride = ((width * 24 + 31) / 32) * 4;
    QByteArray pixels(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        char *row = pixels.data() + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            // Pixels are stored blue, green, red, and alpha is dropped. At width 3 the 9 colour
            // bytes are followed by 3 zero bytes of padding.
            row[3 * x] = static_cast<char>(qBlue(c));
            row[3 * x + 1] = static_cast<char>(qGreen(c));
            row[3 * x + 2] = static_cast<char>(qRed(c));
        }
    }
    return Headers(24, 0, width, height, {}, static_cast<int>(pixels.size())) + pixels;
}
} // namespace bmpfixture
