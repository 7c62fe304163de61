/*
 * Shows what a snack file's header and pictures hold, as a block of labelled lines a file or as
 * one JSON array with an object a file. RunInfo makes an Inspection of each path, or one for each
 * entry that counts when the path leads into an archive, and hands it to a single lambda that
 * picks the form of output and sets the exit status. JsonHeader and InfoText read the same packed
 * header in place and share the lookups of code names and LocatedPictures, so both forms agree on
 * names and picture sizes. A file that fails goes to the error stream in the text form, but stays
 * an object of the array in JSON.
 */
#include "cli/clishared.h"

#include "platform/bitmap.h"
#include "platform/sjis.h"
#include "properties/propertyconversions.h"

#include <QSize>
#include <QtEndian>

#include <array>
#include <optional>
#include <vector>

namespace cli {

namespace {

// A text of the header: decoded, and its bytes as well when they do not decode exactly.
void JsonText(JsonWriter &json, const char *name, const char *hexName, const QByteArray &bytes,
              bool shiftJis = true) {
    // exact is handed on as the isNull argument of hexOrNull: a text that decoded exactly gets a
    // null hex member, any other gets its bytes. Both keys are written either way, so the members
    // of an object do not depend on the text.
    bool exact = true;
    const QString text = shiftJis ? FromCp932Carrying(bytes, &exact) : FromUtf8Carrying(bytes, &exact);
    json.key(name);
    json.string(text);
    json.key(hexName);
    json.hexOrNull(bytes, exact);
}

// text is UTF-8, or a null pointer for a code that has no name. The callers write the number
// itself as a member of its own, so an unknown code is still visible.
void JsonNameOrNull(JsonWriter &json, const char *name, const char *text) {
    json.key(name);
    if (text)
        json.string(QString::fromUtf8(text));
    else
        json.null();
}

// A kind code is not an index: KindItemOfCode gives its place in kKindTable, negative when the
// code has none. Sound and weekday codes index their tables directly.
const char *KindName(int code) {
    const int item = KindItemOfCode(code);
    return item >= 0 ? kKindTable[item].text : nullptr;
}
// Only the upper bound is tested, so a caller must not pass a negative code.
const char *SoundName(int code) {
    return code < int(kSoundNames.size()) ? kSoundNames[code] : nullptr;
}
const char *WeekdayName(int code) {
    return code < int(kWeekdayNames.size()) ? kWeekdayNames[code] : nullptr;
}

// Bits per pixel that a BMP file image declares (0 when it is too short to say).
int DeclaredDepth(QByteArrayView picture) {
    // 14 bytes of BMP file header and the 4 bytes after them, which give the size of the info
    // header and so its layout.
    if (picture.size() < 18)
        return 0;
    // A 12-byte core header has 16-bit width and height, which puts the bit count 10 bytes into
    // it, at offset 24 of the file. The longer headers have 32-bit ones, so it is 14 bytes in, at
    // offset 28.
    const bool core = qFromLittleEndian<qint32>(picture.data() + 14) == 12;
    const int at = core ? 14 + 10 : 14 + 14;
    // The first length check does not cover this read: a core header needs 26 bytes in all, the
    // others 30.
    return picture.size() < at + 2 ? 0 : qFromLittleEndian<quint16>(picture.data() + at);
}

// The two pictures as LocatePictures finds them, each with the size it decodes to (none when it does not).
struct PictureInfo {
    // Counted from the start of the snack file, not from the end of its header.
    int offset = 0;
    int bytes = 0;
    // Read from the picture's declaration apart from size, so it can be known for a picture that
    // does not decode.
    int depth = 0;
    std::optional<QSize> size;
};
std::optional<std::array<PictureInfo, 2>> LocatedPictures(const Inspection &inspection) {
    // LocatePictures is given the count of bytes held as its length, which is right only when the
    // whole file was read.
    if (!inspection.wholeFile())
        return std::nullopt;
    const QByteArrayView bytes = inspection.bytes;
    int size1 = 0;
    int size2 = 0;
    // At least two bytes must follow the header. This is tested first, so LocatePictures is not
    // called on less.
    if (bytes.size() <= kHeaderSize + 1 ||
        !LocatePictures(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()), int(bytes.size()),
                        size1, size2))
        return std::nullopt;
    std::array<PictureInfo, 2> pictures;
    pictures[0].offset = kHeaderSize;
    pictures[0].bytes = size1;
    // Picture 2 follows picture 1 with no gap: with a size1 of 1000 it starts at kHeaderSize +
    // 1000.
    pictures[1].offset = kHeaderSize + size1;
    pictures[1].bytes = size2;
    for (PictureInfo &picture : pictures) {
        // sliced() requires the range to lie within bytes, so this relies on the header, size1 and
        // size2 together not passing the end of the file.
        const QByteArrayView image = bytes.sliced(picture.offset, picture.bytes);
        picture.depth = DeclaredDepth(image);
        picture.size = Bitmap::probeBmp(image);
    }
    return pictures;
}

// A null picture makes the whole member null. One that was located but does not decode is still an
// object, with its offset, bytes and depth, and only width and height null.
void JsonPicture(JsonWriter &json, const char *name, const PictureInfo *picture) {
    json.key(name);
    if (!picture) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("offset");
    json.number(picture->offset);
    json.key("bytes");
    json.number(picture->bytes);
    json.key("depth");
    json.number(picture->depth);
    json.key("width");
    picture->size ? json.number(picture->size->width()) : json.null();
    json.key("height");
    picture->size ? json.number(picture->size->height()) : json.null();
    json.endObject();
}

// The header's members, null where the header could not be read.
void JsonHeader(JsonWriter &json, const Inspection &inspection) {
    // These are the keys written further down, in the same order. A member added there must be
    // added here too, or files without a header would give objects of another shape. "opened" is a
    // plain null in that case, not an object of nulls.
    static const char *const kHeaderKeys[] = {
        "marker",      "magic",          "magicHex",  "infoNumber1", "infoNumber2",
        "infoNumber3", "infoNumber4",    "name",      "nameHex",     "comment",
        "commentHex",  "rights",         "rightsHex", "infoCode",    "infoCodeHex",
        "reservedA",   "reservedB",      "reservedC", "kind",        "kindName",
        "calories",    "sound",          "soundName", "remaining",   "remainingUnlimited",
        "bestBefore",  "bestBeforeNone", "unopened",  "opened",      "picture1",
        "picture2"};
    if (!inspection.hasHeader()) {
        for (const char *key : kHeaderKeys) {
            json.key(key);
            json.null();
        }
        return;
    }
    // h refers to the bytes inside inspection and is no copy. It may only be formed after the
    // hasHeader() check above.
    const SnackHeader &h = HeaderOf(reinterpret_cast<const uint8_t *>(inspection.bytes.data()));
    json.key("marker");
    json.number(h.marker);
    // Always four bytes, zeros included, and decoded as UTF-8 where the other texts are code page
    // 932.
    JsonText(json, "magic", "magicHex", QByteArray(h.magic, 4), false);
    // The fields lie at odd offsets of the packed header: their values are copied, never referred to.
    json.key("infoNumber1");
    json.number(uint16_t(h.infoNumber1));
    json.key("infoNumber2");
    json.number(uint16_t(h.infoNumber2));
    json.key("infoNumber3");
    json.number(uint16_t(h.infoNumber3));
    json.key("infoNumber4");
    json.number(uint16_t(h.infoNumber4));
    JsonText(json, "name", "nameHex", ShownBytes(h.name));
    JsonText(json, "comment", "commentHex", ShownBytes(h.comment));
    JsonText(json, "rights", "rightsHex", ShownBytes(h.rights));
    // qstrnlen stops at the first zero or after kInfoCodeChars, so a code that fills its field
    // without a terminator is not read past the end.
    JsonText(json, "infoCode", "infoCodeHex",
             QByteArray(h.infoCode, int(qstrnlen(h.infoCode, kInfoCodeChars))));
    json.key("reservedA");
    json.number(int32_t(h.reservedA));
    json.key("reservedB");
    json.number(int32_t(h.reservedB));
    json.key("reservedC");
    json.number(int32_t(h.reservedC));
    json.key("kind");
    json.number(h.kind);
    JsonNameOrNull(json, "kindName", KindName(h.kind));
    json.key("calories");
    json.number(uint32_t(h.calories));
    json.key("sound");
    json.number(h.sound);
    JsonNameOrNull(json, "soundName", SoundName(h.sound));
    json.key("remaining");
    json.number(uint16_t(h.remaining));
    json.key("remainingUnlimited");
    // The flag is derived from the number written just before it, which stays in the output as
    // stored.
    json.boolean(IsNoLimit(h.remaining));
    json.key("bestBefore");
    json.number(uint16_t(h.bestBefore));
    json.key("bestBeforeNone");
    json.boolean(IsNoLimit(h.bestBefore));
    json.key("unopened");
    // The year alone decides. The "opened" object is written in either case, with the stored
    // numbers, even when the year is 0.
    json.boolean(h.openedYear == 0);
    json.key("opened");
    json.beginObject();
    json.key("year");
    json.number(uint16_t(h.openedYear));
    json.key("month");
    json.number(uint16_t(h.openedMonth));
    json.key("day");
    json.number(uint16_t(h.openedDay));
    json.key("hour");
    json.number(uint16_t(h.openedHour));
    json.key("minute");
    json.number(uint16_t(h.openedMinute));
    json.key("second");
    json.number(uint16_t(h.openedSecond));
    json.key("weekday");
    json.number(h.openedWeekday);
    JsonNameOrNull(json, "weekdayName", WeekdayName(h.openedWeekday));
    json.endObject();
    // One lookup serves both members: they are both objects or both null. The pointers passed
    // below refer into this local, which outlives the two calls.
    const auto pictures = LocatedPictures(inspection);
    JsonPicture(json, "picture1", pictures ? &(*pictures)[0] : nullptr);
    JsonPicture(json, "picture2", pictures ? &(*pictures)[1] : nullptr);
}

// "名前 (17)" for a code with a name, the number alone for one without.
QString Named(const char *name, int code) {
    // arg() fills the lowest mark left in the string, so a name from the tables must not contain
    // one such as %1, or the code would land inside the name.
    return name ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name)).arg(code) : QString::number(code);
}

