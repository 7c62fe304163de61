/*
 * Turns header texts, list items and picture positions into bytes at their file offsets and back.
 * A new document is copied from a template header and picture, each built once on first use.
 * LocatePictures finds where picture 2 starts from picture 1's own size field and the "BM" that
 * follows it.
 */
#include "snackfile/snackheader.h"

#include "platform/bitmap.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cstring>

QByteArray ShownBytes(const LengthText &text) {
    return ShownView(text).toByteArray();
}

QByteArrayView ShownView(const LengthText &text) {
    const auto *begin = reinterpret_cast<const char *>(text.area);
    // length is at most 255, the size of area, so the search stays inside the field. The view
    // points into the header and shows later changes to it.
    const auto *end = std::find(begin, begin + text.length, '\0');
    return QByteArrayView(begin, end - begin);
}

void StoreUint16At(SnackHeader &header, std::size_t offset, uint16_t value) {
    Q_ASSERT(offset + sizeof value <= sizeof header);
    std::memcpy(reinterpret_cast<uint8_t *>(&header) + offset, &value, sizeof value);
}

void StoreBytes(LengthText &text, const QByteArray &bytes) {
    // The cut counts bytes, so an overlong Shift-JIS text could end in half a two-byte character;
    // hence the caller cuts first.
    const int length = std::min<int>(static_cast<int>(bytes.size()), sizeof text.area);
    text.length = static_cast<uint8_t>(length);
    std::memset(text.area, 0, sizeof text.area);
    std::memcpy(text.area, bytes.constData(), length);
}

// An entry's position is its list item, and KindCodeOfItem repeats these codes as arithmetic, so
// both must change together. Codes 112 and 129 have no entry.
const std::array<KindEntry, kKindCount> kKindTable = {{
    {"子供もの", 0},         {"渋いもの", 1},         {"ゲテモノ", 2},
    {"辛いもの", 3},         {"万能食", 4},           {"移動性能アップ", 5},
    {"特別行動", 6},         {"便秘に有効", 7},       {"歩く", 101},
    {"走る", 102},           {"すわる", 103},         {"片手上げ（立）", 104},
    {"片手上げ（座）", 105}, {"両手上げ（立）", 106}, {"両手上げ（座）", 107},
    {"持って歩く", 108},     {"呼びかけ", 109},       {"手をたたく", 110},
    {"暴れる", 111},         {"暴れ寝る", 113},       {"食べる書く", 114},
    {"トイレ", 115},         {"なぐる", 116},         {"防御", 117},
    {"寝る", 118},           {"倒れる", 119},         {"うなづく", 120},
    {"踊る", 121},           {"ふらふら", 122},       {"さかだち", 123},
    {"しまう", 124},         {"泳ぐ（カメ）", 125},   {"穴掘り（ウサギ）", 126},
    {"身繕い（ネコ）", 127}, {"？？？", 128},         {"持つ", 130},
    {"いやいや", 131},
}};

const std::array<const char *, 2> kSoundNames = {"ジュル", "バリバリ"};
const std::array<const char *, 7> kWeekdayNames = {"日", "月", "火", "水", "木", "金", "土"};

int KindCodeOfItem(int item) {
    if (item < 0 || item >= kKindCount)
        return -1;
    if (item <= 7)
        return item;
    // Item 8 starts at code 101, and each gap in the codes raises the offset by one: item 18 gives
    // 111, item 19 gives 113, item 35 gives 130.
    if (item <= 18)
        return item + 93;
    if (item <= 34)
        return item + 94;
    return item + 95;
}

int KindItemOfCode(int code) {
    for (int item = 0; item < kKindCount; ++item)
        if (kKindTable[item].code == code)
            return item;
    return -1;
}

