#include "platform/bitmap.h"

#include "platform/fileio.h"
#include "platform/savefile.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

constexpr int kMaxSide = 4096;
constexpr qint64 kMaxPixels = 4000000;
// Image memory the reader may allocate, in MiB (kMaxPixels at 32 bits is about 16 MiB).
constexpr int kReaderAllocationLimitMiB = 32;
constexpr int kDefaultDotsPerMeter = 3780;

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kCoreHeaderSize = 12;
constexpr int kInfoHeaderV4Size = 108;
constexpr int kBitFields = 3;

// A read-only buffer that remembers whether a read ever asked for more bytes than were left.
class TrackingBuffer : public QBuffer {
public:
    bool ranOut() const { return m_ranOut; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 got = QBuffer::readData(data, maxSize);
        if (got < maxSize)
            m_ranOut = true;
        return got;
    }

private:
    bool m_ranOut = false;
};

QRgb opaque(QRgb c) {
    return c | 0xff000000u;
}

int squaredDistance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

int nearestInTable(const QVector<QRgb> &table, QRgb c) {
    int best = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < table.size(); ++i) {
        const int d = squaredDistance(table.at(i), c);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

QVector<QRgb> buildHalftoneTable() {
    static const int levels[6] = {255, 204, 153, 102, 51, 0};
    static const int ramp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    QVector<QRgb> table;
    table.reserve(256);
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                if (r != 0 || g != 0 || b != 0)
                    table.append(qRgb(r, g, b));
    for (int v : ramp)
        table.append(qRgb(v, 0, 0));
    for (int v : ramp)
        table.append(qRgb(0, v, 0));
    for (int v : ramp)
        table.append(qRgb(0, 0, v));
    for (int v : ramp)
        table.append(qRgb(v, v, v));
    table.append(qRgb(0, 0, 0));
    return table;
}

// Colour of a table index; an index past the end of the table counts as black.
QRgb tableColor(const QVector<QRgb> &table, int index) {
    return index < table.size() ? opaque(table.at(index)) : qRgb(0, 0, 0);
}

// Converts any image to Format_Indexed8 over halftoneTable(), each pixel becoming the table's colour nearest
// to its own RGB (alpha ignored). Returns a null image when memory runs out.
QImage convertToHalftone(const QImage &source) {
    const QVector<QRgb> &halftone = Bitmap::halftoneTable();
    const int w = source.width();
    const int h = source.height();
    QImage result(w, h, QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(halftone);
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());

    QImage indexed;
    if (source.format() == QImage::Format_Indexed8)
        indexed = source;
    else if (source.depth() == 1)
        indexed = source.convertToFormat(QImage::Format_Indexed8);

    if (!indexed.isNull() && indexed.format() == QImage::Format_Indexed8) {
        // Paletted source: map each possible index once.
        const QVector<QRgb> table = indexed.colorTable();
        uchar map[256];
        for (int i = 0; i < 256; ++i)
            map[i] = uchar(nearestInTable(halftone, tableColor(table, i)));
        for (int y = 0; y < h; ++y) {
            const uchar *in = indexed.constScanLine(y);
            uchar *out = result.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = map[in[x]];
        }
        return result;
    }

    QImage rgb = source;
    if (rgb.format() != QImage::Format_RGB32 && rgb.format() != QImage::Format_ARGB32)
        rgb = source.convertToFormat(QImage::Format_ARGB32);
    if (rgb.isNull())
        return QImage();

    // One search per distinct source colour; runs of equal pixels skip even the lookup.
    QHash<QRgb, uchar> cache;
    QRgb lastColor = 0;
    uchar lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = result.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = opaque(in[x]);
            if (!haveLast || c != lastColor) {
                auto it = cache.constFind(c);
                if (it == cache.constEnd())
                    it = cache.insert(c, uchar(nearestInTable(halftone, c)));
                lastColor = c;
                lastIndex = it.value();
                haveLast = true;
            }
            out[x] = lastIndex;
        }
    }
    return result;
}

quint16 readU16(const char *p) {
    return qFromLittleEndian<quint16>(p);
}
qint32 readI32(const char *p) {
    return qFromLittleEndian<qint32>(p);
}

void putU16(char *p, quint16 v) {
    qToLittleEndian<quint16>(v, p);
}
void putU32(char *p, quint32 v) {
    qToLittleEndian<quint32>(v, p);
}