// A header text for a terminal: each CR LF a new line of the block, everything else escaped.
QString TerminalLines(const QByteArray &bytes) {
    // The split has to come before the escaping, which would turn the CR LF into visible
    // characters. A lone CR or LF does not split and shows as an escape. "a", CR LF, "b" becomes
    // "a", a line feed, four spaces and "b", indented deeper than the two spaces before a label.
    QStringList lines = FromCp932Carrying(bytes).split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        line = TerminalText(line);
    return lines.join(QStringLiteral("\n    "));
}

// A picture without a size keeps its byte count and declared depth in the line, with a note that
// it cannot be read in place of the dimensions.
QString PictureLine(const PictureInfo &picture) {
    const QString depth = QStringLiteral("%1ビット").arg(picture.depth);
    if (!picture.size)
        return QStringLiteral("%1バイト、%2、読めません").arg(picture.bytes).arg(depth);
    return QStringLiteral("%1x%2、%3、%4バイト")
        .arg(picture.size->width())
        .arg(picture.size->height())
        .arg(depth)
        .arg(picture.bytes);
}

// Reads the header without a check, so the caller must have seen hasHeader() return true.
QString InfoText(const Inspection &inspection) {
    const SnackHeader &h = HeaderOf(reinterpret_cast<const uint8_t *>(inspection.bytes.data()));
    QString text = TerminalPath(inspection.path) + QLatin1Char('\n');
    // arg() with two strings fills both marks in one pass, so a "%1" or "%2" within a text from
    // the file is printed as it stands. Two chained calls would replace it.
    const auto line = [&text](const QString &label, const QString &value) {
        text += QStringLiteral("  %1: %2\n").arg(label, value);
    };
    line(QStringLiteral("名前 (name)"), TerminalLines(ShownBytes(h.name)));
    line(QStringLiteral("コメント (comment)"), TerminalLines(ShownBytes(h.comment)));
    line(QStringLiteral("著作権 (rights)"), TerminalLines(ShownBytes(h.rights)));
    line(QStringLiteral("情報コード (infoCode)"),
         TerminalLines(QByteArray(h.infoCode, int(qstrnlen(h.infoCode, kInfoCodeChars)))));
    line(QStringLiteral("情報番号 (infoNumber1-4)"), QStringLiteral("%1 %2 %3 %4")
                                                         .arg(h.infoNumber1)
                                                         .arg(h.infoNumber2)
                                                         .arg(h.infoNumber3)
                                                         .arg(h.infoNumber4));
    line(QStringLiteral("種類 (kind)"), Named(KindName(h.kind), h.kind));
    line(QStringLiteral("カロリー (calories)"), QStringLiteral("%1 ｋｃａｌ").arg(h.calories));
    line(QStringLiteral("効果音 (sound)"), Named(SoundName(h.sound), h.sound));
    line(QStringLiteral("残り個数 (remaining)"), IsNoLimit(h.remaining)
                                                     ? QStringLiteral("∞（無限） (%1)").arg(h.remaining)
                                                     : QString::number(h.remaining));
    line(QStringLiteral("賞味期限 (bestBefore)"), IsNoLimit(h.bestBefore)
                                                      ? QStringLiteral("期限なし (%1)").arg(h.bestBefore)
                                                      : QString::number(h.bestBefore));
    // As with "unopened" in the JSON, a year of 0 decides this alone, and the other date and time
    // fields are then not shown.
    line(QStringLiteral("開封日時 (opened)"),
         h.openedYear == 0 ? QStringLiteral("未開封")
                           : QStringLiteral("%1 %2 %3")
                                 .arg(OpenedDateText(h), Named(WeekdayName(h.openedWeekday), h.openedWeekday),
                                      OpenedTimeText(h)));
    // When the pictures cannot be located both lines are left out.
    if (const auto pictures = LocatedPictures(inspection)) {
        line(QStringLiteral("絵１ (picture 1)"), PictureLine((*pictures)[0]));
        line(QStringLiteral("絵２ (picture 2)"), PictureLine((*pictures)[1]));
    }
    line(QStringLiteral("問題 (problems)"),
         inspection.problems.isEmpty() ? QStringLiteral("なし") : ProblemsText(inspection.problems));
    return text;
}

} // namespace

