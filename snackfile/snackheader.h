#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>

// The 904-byte record at the start of every snack file, laid over the document buffer.
// Integers are little-endian and, from offset 880 on, unaligned; the record is packed so that every
// field sits at its file offset. Texts are Shift-JIS bytes.
#pragma pack(push, 1)
struct LengthText {
    uint8_t length; // bytes of text in area; the shown text also ends at the first zero byte
    uint8_t area[255];
};

struct SnackHeader {
    int32_t marker;
    char magic[4];
    uint16_t infoNumber1;
    uint8_t reserved10[2];
    uint16_t infoNumber2;
    uint8_t reserved14[10];
    uint16_t infoNumber3;
    uint8_t reserved26[2];
    uint16_t infoNumber4;
    uint8_t reserved30[2];
    LengthText name;
    LengthText comment;
    LengthText rights;
    char infoCode[5];
    uint8_t reserved805[3];
    int32_t reservedA;
    uint8_t reserved812[60];
    int32_t reservedB;
    int32_t reservedC;
    uint8_t kind;
    uint16_t remaining;
    uint16_t bestBefore;
    uint32_t calories;
    uint16_t openedYear;
    uint16_t openedMonth;
    uint16_t openedDay;
    uint16_t openedHour;
    uint16_t openedMinute;
    uint16_t openedSecond;
    uint8_t openedWeekday;
    uint8_t reserved902;
    uint8_t sound;
};
#pragma pack(pop)

constexpr int kHeaderSize = 904;
constexpr int kTemplatePictureSize = 1334;
constexpr int kNewDocumentSize = kHeaderSize + 2 * kTemplatePictureSize; // 3572
constexpr int kDocumentBufferSize = 65536;
// Offset of picture 1's BMP file-size field, read by LocatePictures.
constexpr int kPicture1SizeFieldOffset = 906;
// Largest picture 1 size field LocatePictures accepts.
constexpr int kMaxDeclaredPictureSize = 100000;
// Offset, inside a stored picture, of the BMP's count of colours used, which a save sets to 0.
constexpr int kStoredColorsUsedOffset = 46;
// Written into remaining or bestBefore for "no limit"; any value with the top bit set reads as no limit.
constexpr uint16_t kNoLimit = 0xFFFF;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "snack files are little-endian and read in place");
static_assert(sizeof(SnackHeader) == kHeaderSize, "snack header must be 904 bytes");
static_assert(offsetof(SnackHeader, magic) == 4);
static_assert(offsetof(SnackHeader, infoNumber1) == 8);
static_assert(offsetof(SnackHeader, infoNumber2) == 12);
static_assert(offsetof(SnackHeader, infoNumber3) == 24);
static_assert(offsetof(SnackHeader, infoNumber4) == 28);
static_assert(offsetof(SnackHeader, name) == 32);
static_assert(offsetof(SnackHeader, comment) == 288);
static_assert(offsetof(SnackHeader, rights) == 544);
static_assert(offsetof(SnackHeader, infoCode) == 800);
static_assert(offsetof(SnackHeader, reservedA) == 808);
static_assert(offsetof(SnackHeader, reservedB) == 872);
static_assert(offsetof(SnackHeader, reservedC) == 876);
static_assert(offsetof(SnackHeader, kind) == 880);
static_assert(offsetof(SnackHeader, remaining) == 881);
static_assert(offsetof(SnackHeader, bestBefore) == 883);
static_assert(offsetof(SnackHeader, calories) == 885);
static_assert(offsetof(SnackHeader, openedYear) == 889);
static_assert(offsetof(SnackHeader, openedMonth) == 891);
static_assert(offsetof(SnackHeader, openedDay) == 893);
static_assert(offsetof(SnackHeader, openedHour) == 895);
static_assert(offsetof(SnackHeader, openedMinute) == 897);
static_assert(offsetof(SnackHeader, openedSecond) == 899);
static_assert(offsetof(SnackHeader, openedWeekday) == 901);
static_assert(offsetof(SnackHeader, sound) == 903);

// The header over the first bytes of a buffer of at least kHeaderSize bytes.
inline SnackHeader &HeaderOf(uint8_t *buffer) {
    return *reinterpret_cast<SnackHeader *>(buffer);
}
inline const SnackHeader &HeaderOf(const uint8_t *buffer) {
    return *reinterpret_cast<const SnackHeader *>(buffer);
}

// Sets the 16-bit field at an offset of the header, offsetof(SnackHeader, field): for code that picks the
// field at run time. The fields are unaligned, so the bytes are copied; a pointer to a packed field
// (or a member pointer) would store as if aligned.
void StoreUint16At(SnackHeader &header, std::size_t offset, uint16_t value);

// True when a remaining or bestBefore value means "no limit" (negative as a signed 16-bit number).
constexpr bool IsNoLimit(uint16_t value) {
    return value >= 0x8000;
}

// The bytes of a length-prefixed text as shown: the first length bytes, ending early at a zero byte.
QByteArray ShownBytes(const LengthText &text);
// The same bytes where they lie in the header, without a copy.
QByteArrayView ShownView(const LengthText &text);
// Stores bytes (at most 255; the caller cuts) and zero-fills the rest of the area.
void StoreBytes(LengthText &text, const QByteArray &bytes);

// The kind or action codes with a list entry, in list order.
struct KindEntry {
    const char *text; // UTF-8
    uint8_t code;
};
constexpr int kKindCount = 37;
extern const std::array<KindEntry, kKindCount> kKindTable;
// Code stored for list item 0..36.
int KindCodeOfItem(int item);
// List item of a code, or -1 for codes without an item.
int KindItemOfCode(int code);

// Sound effect and weekday names in list order.
extern const std::array<const char *, 2> kSoundNames;
extern const std::array<const char *, 7> kWeekdayNames;

// The new-document template: a header and one 16x16 8-bit bitmap used for both pictures.
const std::array<uint8_t, kHeaderSize> &TemplateHeader();
const std::array<uint8_t, kTemplatePictureSize> &TemplatePicture();
// Copies a whole new document (header, picture, picture) into a buffer of at least kNewDocumentSize bytes.
void CopyNewDocument(uint8_t *buffer);

// Finds the two pictures behind the header of a document of fileSize bytes held in buffer (of which
// bufferSize bytes may be read). On success sets picture1Size and picture2Size; on failure leaves them.
// Picture 2 starts at the first "BM" 0 to 3 bytes after the end that picture 1's own size field declares.
bool LocatePictures(const uint8_t *buffer, int bufferSize, int fileSize, int &picture1Size,
                    int &picture2Size);