// The common layout: an 8-bit, uncompressed, bottom-up picture with the 40-byte header, its colour table
// right after the header and every row in the bytes. Its pixels are a plain copy.
struct PlainLayout {
    qint32 width = 0;
    qint32 height = 0;
    int tableEntries = 0;
    qint64 pixelOffset = 0;
    qint64 rowBytes = 0;
};

std::optional<PlainLayout> plainLayout(QByteArrayView bytes) {
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize)
        return std::nullopt;
    const char *data = bytes.data();
    const char *info = data + kFileHeaderSize;
    PlainLayout layout;
    layout.pixelOffset = readI32(data + 10);
    layout.width = readI32(info + 4);
    layout.height = readI32(info + 8);
    const qint64 colorsUsed = readI32(info + 32);
    const qint64 tableEntries = (layout.pixelOffset - kFileHeaderSize - kInfoHeaderSize) / 4;
    const bool plain = data[0] == 'B' && data[1] == 'M' && readI32(info) == kInfoHeaderSize &&
                       readU16(info + 12) == 1 && readU16(info + 14) == 8 && readI32(info + 16) == 0 &&
                       Bitmap::sizeAcceptable(layout.width, layout.height) && tableEntries >= 1 &&
                       tableEntries <= 256 &&
                       layout.pixelOffset == kFileHeaderSize + kInfoHeaderSize + 4 * tableEntries &&
                       (colorsUsed == 0 || colorsUsed == tableEntries);
    if (!plain)
        return std::nullopt;
    layout.tableEntries = int(tableEntries);
    layout.rowBytes = (qint64(layout.width) + 3) & ~qint64(3);
    if (layout.pixelOffset + layout.rowBytes * layout.height > bytes.size())
        return std::nullopt;
    return layout;
}
} // namespace

Bitmap::Bitmap() = default;

bool Bitmap::sizeAcceptable(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Bitmap::Bitmap(const QImage &indexed8) {
    if (indexed8.isNull())
        return;
    if (indexed8.format() == QImage::Format_Indexed8) {
        m_image = indexed8;
        if (m_image.colorCount() > 256)
            m_image.setColorTable(m_image.colorTable().mid(0, 256));
    } else {
        m_image = convertToHalftone(indexed8);
    }
}

bool Bitmap::isNull() const {
    return m_image.isNull();
}

int Bitmap::width() const {
    return m_image.width();
}

int Bitmap::height() const {
    return m_image.height();
}

bool Bitmap::loadBmp(QByteArrayView bytes) {
    if (loadPlainBmp(bytes))
        return true;
    // Depth, resolution and alpha come from the header itself: Qt's reader turns 4-bit pictures into
    // Indexed8 as well and drops a resolution of zero.
    if (bytes.size() < kFileHeaderSize + 4)
        return false;
    const char *data = bytes.data();
    const qint32 headerSize = readI32(data + kFileHeaderSize);
    const bool coreHeader = headerSize == kCoreHeaderSize;
    if (bytes.size() < kFileHeaderSize + (coreHeader ? kCoreHeaderSize : kInfoHeaderSize))
        return false;
    const char *info = data + kFileHeaderSize;
    const int bitCount = readU16(info + (coreHeader ? 10 : 14));
    const qint32 compression = coreHeader ? 0 : readI32(info + 16);
    int dpmX = coreHeader ? 0 : readI32(info + 24);
    int dpmY = coreHeader ? 0 : readI32(info + 28);
    if (dpmX <= 0)
        dpmX = kDefaultDotsPerMeter;
    if (dpmY <= 0)
        dpmY = kDefaultDotsPerMeter;
    // Version 4 and 5 headers carry an alpha mask after the three colour masks.
    const bool alphaMask = !coreHeader && headerSize >= kInfoHeaderV4Size && compression == kBitFields &&
                           bytes.size() >= kFileHeaderSize + kInfoHeaderSize + 16 &&
                           readI32(info + kInfoHeaderSize + 12) != 0;

    // A header, or pixel data, said to reach past the end of the bytes is missing altogether.
    if (qint64(kFileHeaderSize) + headerSize > bytes.size() || readI32(data + 10) > bytes.size())
        return false;

    // A paletted picture with 0 in its count of colours has a full table of 2^bits entries, but writers
    // (this program among them, when it stores a picture) leave that count 0 in front of a shorter table and
    // point the pixel offset past it. Qt's reader would then read the full table and start the pixels at the
    // wrong place; tell it the real table length instead.
    QByteArray source = QByteArray::fromRawData(data, bytes.size());
    if (!coreHeader && (bitCount == 1 || bitCount == 4 || bitCount == 8) && readI32(info + 32) == 0 &&
        headerSize >= kInfoHeaderSize) {
        const qint64 tableStart = qint64(kFileHeaderSize) + headerSize;
        const qint64 pixelOffset = readI32(data + 10);
        const qint64 entries = (pixelOffset - tableStart) / 4;
        if (entries >= 1 && entries < (qint64(1) << bitCount)) {
            source = QByteArray(data, bytes.size());
            putU32(source.data() + kFileHeaderSize + 32, quint32(entries));
        }
    }

    TrackingBuffer buffer;
    buffer.setData(source);
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    QImageReader reader(&buffer, QByteArray("bmp"));
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kReaderAllocationLimitMiB);
    // The reader gives a top-down picture a negative height.
    const QSize declared = reader.size();
    const qint64 declaredWidth = qAbs(qint64(declared.width()));
    const qint64 declaredHeight = qAbs(qint64(declared.height()));
    if (!sizeAcceptable(declaredWidth, declaredHeight))
        return false;

    // The reader decodes into an image of the right size and format when it is given one, and leaves the
    // pixels that a run-length picture skips as they were: start from zeros so that those come out as index
    // 0 (or black) instead of whatever the memory held.
    QImage::Format format = QImage::Format_RGB32;
    if (bitCount == 1)
        format = QImage::Format_Mono;
    else if (bitCount == 4 || bitCount == 8)
        format = QImage::Format_Indexed8;
    else if (alphaMask)
        format = QImage::Format_ARGB32;
    QImage decoded(int(declaredWidth), int(declaredHeight), format);
    if (decoded.isNull())
        return false;
    decoded.fill(0u);
    if (!reader.read(&decoded) || decoded.isNull())
        return false;
    // The reader accepts pixel data that ends early and leaves the missing rows unset; such a file is
    // truncated.
    if (buffer.ranOut())
        return false;
    if (!sizeAcceptable(decoded.width(), decoded.height()))
        return false;

    QImage result;
    if (bitCount == 8 && decoded.format() == QImage::Format_Indexed8)
        result = decoded;
    else
        result = convertToHalftone(decoded);
    if (result.isNull())
        return false;
    result.setDotsPerMeterX(dpmX);
    result.setDotsPerMeterY(dpmY);
    m_image = result;
    return true;
}