// The exit status starts as sound and is only ever lowered to kExitProblem, so one bad file among
// many decides it while the rest are still shown.
int RunInfo(Io &io, const QList<QByteArray> &files, bool json) {
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    int status = kExitOk;
    // The writer keeps a reference to chunk and appends to it, while its depth and comma state
    // live in the writer. Emptying chunk between objects therefore does not upset the array.
    QByteArray chunk;
    JsonWriter writer(chunk);
    if (json)
        writer.beginArray();
    const auto show = [&](const Inspection &inspection) {
        if (!inspection.sound())
            status = kExitProblem;
        if (json) {
            writer.beginObject();
            JsonFile(writer, inspection.path);
            JsonEntry(writer, inspection);
            JsonFailure(writer, inspection.failure);
            JsonSize(writer, inspection);
            JsonProblems(writer, inspection);
            JsonHeader(writer, inspection);
            writer.endObject();
            // Written object by object, so that the output of a long list is not gathered in
            // memory. The first write also carries the opening bracket, and the comma after an
            // object comes with the next one.
            io.out.write(chunk);
            chunk.resize(0); // keeps its room for the next object
        } else if (inspection.failure) {
            // The failure is tested before the header. A file that was read but has no header has
            // only its problems to report, while one with a header gets the full block even when
            // it is not sound.
            io.error(inspection.path, inspection.failure.message);
        } else if (!inspection.hasHeader()) {
            io.error(inspection.path, ProblemsText(inspection.problems));
        } else {
            io.out.write(InfoText(inspection));
        }
    };
    for (const QByteArray &path : files) {
        Inspection inspection = Inspect(path, buffer.data(), io.in);
        const ArchiveOperand operand = ArchiveOperandOf(path, inspection);
        // An empty archive name means that path is an ordinary file, already inspected above.
        if (operand.archive.isEmpty()) {
            show(inspection);
            continue;
        }
        // Every snack entry of the archive, or the one named.
        const ArchiveListing listing = ListArchive(operand.archive);
        bool found = false;
        for (const ArchiveEntry &entry : listing.entries) {
            const bool named = !operand.inner.isEmpty() && NamesEntry(operand.inner, entry);
            // Without an inner name, the file entries that are snacks or have a problem are shown.
            // An entry asked for by name is shown whatever its kind, so that the user learns what
            // is wrong with it.
            if (operand.inner.isEmpty()
                    ? entry.kind == EntryKind::File && (entry.snack || entry.problem != EntryProblem::None)
                    : named) {
                show(InspectEntry(operand.archive, entry));
                found = true;
                // The first entry that matches the name is the one shown, later ones of the same
                // name are not.
                if (named)
                    break;
            }
        }
        // A listing that broke off is reported after the entries it did give: three snacks listed
        // before the fault are shown, then the archive's failure. When the entry asked for by name
        // was found, the fault does not matter and is left out.
        if (!listing.ok() && !(found && !operand.inner.isEmpty())) {
            Inspection failed;
            failed.path = operand.archive;
            failed.failure = ArchiveFailureOf(listing);
            show(failed);
        } else if (!found && !operand.inner.isEmpty()) {
            // Only for an entry asked for by name. An archive listed in full with nothing to show
            // prints nothing and leaves the status alone.
            Inspection missing;
            missing.path = path;
            missing.failure = {"no-entry", 0, QStringLiteral("書庫ﾌｧｲﾙの中にありません")};
            show(missing);
        }
    }
    if (json) {
        // The closing bracket is still in chunk and needs this last write. With no object written,
        // the opening bracket is there too and the output is "[]".
        writer.endArray();
        io.out.write(chunk);
    }
    return Finish(io, status);
}

} // namespace cli