namespace {
void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t *p, uint32_t v) {
    PutLe16(p, static_cast<uint16_t>(v));
    PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The template's texts: the comment and rights lengths cover two zero bytes past their text.
void StoreTemplateText(LengthText &text, const char *utf8, int extraLength) {
    StoreBytes(text, ToCp932(QString::fromUtf8(utf8)));
    // StoreBytes has zeroed the area, so the extra bytes are zeros and ShownView still ends at the
    // text. The sum must stay within 255.
    text.length = static_cast<uint8_t>(text.length + extraLength);
}

std::array<uint8_t, kHeaderSize> BuildTemplateHeader() {
    std::array<uint8_t, kHeaderSize> bytes{};
    SnackHeader &h = HeaderOf(bytes.data());
    h.marker = -1;
    std::memcpy(h.magic, "PGAC", 4);
    h.infoNumber1 = 1;
    h.infoNumber2 = 0;
    h.infoNumber3 = 1;
    h.infoNumber4 = 1;
    StoreTemplateText(h.name, "<新規おやつ>", 0);
    StoreTemplateText(h.comment, "<こにコメントを書いてね>", 2);
    StoreTemplateText(h.rights, "<こに著作権情報を書いてね>", 2);
    // Five bytes include the terminating zero, which fills infoCode; magic has no room for one.
    std::memcpy(h.infoCode, "NONE", 5);
    h.reservedA = 2;
    h.reservedB = 1;
    h.reservedC = 880;
    h.kind = 0;
    h.remaining = 4;
    h.bestBefore = 90;
    return bytes;
}

std::array<uint8_t, kTemplatePictureSize> BuildTemplatePicture() {
    std::array<uint8_t, kTemplatePictureSize> bytes{};
    uint8_t *p = bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLe32(p + 2, kTemplatePictureSize);
    // Pixels start after 14 + 40 header bytes and 256 table entries of 4 bytes: 1078.
    PutLe32(p + 10, 1078);
    PutLe32(p + 14, 40);
    PutLe32(p + 18, 16);
    PutLe32(p + 22, 16);
    PutLe16(p + 26, 1);
    PutLe16(p + 28, 8);
    PutLe32(p + 30, 0);
    PutLe32(p + 34, 256);
    PutLe32(p + 38, 2834);
    PutLe32(p + 42, 2834);
    const QVector<QRgb> &table = Bitmap::halftoneTable();
    for (int i = 0; i < 256; ++i) {
        uint8_t *entry = p + 54 + 4 * i;
        // BMP stores a colour as blue, green, red and a fourth byte, left zero here.
        entry[0] = static_cast<uint8_t>(qBlue(table[i]));
        entry[1] = static_cast<uint8_t>(qGreen(table[i]));
        entry[2] = static_cast<uint8_t>(qRed(table[i]));
    }
    std::fill(p + 1078, p + kTemplatePictureSize, uint8_t{255});
    return bytes;
}
} // namespace

const std::array<uint8_t, kHeaderSize> &TemplateHeader() {
    static const auto header = BuildTemplateHeader();
    return header;
}

const std::array<uint8_t, kTemplatePictureSize> &TemplatePicture() {
    static const auto picture = BuildTemplatePicture();
    return picture;
}

void CopyNewDocument(uint8_t *buffer) {
    std::memcpy(buffer, TemplateHeader().data(), kHeaderSize);
    std::memcpy(buffer + kHeaderSize, TemplatePicture().data(), kTemplatePictureSize);
    std::memcpy(buffer + kHeaderSize + kTemplatePictureSize, TemplatePicture().data(), kTemplatePictureSize);
}

bool LocatePictures(const uint8_t *buffer, int bufferSize, int fileSize, int &picture1Size,
                    int &picture2Size) {
    // Only the bytes of the document may be looked at, however its size field lies.
    const int readable = std::min(fileSize, bufferSize);
    if (readable < kPicture1SizeFieldOffset + 4)
        return false;
    int32_t declared;
    std::memcpy(&declared, buffer + kPicture1SizeFieldOffset, 4);
    // A field of 0x80000000 or more reads as negative. The upper bound keeps the sums below far
    // from overflow.
    if (declared > kMaxDeclaredPictureSize || declared < 0)
        return false;
    const int end = kHeaderSize + declared;
    // k is the place of the 'M', so the 'B' lies k - 1 bytes past the declared end. In a new
    // document declared is 1334 and end is 2238: the 'B' is found there at k = 1, and both sizes
    // come out as 1334.
    for (int k = 1; k <= 4; ++k) {
        if (end + k >= readable)
            return false;
        if (buffer[end + k] == 'M' && buffer[end + k - 1] == 'B') {
            // Gap bytes count as part of picture 1, so the header and both sizes add up to
            // fileSize.
            picture1Size = declared + k - 1;
            picture2Size = fileSize - kHeaderSize - picture1Size;
            return true;
        }
    }
    return false;
}