bool Bitmap::loadPlainBmp(QByteArrayView bytes) {
    // The common layout is copied as it is, as Qt's reader would read it: its colour table opaque, its
    // rows from the bottom up.
    const std::optional<PlainLayout> layout = plainLayout(bytes);
    if (!layout)
        return false;
    QImage image(layout->width, layout->height, QImage::Format_Indexed8);
    if (image.isNull())
        return false;
    const char *data = bytes.data();
    const char *table = data + kFileHeaderSize + kInfoHeaderSize;
    QVector<QRgb> colors(layout->tableEntries);
    for (int i = 0; i < layout->tableEntries; ++i) {
        const auto *entry = reinterpret_cast<const uchar *>(table + 4 * i);
        colors[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    image.setColorTable(colors);
    const char *pixels = data + layout->pixelOffset;
    for (int y = 0; y < layout->height; ++y)
        std::memcpy(image.scanLine(layout->height - 1 - y), pixels + layout->rowBytes * y,
                    size_t(layout->rowBytes));
    const int dpmX = readI32(data + kFileHeaderSize + 24);
    const int dpmY = readI32(data + kFileHeaderSize + 28);
    image.setDotsPerMeterX(dpmX > 0 ? dpmX : kDefaultDotsPerMeter);
    image.setDotsPerMeterY(dpmY > 0 ? dpmY : kDefaultDotsPerMeter);
    m_image = image;
    return true;
}

std::optional<QSize> Bitmap::probeBmp(QByteArrayView bytes) {
    if (const std::optional<PlainLayout> layout = plainLayout(bytes))
        return QSize(layout->width, layout->height);
    Bitmap bitmap;
    if (!bitmap.loadBmp(bytes))
        return std::nullopt;
    return QSize(bitmap.width(), bitmap.height());
}

bool Bitmap::loadFile(const QByteArray &path) {
    // Only a regular file: a device or a FIFO would read forever or block.
    QByteArray bytes;
    if (!platform::ReadRegularFile(path, kMaxPictureFileBytes, bytes).ok)
        return false;
    return loadBmp(bytes);
}

bool Bitmap::loadFile(const QString &path) {
    return loadFile(QFile::encodeName(path));
}

QByteArray Bitmap::toBmp() const {
    if (m_image.isNull())
        return QByteArray();
    const QVector<QRgb> table = m_image.colorTable();
    const qint64 colors = qMin<qint64>(table.size(), 256);
    const int w = m_image.width();
    const int h = m_image.height();
    const qint64 rowBytes = (qint64(w) + 3) & ~qint64(3);
    const qint64 imageBytes = rowBytes * h;
    const qint64 pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colors;
    const qint64 total = pixelOffset + imageBytes;
    if (total > std::numeric_limits<qint32>::max())
        return QByteArray();

    QByteArray out(qsizetype(total), '\0');
    char *p = out.data();
    const int dpmX = m_image.dotsPerMeterX() > 0 ? m_image.dotsPerMeterX() : kDefaultDotsPerMeter;
    const int dpmY = m_image.dotsPerMeterY() > 0 ? m_image.dotsPerMeterY() : kDefaultDotsPerMeter;

    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, quint32(total));
    putU16(p + 6, 0);
    putU16(p + 8, 0);
    putU32(p + 10, quint32(pixelOffset));

    char *info = p + kFileHeaderSize;
    putU32(info + 0, kInfoHeaderSize);
    putU32(info + 4, quint32(w));
    putU32(info + 8, quint32(h));
    putU16(info + 12, 1);
    putU16(info + 14, 8);
    putU32(info + 16, 0);
    putU32(info + 20, quint32(imageBytes));
    putU32(info + 24, quint32(dpmX));
    putU32(info + 28, quint32(dpmY));
    putU32(info + 32, quint32(colors));
    putU32(info + 36, 0);

    char *entry = info + kInfoHeaderSize;
    for (qint64 i = 0; i < colors; ++i, entry += 4) {
        const QRgb c = table.at(qsizetype(i));
        entry[0] = char(qBlue(c));
        entry[1] = char(qGreen(c));
        entry[2] = char(qRed(c));
        entry[3] = 0;
    }

    char *row = p + pixelOffset;
    for (int y = h - 1; y >= 0; --y, row += rowBytes)
        std::memcpy(row, m_image.constScanLine(y), size_t(w));
    return out;
}

bool Bitmap::saveFile(const QString &path) const {
    const QByteArray bytes = toBmp();
    return !bytes.isEmpty() && platform::SaveWholeFile(path, bytes.constData(), bytes.size()).ok();
}

QRgb Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return kNoColor;
    const int index = m_image.constScanLine(y)[x];
    if (index >= m_image.colorCount())
        return qRgb(0, 0, 0);
    return opaque(m_image.color(index));
}

void Bitmap::setPixel(int x, int y, QRgb c) {
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return;
    const int index = nearestIndex(c);
    if (index < 0)
        return;
    m_image.scanLine(y)[x] = uchar(index);
}

int Bitmap::nearestIndex(QRgb c) const {
    return nearestInTable(m_image.colorTable(), c);
}

void Bitmap::resize(int width, int height) {
    if (width < 1 || height < 1) {
        m_image = QImage();
        return;
    }
    if (width == m_image.width() && height == m_image.height())
        return;

    QImage resized(width, height, QImage::Format_Indexed8);
    if (resized.isNull())
        return;
    if (m_image.isNull()) {
        resized.setColorTable(halftoneTable());
        resized.setDotsPerMeterX(kDefaultDotsPerMeter);
        resized.setDotsPerMeterY(kDefaultDotsPerMeter);
    } else {
        resized.setColorTable(m_image.colorTable());
        resized.setDotsPerMeterX(m_image.dotsPerMeterX());
        resized.setDotsPerMeterY(m_image.dotsPerMeterY());
    }
    const int black = qMax(0, nearestInTable(resized.colorTable(), qRgb(0, 0, 0)));
    resized.fill(uint(black));

    const int keepW = qMin(width, m_image.width());
    const int keepH = qMin(height, m_image.height());
    for (int y = 0; y < keepH; ++y)
        std::memcpy(resized.scanLine(y), m_image.constScanLine(y), size_t(keepW));
    m_image = resized;
}

QVector<QRgb> Bitmap::colorTable() const {
    return m_image.colorTable();
}

const QImage &Bitmap::image() const {
    return m_image;
}

const QVector<QRgb> &Bitmap::halftoneTable() {
    static const QVector<QRgb> table = buildHalftoneTable();
    return table;
}
