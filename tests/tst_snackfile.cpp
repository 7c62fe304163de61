/*
 * Checks the snack file format and the platform code that reads, watches and saves such files. The
 * format tests start from the built-in new document, a 904-byte header and two pictures of 1334
 * bytes, and cut, patch or extend it at fixed offsets before handing it to the locator, the
 * decoder or the checker. The tests on disk work in temporary folders of their own, so they share
 * no files. What reaches beyond a single call is the injected write fault and the process's file
 * size limit, both set just before the save they are meant for.
 */
#include "bmpfixture.h"
#include "platform/bitmap.h"
#include "platform/fileio.h"
#include "platform/savefile.h"
#include "platform/folderwatch.h"
#include "platform/sjis.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"
#include "tests/permissions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Hands out a fresh copy, so a test may patch its document without changing another's. The array
// has its full size before the copy because CopyNewDocument gets a bare pointer and no length.
QByteArray NewDocument() {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}
// The offset may be unaligned, as 2 and 10 are inside a picture, and the result is the same on a
// big-endian host. Nothing checks the offset here: at + 4 must not pass the end of the array.
quint32 Le32(const QByteArray &b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
// The same with two bytes. The header has such values at odd offsets, 881 and 883, which a cast to
// a quint16 pointer could not read portably.
quint16 Le16(const QByteArray &b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// A file that cannot be opened comes back as empty bytes, so comparing the result with non-empty
// bytes also fails when the file is missing.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The file is closed when f goes out of scope, so a stat, a read or a watch after the call sees
// the whole content. An existing file is emptied first but keeps its mode and its hard links. A
// failed check marks the running test as failed and returns from this helper, not from the test
// that called it.
void Write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is no test itself: it
// fills the table for the slot of the same name, which then runs once for each row and gets the
// columns through QFETCH. Column names and types must therefore match between the two.
class TestSnackFile : public QObject {
    Q_OBJECT
private slots:
    void templateHeader();
    void templatePicture();
    void templatePictureDecodes();
    void kindMapping_data();
    void kindMapping();
    void noLimit();
    void shownText();
    void locatePictures_data();
    void locatePictures();
    void locateNeverReadsPastTheDocument();
    void decodePictures_data();
    void decodePictures();
    void decodePicturesKeepsDepthAndMask();
    void storedPictureLength_data();
    void storedPictureLength();
    void picturesFitAtTheLimit();
    void checkBytes_data();
    void checkBytes();
    void checkFile();
    void readBytes_data();
    void readBytes();
    void readMissingFile();
    void readInOpenFolder();
    void folderWatchMoves();
    void saveNewAndOverwrite();
    void saveKeepsPermissions();
    void saveRefusesReadOnlyTarget();
    void saveFailureLeavesTargetWhole_data();
    void saveFailureLeavesTargetWhole();
    void saveWhereNoTempFileFits_data();
    void saveWhereNoTempFileFits();
    void inPlaceFailureWritesTheOldBytesBack();
};

// Reads the same bytes in two ways, through the struct's fields and at literal offsets, so a
// change in the struct's packing shows up as well as a change in the template.
void TestSnackFile::templateHeader() {
    const QByteArray doc = NewDocument();
    QCOMPARE(doc.size(), 3572);
    const SnackHeader &h = HeaderOf(reinterpret_cast<const uint8_t *>(doc.constData()));
    QCOMPARE(h.marker, -1);
    QCOMPARE(doc.mid(4, 4), QByteArray("PGAC"));
    QCOMPARE(Le16(doc, 8), 1);
    QCOMPARE(Le16(doc, 12), 0);
    QCOMPARE(Le16(doc, 24), 1);
    QCOMPARE(Le16(doc, 28), 1);
    // The length counts cp932 bytes, not characters: five characters of two bytes and two one-byte
    // brackets make 12.
    QCOMPARE(static_cast<int>(h.name.length), 12);
    QCOMPARE(FromCp932(ShownBytes(h.name)), QStringLiteral("<新規おやつ>"));
    // The stored length is 26, but eleven two-byte characters and two brackets fill just 24 bytes.
    // ShownBytes stops at the first zero byte, so the two extra bytes the length covers are not
    // shown.
    QCOMPARE(static_cast<int>(h.comment.length), 26);
    QCOMPARE(FromCp932(ShownBytes(h.comment)), QStringLiteral("<こにコメントを書いてね>"));
    QCOMPARE(ShownBytes(h.comment).size(), 24);
    // Here too the length runs two bytes past the text: twelve two-byte characters and two
    // brackets make 26.
    QCOMPARE(static_cast<int>(h.rights.length), 28);
    QCOMPARE(FromCp932(ShownBytes(h.rights)), QStringLiteral("<こに著作権情報を書いてね>"));
    // The explicit length 5 takes the closing zero byte into the comparison; a plain literal would
    // end before it.
    QCOMPARE(doc.mid(800, 5), QByteArray("NONE\0", 5));
    QCOMPARE(Le32(doc, 808), 2u);
    QCOMPARE(Le32(doc, 872), 1u);
    QCOMPARE(Le32(doc, 876), 880u);
    QCOMPARE(static_cast<int>(static_cast<uint8_t>(doc[880])), 0);
    QCOMPARE(Le16(doc, 881), 4);
    QCOMPARE(Le16(doc, 883), 90);
    // The value at 883 covers bytes 883 and 884, so the zero run begins at 885 and ends with 903,
    // the last byte before picture 1.
    for (int offset = 885; offset < 904; ++offset)
        QCOMPARE(static_cast<int>(doc[offset]), 0);
    // Every text byte past the shown texts is zero.
    for (int offset = 33 + 12; offset < 288; ++offset)
        QCOMPARE(static_cast<int>(doc[offset]), 0);
}

void TestSnackFile::templatePicture() {
    const QByteArray doc = NewDocument();
    const QByteArray pic = doc.mid(904, 1334);
    // With no length given, mid takes the rest of the document. Equality thus proves both that the
    // two pictures are the same and that nothing follows the second.
    QCOMPARE(doc.mid(904 + 1334), pic);
    QCOMPARE(pic.left(2), QByteArray("BM"));
    // 1334 is the whole BMP: 14 + 40 bytes of headers, 256 table entries of 4 bytes and 16 rows of
    // 16 bytes. The pixels therefore start at 54 + 1024 = 1078, the value checked at offset 10.
    QCOMPARE(Le32(pic, 2), 1334u);
    QCOMPARE(Le32(pic, 6), 0u);
    QCOMPARE(Le32(pic, 10), 1078u);
    QCOMPARE(Le32(pic, 14), 40u);
    QCOMPARE(Le32(pic, 18), 16u);
    QCOMPARE(Le32(pic, 22), 16u);
    QCOMPARE(Le16(pic, 26), 1);
    QCOMPARE(Le16(pic, 28), 8);
    QCOMPARE(Le32(pic, 30), 0u);
    QCOMPARE(Le32(pic, 34), 256u);
    QCOMPARE(Le32(pic, 38), 2834u);
    QCOMPARE(Le32(pic, 42), 2834u);
    // In a BMP of 8 bits per pixel, 0 colours used means the full table of 256 entries, which is
    // why the pixel offset leaves room for all of them.
    QCOMPARE(Le32(pic, 46), 0u);
    QCOMPARE(Le32(pic, 50), 0u);
    // Table entries as blue, green, red, 0.
    QCOMPARE(pic.mid(54, 4), QByteArray("\xFF\xFF\xFF\0", 4));           // 0: white
    // Entry n starts at 54 + 4 * n, so entry 214 is at 910 within the picture. The length 4 has to
    // be passed because the entries contain zero bytes.
    QCOMPARE(pic.mid(54 + 4 * 1, 4), QByteArray("\xCC\xFF\xFF\0", 4));   // 1: (255,255,204)
    QCOMPARE(pic.mid(54 + 4 * 214, 4), QByteArray("\x33\0\0\0", 4));     // 214: (0,0,51)
    QCOMPARE(pic.mid(54 + 4 * 215, 4), QByteArray("\0\0\xEE\0", 4));     // 215: red 238
    QCOMPARE(pic.mid(54 + 4 * 234, 4), QByteArray("\0\x11\0\0", 4));     // 234: green 17
    QCOMPARE(pic.mid(54 + 4 * 235, 4), QByteArray("\xEE\0\0\0", 4));     // 235: blue 238
    QCOMPARE(pic.mid(54 + 4 * 254, 4), QByteArray("\x11\x11\x11\0", 4)); // 254: grey 17
    QCOMPARE(pic.mid(54 + 4 * 255, 4), QByteArray("\0\0\0\0", 4));       // 255: black
    // The pixels all hold index 255, the black entry of the table. The decoding tests rely on this
    // when they expect black.
    QCOMPARE(pic.mid(1078), QByteArray(256, '\xFF'));
}

void TestSnackFile::templatePictureDecodes() {
    const QByteArray doc = NewDocument();
    Bitmap picture;
    // sliced gives a view into doc without copying, so doc has to live through the call, and the
    // range must lie inside it.
    QVERIFY(picture.loadBmp(QByteArrayView(doc).sliced(904, 1334)));
    QCOMPARE(picture.width(), 16);
    // The table read from the file must equal the built-in one entry by entry, since pixel indexes
    // mean the same colours only then.
    QCOMPARE(picture.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(picture.pixel(0, 0), qRgb(0, 0, 0));
    // Written again, the picture is the same bytes apart from the colours-used field.
    QByteArray again = picture.toBmp();
    // The template holds 0 in this field, so whatever toBmp put there is overwritten before the
    // comparison. Dropping this line would make equal pictures compare as different.
    qToLittleEndian<quint32>(0, again.data() + 46);
    QCOMPARE(again, doc.mid(904, 1334));
}

// The rows sit on both sides of each jump in the numbering. Items 0 to 7 are their own codes; from
// item 8 the code is item + 93 (18 gives 111), from item 19 it is item + 94 as 112 is left out (34
// gives 128), and from item 35 it is item + 95 as 129 is left out (36 gives 131).
void TestSnackFile::kindMapping_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 0 << 0 << QStringLiteral("子供もの");
    QTest::newRow("last of own numbers") << 7 << 7 << QStringLiteral("便秘に有効");
    QTest::newRow("first action") << 8 << 101 << QStringLiteral("歩く");
    QTest::newRow("before the gap at 112") << 18 << 111 << QStringLiteral("暴れる");
    QTest::newRow("after the gap at 112") << 19 << 113 << QStringLiteral("暴れ寝る");
    QTest::newRow("before the gap at 129") << 34 << 128 << QStringLiteral("？？？");
    QTest::newRow("after the gap at 129") << 35 << 130 << QStringLiteral("持つ");
    QTest::newRow("last") << 36 << 131 << QStringLiteral("いやいや");
}

void TestSnackFile::kindMapping() {
    QFETCH(int, item);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(KindCodeOfItem(item), code);
    QCOMPARE(KindItemOfCode(code), item);
    // The table stores its texts as UTF-8, unlike the header's texts, which are cp932. The item is
    // used directly as the index, so the order of the table is part of the mapping.
    QCOMPARE(QString::fromUtf8(kKindTable[item].text), text);
    QCOMPARE(static_cast<int>(kKindTable[item].code), code);
    // The table and the range rule agree everywhere, and codes without an item map to none.
    for (int i = 0; i < kKindCount; ++i)
        QCOMPARE(KindCodeOfItem(i), static_cast<int>(kKindTable[i].code));
    // These codes lie just outside the runs: 8 and 100 bound the jump from 7 to 101, 112 and 129
    // are the gaps, and 132 follows the last code. A range rule that is off by one would give an
    // item for one of them.
    for (int c : {8, 100, 112, 129, 132, 255})
        QCOMPARE(KindItemOfCode(c), -1);
}

void TestSnackFile::noLimit() {
    // 0x8000 and 0x7FFF are neighbours, so together they pin the boundary: 0x7FFF is still a real
    // limit and 0x8000 is not. Zero is a real limit as well.
    QVERIFY(IsNoLimit(0x8000));
    QVERIFY(IsNoLimit(kNoLimit));
    QVERIFY(!IsNoLimit(0x7FFF));
    QVERIFY(!IsNoLimit(0));
}

void TestSnackFile::shownText() {
    LengthText text{};
    StoreBytes(text, QByteArray("abc"));
    QCOMPARE(ShownBytes(text), QByteArray("abc"));
    // The bytes of "abc" are still in place, so an empty result shows that the length is obeyed
    // even when text follows it.
    text.length = 0;
    QCOMPARE(ShownBytes(text), QByteArray());
    text.length = 10; // the length covers zero bytes: the text ends at the first of them
    QCOMPARE(ShownBytes(text), QByteArray("abc"));
    // The length is a single byte, so 300 bytes must be cut to 255. Storing 300 unchecked would
    // wrap round to 44.
    StoreBytes(text, QByteArray(300, 'x'));
    QCOMPARE(static_cast<int>(text.length), 255);
}

// Picture 1 declares its size in the four bytes after its "BM", at offset 906. Picture 2 is looked
// for from the declared end, 904 + 1334 = 2238 in the new document, and its "BM" may begin up to 3
// bytes later.
void TestSnackFile::locatePictures_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("size1");
    QTest::addColumn<int>("size2");

    const QByteArray doc = NewDocument();
    QTest::newRow("new document") << doc << true << 1334 << 1334;
    for (int gap = 1; gap <= 3; ++gap) {
        QByteArray gapped = doc;
        gapped.insert(904 + 1334, QByteArray(gap, 'x'));
        // The gap is counted into picture 1: with a gap of 2 the sizes are 1336 and 1334, so 904
        // plus the first size is where picture 2 begins.
        QTest::addRow("gap of %d", gap) << gapped << true << 1334 + gap << 1334;
    }
    QByteArray gap4 = doc;
    gap4.insert(904 + 1334, QByteArray(4, 'x'));
    QTest::newRow("gap of 4") << gap4 << false << -1 << -1;
    QByteArray big = doc;
    qToLittleEndian<qint32>(100001, big.data() + 906);
    QTest::newRow("declared 100001") << big << false << -1 << -1;
    QByteArray negative = doc;
    // 904 - 904 = 0, so a locator that trusted this size would look for picture 2 at the start of
    // the header.
    qToLittleEndian<qint32>(-904, negative.data() + 906);
    QTest::newRow("declared negative") << negative << false << -1 << -1;
    QByteArray past = doc;
    // 904 + 5000 = 5904 lies beyond the 3572 bytes of the document.
    qToLittleEndian<qint32>(5000, past.data() + 906);
    QTest::newRow("declared past the end") << past << false << -1 << -1;
    // The size field takes bytes 906 to 909, so 910 bytes are needed to read it and 909 are one
    // too few.
    QTest::newRow("too short for the size field") << doc.left(909) << false << -1 << -1;
    QTest::newRow("header only") << doc.left(904) << false << -1 << -1;
    // A "BM" that begins before the declared end is not picture 2.
    QByteArray early = doc;
    // The declared end becomes 2239, which is the "M" of picture 2. Its "B" at 2238 lies before
    // the point where the scan begins.
    qToLittleEndian<qint32>(1335, early.data() + 906);
    QTest::newRow("BM one byte early") << early << false << -1 << -1;
}

void TestSnackFile::locatePictures() {
    QFETCH(QByteArray, doc);
    QFETCH(bool, found);
    QFETCH(int, size1);
    QFETCH(int, size2);
    // Both sizes start at -1, the value the rows without pictures expect afterwards.
    int p1 = -1, p2 = -1;
    // The size is passed twice: first as the length of the buffer, then as the length of the
    // document. Here they are equal; locateNeverReadsPastTheDocument lets them differ in both
    // directions.
    QCOMPARE(LocatePictures(reinterpret_cast<const uint8_t *>(doc.constData()), static_cast<int>(doc.size()),
                            static_cast<int>(doc.size()), p1, p2),
             found);
    QCOMPARE(p1, size1);
    QCOMPARE(p2, size2);
}

void TestSnackFile::locateNeverReadsPastTheDocument() {
    // The document ends right where the scan would look; bytes after it in the buffer say "BM".
    QByteArray buffer = NewDocument().left(904 + 1334);
    // The size is taken before the bait is appended. With 2238 bytes of document, the "BM" at 2238
    // is inside the buffer but outside the document, so it must not count as picture 2.
    const int docSize = static_cast<int>(buffer.size());
    buffer += "BMBMBM";
    int p1 = -1, p2 = -1;
    QVERIFY(!LocatePictures(reinterpret_cast<const uint8_t *>(buffer.constData()),
                            static_cast<int>(buffer.size()), docSize, p1, p2));
    // A file size larger than the buffer only lets the buffer be read.
    QVERIFY(!LocatePictures(reinterpret_cast<const uint8_t *>(buffer.constData()), docSize, 1 << 20, p1, p2));
    QCOMPARE(p1, -1);
}

void TestSnackFile::readBytes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    // Read by its path with or without its stamp, or in one read by the name its folder's listing gave:
    // the result is the same.
    QTest::addColumn<QString>("how");
    // The accepted range is 904 to 65535 bytes, and the rows stand on both sides of each end. The
    // content does not matter to reading: a bare header and a file without pictures are both
    // accepted, and finding the pictures is left to the later steps.
    const std::pair<const char *, std::pair<int, int>> sizes[] = {
        {"empty", {0, SnackReadResult::Refused}},
        {"shorter than the header", {903, SnackReadResult::Refused}},
        {"header only", {904, SnackReadResult::Ok}},
        {"new document", {3572, SnackReadResult::Ok}},
        {"largest", {65535, SnackReadResult::Ok}},
        {"too large", {65536, SnackReadResult::Refused}},
        {"far too large", {100000, SnackReadResult::Refused}},
    };
    // Crosses the seven sizes with the three ways of reading, which gives 21 rows. The second part
    // of the row name keeps the names distinct.
    for (const char *how : {"by path", "by path, stamped", "listed"})
        for (const auto &[name, expected] : sizes)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(how))))
                << expected.first << expected.second << QString::fromLatin1(how);
}

// A refused file still reports its true size, and a stamp when one was asked for; just the buffer
// is left alone.
void TestSnackFile::readBytes() {
    QFETCH(int, size);
    QFETCH(int, status);
    QFETCH(QString, how);
    QTemporaryDir dir;
    // The bytes follow i * 7, which takes all 256 values before it repeats, so data that is
    // shifted or read in the wrong order does not compare equal, as it would with a constant fill.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7);
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.pac")));
    Write(dir.filePath(QStringLiteral("a.pac")), bytes);
    struct stat st;
    QVERIFY(::stat(path.constData(), &st) == 0);
    const bool stamped = how == QLatin1String("by path, stamped");
    // The fill of 0xAA is the mark for "not written": after a refusal the whole buffer must still
    // hold it.
    std::vector<uint8_t> buffer(kDocumentBufferSize, 0xAA);
    platform::FileStamp stamp;
    const platform::OpenFolder folder(dir.path());
    const SnackReadResult r = how == QLatin1String("listed")
                                  ? ReadListedSnackBytes(folder, "a.pac", buffer.data(), kDocumentBufferSize)
                                  : ReadSnackBytes(path, buffer.data(), kDocumentBufferSize,
                                                   SnackBuffer::KeepOnRefusal, stamped ? &stamp : nullptr);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.fileSize, size);
    if (status == SnackReadResult::Ok)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), size), bytes);
    else // refused files leave the buffer untouched
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
    if (stamped)
        QVERIFY(stamp == platform::StampOf(st));
}

void TestSnackFile::readMissingFile() {
    QTemporaryDir dir;
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const QString path = dir.filePath(QStringLiteral("gone.pac"));
    // Without the last two arguments the defaults apply. The buffer's content is not checked here,
    // only the status, the error and that no file appeared.
    const SnackReadResult r = ReadSnackBytes(QFile::encodeName(path), buffer.data(), kDocumentBufferSize);
    QCOMPARE(int(r.status), int(SnackReadResult::OpenFailed));
    QCOMPARE(r.err, ENOENT);
    QVERIFY(!QFile::exists(path)); // opening to read never creates
}

// A file read by its name in a folder held open: read and stamped like one read by its path, and a FIFO
// under a snack file's name refused at once, never waited on.
void TestSnackFile::readInOpenFolder() {
    QTemporaryDir dir;
    const QByteArray bytes = NewDocument();
    Write(dir.filePath(QStringLiteral("a.pac")), bytes);
    // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. A
    // reader that opened it in the ordinary way would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.pac"))).constData(), 0600), 0);
    const platform::OpenFolder folder(dir.path());
    QVERIFY(folder.ok());
    std::vector<uint8_t> buffer(kDocumentBufferSize, 0xAA);
    platform::FileStamp stamp;
    SnackReadResult r = ReadSnackBytes(folder, QByteArrayLiteral("a.pac"), buffer.data(), kDocumentBufferSize,
                                       SnackBuffer::KeepOnRefusal, &stamp);
    QCOMPARE(int(r.status), int(SnackReadResult::Ok));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), int(r.fileSize)), bytes);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(dir.filePath(QStringLiteral("a.pac"))).constData(), &st) == 0);
    QVERIFY(stamp == platform::StampOf(st));
    // The same stamp is passed again while it still holds the values of a.pac, so the size of -1
    // below shows that a failed read resets it.
    r = ReadSnackBytes(folder, QByteArrayLiteral("pipe.pac"), buffer.data(), kDocumentBufferSize,
                       SnackBuffer::KeepOnRefusal, &stamp);
    QCOMPARE(int(r.status), int(SnackReadResult::OpenFailed));
    QCOMPARE(r.err, EINVAL);
    QCOMPARE(stamp.size, int64_t(-1));
    // Read as a listed name (a FIFO put under it after the listing), it is not waited on either: with no
    // writer it reads as empty, and is refused with the buffer untouched.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    // Unlike the read by name above, this one does not report a failed open. The FIFO gives 0
    // bytes, and that falls under the rule for files shorter than the header.
    r = ReadListedSnackBytes(folder, QByteArrayLiteral("pipe.pac"), buffer.data(), kDocumentBufferSize);
    QCOMPARE(int(r.status), int(SnackReadResult::Refused));
    QCOMPARE(r.fileSize, int64_t(0));
    QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
}

// The names a watch reported, each once.
QStringList NamesIn(const platform::FolderWatch::Changes &changes) {
    QStringList names;
    for (const std::string &name : changes.names)
        names << QString::fromStdString(name);
    names.removeDuplicates();
    return names;
}

// A watch moved from one folder to another reports only the new folder's changes: what the first folder
// left in the queue is dropped, and so is the kernel's word that the first watch was removed.
void TestSnackFile::folderWatchMoves() {
    QTemporaryDir first, second;
    platform::FolderWatch watch;
    QVERIFY(watch.watch(first.path()));
    // take empties the queue, so each later take shows what happened since the one before. Here it
    // also shows that starting a watch reports nothing by itself.
    QCOMPARE(watch.take().any, false);
    Write(first.filePath(QStringLiteral("a.pac")), "a");
    platform::FolderWatch::Changes changes = watch.take();
    QVERIFY(changes.any && !changes.all);
    QCOMPARE(NamesIn(changes), QStringList{QStringLiteral("a.pac")});

    Write(first.filePath(QStringLiteral("b.pac")), "b"); // left in the queue
    // No take comes between the write of b.pac and this move, so its event is still waiting when
    // the watch changes folders. Taking it earlier would leave nothing to drop and the test would
    // prove nothing.
    QVERIFY(watch.watch(second.path()));
    changes = watch.take();
    QVERIFY(!changes.any && !changes.all);
    Write(first.filePath(QStringLiteral("c.pac")), "c"); // no longer watched
    Write(second.filePath(QStringLiteral("d.pac")), "d");
    changes = watch.take();
    QVERIFY(changes.any && !changes.all);
    QCOMPARE(NamesIn(changes), QStringList{QStringLiteral("d.pac")});

    // Back to the first folder: its earlier changes are not reported again.
    QVERIFY(watch.watch(first.path()));
    QVERIFY(!watch.take().any);
    // Stopped, nothing is watched: everything may have changed.
    watch.stop();
    QVERIFY(watch.take().all);
}

void TestSnackFile::saveNewAndOverwrite() {
    QTemporaryDir dir;
    // The name mixes Japanese characters with a space, so the path must survive its conversion to
    // the file system's encoding.
    const QString path = dir.filePath(QStringLiteral("おやつ ケーキ.pac"));
    const QByteArray first = NewDocument();
    QVERIFY(platform::SaveWholeFile(path, first.constData(), first.size()).ok());
    QCOMPARE(ReadAll(path), first);
    // The second content is shorter than the first, 1000 bytes against 3572, so a save that
    // overwrote the file without cutting it would leave the old tail and fail the comparison.
    const QByteArray second = first.left(1000);
    QVERIFY(platform::SaveWholeFile(path, second.constData(), second.size()).ok());
    QCOMPARE(ReadAll(path), second);
    // Hidden files are listed too, so a temporary file left beside the target would raise the
    // count to 2.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSnackFile::saveKeepsPermissions() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    Write(path, "old");
    // 0640 is not what a newly created file usually gets, so a save that replaces the target by a
    // new file has to carry the mode over. The mask 07777 below drops the file type bits that
    // st_mode also holds.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QVERIFY(platform::SaveWholeFile(path, "new", 3).ok());
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
}

// The folder itself can be written, so renaming a new file over the target would succeed there.
// The refusal must come from the target's own permissions, and it must come at the open stage,
// before a byte is changed.
void TestSnackFile::saveRefusesReadOnlyTarget() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    Write(path, "old");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const platform::SaveResult r = platform::SaveWholeFile(path, "new", 3);
    QCOMPARE(int(r.failedAt), int(platform::SaveStage::Open));
    QCOMPARE(r.err, EACCES);
    QCOMPARE(ReadAll(path), QByteArray("old"));
}

// The column's name can mislead: true selects the file size limit, which gives EFBIG, while false
// selects the injected ENOSPC.
void TestSnackFile::saveFailureLeavesTargetWhole_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("injected write error") << false;
    QTest::newRow("file size limit reached") << true;
}

void TestSnackFile::saveFailureLeavesTargetWhole() {
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    const QByteArray old = NewDocument();
    Write(path, old);
    // 20000 bytes are well over the limit of 4096, so the write has begun when it fails. They are
    // also unlike the old bytes, so even a partly replaced target shows up.
    const QByteArray fresh(20000, 'n');

    platform::SaveResult r;
    if (fullDisk) {
        // The process may write no file longer than 4096 bytes: the write stops part-way.
        struct rlimit saved;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one back without special rights.
        struct rlimit limit = saved;
        limit.rlim_cur = 4096;
        // SIGXFSZ at its default would end this test: the save itself must keep it from doing so.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        // The limit and the handler are put back right after this call and before the next check:
        // a failing check returns from the test at once and would leave the limit on the tests
        // that follow.
        r = platform::SaveWholeFile(path, fresh.constData(), fresh.size());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(r.err, EFBIG);
    } else {
        // The fault is armed first and takes effect inside the save that follows, so no other save
        // may come between the two lines.
        platform::InjectWriteFault(ENOSPC);
        r = platform::SaveWholeFile(path, fresh.constData(), fresh.size());
        QCOMPARE(r.err, ENOSPC);
    }
    QCOMPARE(int(r.failedAt), int(platform::SaveStage::Write));
    QCOMPARE(ReadAll(path), old);
    // Nothing half-written is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.pac")});
}

// In these rows a save cannot write a temporary file and rename it over the target. Names of 254
// or 255 bytes leave no room for a longer temporary name, and a locked folder takes no new entry.
// With a second link or another owner a rename would work, but it would part the two names or
// change the owner.
void TestSnackFile::saveWhereNoTempFileFits_data() {
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<bool>("lockedFolder");
    QTest::addColumn<bool>("otherOwner");
    QTest::newRow("254-byte name") << 254 << false << false << false;
    QTest::newRow("255-byte name") << 255 << false << false << false;
    QTest::newRow("folder that takes no new file") << 5 << false << true << false;
    QTest::newRow("file with a second hard link") << 5 << true << false << false;
    QTest::newRow("another user's file") << 5 << false << false << true;
}

void TestSnackFile::saveWhereNoTempFileFits() {
    QFETCH(int, nameLength);
    QFETCH(bool, hardLink);
    QFETCH(bool, lockedFolder);
    QFETCH(bool, otherOwner);
    QTemporaryDir dir;
    // The four bytes of ".pac" are part of the length: 255 gives 251 times "k", and 5 gives
    // "k.pac". The letters are ASCII, so characters and bytes are the same number.
    const QString name = QString(nameLength - 4, QLatin1Char('k')) + QStringLiteral(".pac");
    const QString path = dir.filePath(name);
    const QString link = dir.filePath(QStringLiteral("link.pac"));
    Write(path, NewDocument());
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    const uid_t nobody = 65534;
    if (otherOwner) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
    }
    // Taken after the chmod and the chown, so it records the owner and group that the save must
    // keep.
    struct stat before;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    // 3000 bytes are fewer than the 3572 already there, so a save that writes into the existing
    // file must also cut it to the new length.
    const QByteArray fresh(3000, 'n');
    platform::SaveResult r;
    {
        // Root may write to a folder whatever its mode says, so the process gives up that right
        // while this object lives. It is made after the chown and the chmod above, and the block
        // ends its life before the folder is opened up again, which QTemporaryDir needs to remove
        // the files.
        std::unique_ptr<RespectPermissions> respect;
        if (lockedFolder) {
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
            respect = std::make_unique<RespectPermissions>();
            if (!respect->active())
                QSKIP("cannot give up the right to write any folder");
        }
        r = platform::SaveWholeFile(path, fresh.constData(), fresh.size());
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QVERIFY2(r.ok(), qPrintable(QString::number(r.err)));
    QCOMPARE(ReadAll(path), fresh);
    // Reading through the second name shows whether the save wrote to the shared file: after a
    // rename, link.pac would still hold the old document.
    if (hardLink)
        QCOMPARE(ReadAll(link), fresh);
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(int(after.st_mode & 07777), 0664);
    QStringList expected{name};
    if (hardLink)
        expected.append(QStringLiteral("link.pac"));
    // The listing is requested in order of name, so the expected names have to be sorted as well.
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestSnackFile::inPlaceFailureWritesTheOldBytesBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    const QString link = dir.filePath(QStringLiteral("b.pac"));
    const QByteArray old = NewDocument();
    Write(path, old);
    // The second link makes this a file that must be written in place, so no untouched original
    // remains on disk when the write fails. The old bytes have to be put back, and both names must
    // show them.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    platform::InjectWriteFault(ENOSPC);
    const QByteArray fresh(20000, 'n');
    const platform::SaveResult r = platform::SaveWholeFile(path, fresh.constData(), fresh.size());
    QCOMPARE(int(r.failedAt), int(platform::SaveStage::Write));
    QCOMPARE(r.err, ENOSPC);
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(ReadAll(link), old);
}

void TestSnackFile::decodePictures_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("size1");
    QTest::addColumn<int>("size2");

    const QByteArray doc = NewDocument();
    QTest::newRow("new document") << doc << int(SnackPictures::None) << 1334 << 1334;
    QTest::newRow("empty") << QByteArray() << int(SnackPictures::TooShort) << 0 << 0;
    QTest::newRow("903 bytes") << doc.left(903) << int(SnackPictures::TooShort) << 0 << 0;
    QTest::newRow("header only") << doc.left(904) << int(SnackPictures::NotLocated) << 0 << 0;
    QTest::newRow("no second picture") << doc.left(904 + 1334) << int(SnackPictures::NotLocated) << 0 << 0;
    QByteArray broken1 = doc;
    // 18 is the offset of the width in a BMP. The size field at offset 2 is unchanged, so both
    // pictures are still located and their sizes reported, and it is the decoding that fails.
    qToLittleEndian<qint32>(-5, broken1.data() + 904 + 18); // width
    QTest::newRow("picture 1 does not decode")
        << broken1 << int(SnackPictures::Picture1Broken) << 1334 << 1334;
    QByteArray broken2 = doc;
    // Picture 2 still has its "BM", so it is located. Its size is the 100 bytes that are left, not
    // the 1334 it declares.
    broken2.truncate(904 + 1334 + 100);
    QTest::newRow("picture 2 cut short") << broken2 << int(SnackPictures::Picture2Broken) << 1334 << 100;
}

void TestSnackFile::decodePictures() {
    QFETCH(QByteArray, doc);
    QFETCH(int, problem);
    QFETCH(int, size1);
    QFETCH(int, size2);
    const SnackPictures pictures = DecodeSnackPictures(doc);
    QCOMPARE(int(pictures.problem), problem);
    QCOMPARE(pictures.picture1Size, size1);
    QCOMPARE(pictures.picture2Size, size2);
    // The header is filled as soon as 904 bytes are there, even when no picture can be located. A
    // shorter document has no header to compare.
    if (doc.size() >= kHeaderSize)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&pictures.header), kHeaderSize),
                 doc.left(kHeaderSize));
    // Picture 1 is kept when just picture 2 is broken, but a broken picture 1 leaves both null,
    // although the bytes of picture 2 are sound in that row.
    QCOMPARE(pictures.picture1.isNull(),
             problem != SnackPictures::None && problem != SnackPictures::Picture2Broken);
    QCOMPARE(pictures.picture2.isNull(), problem != SnackPictures::None);
    if (pictures.ok()) {
        QCOMPARE(pictures.picture1.width(), 16);
        QCOMPARE(pictures.picture1.pixel(3, 4), qRgb(0, 0, 0));
        QCOMPARE(pictures.picture2.height(), 16);
    }
}

// A 24-bit picture comes out with 8 bits per pixel and its colours, and the mask keeps its own size.
void TestSnackFile::decodePicturesKeepsDepthAndMask() {
    const QByteArray picture =
        bmpfixture::Rgb24(16, 16, [](int x, int) { return x < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
    const QByteArray mask =
        bmpfixture::Indexed(1, 8, 4, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, [](int x, int) { return x % 2; });
    const QByteArray doc = NewDocument().left(kHeaderSize) + picture + mask;
    const SnackPictures pictures = DecodeSnackPictures(doc);
    QVERIFY(pictures.ok());
    // The sizes are those of the bytes in the document, not of the decoded picture, which now has
    // 8 bits per pixel instead of 24.
    QCOMPARE(pictures.picture1Size, picture.size());
    QCOMPARE(pictures.picture2Size, mask.size());
    QCOMPARE(pictures.picture1.image().format(), QImage::Format_Indexed8);
    QCOMPARE(pictures.picture1.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(pictures.picture1.pixel(15, 15), qRgb(0, 0, 255));
    // A mask of 8 by 4 beside a picture of 16 by 16 is no decoding problem. The mismatch is
    // reported by CheckSnackBytes instead.
    QCOMPARE(pictures.picture2.width(), 8);
    QCOMPARE(pictures.picture2.height(), 4);
    QCOMPARE(pictures.picture2.pixel(1, 0), qRgb(255, 255, 255));
    QCOMPARE(pictures.picture2.pixel(0, 0), qRgb(0, 0, 0));
}

void TestSnackFile::storedPictureLength_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colours");
    QTest::newRow("new snack") << 16 << 16 << 256;
    QTest::newRow("one pixel") << 1 << 1 << 2;
    // Rows are padded to a multiple of 4 bytes, so a row of 5 pixels takes 8 bytes and one of 4001
    // takes 4004.
    QTest::newRow("odd width, padded rows") << 5 << 3 << 17;
    QTest::newRow("wide and low") << 4001 << 2 << 256;
    QTest::newRow("more than 256 colours keeps 256") << 7 << 9 << 300;
}

// The length a save stores, found without writing the picture, is the length of what it writes.
void TestSnackFile::storedPictureLength() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colours);
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    // Red counts up to 255 and then green takes over, so the 300 colours are all different and
    // cannot be merged into fewer.
    for (int i = 0; i < colours; ++i)
        table << qRgb(i % 256, i / 256, 0);
    image.setColorTable(table);
    image.fill(0);
    const Bitmap picture(image);
    QCOMPARE(StoredPictureLength(width, height, colours), StoredPictureBytes(picture).size());
}

// A snack file is at most 65535 bytes: the rule agrees with the file the save would make.
void TestSnackFile::picturesFitAtTheLimit() {
    // A picture takes 54 bytes, 4 for each colour and its padded rows. At side 176 that is 54 +
    // 1024 + 30976 = 32054, twice 64108, within the 64631 bytes left after the header. At 177 the
    // rows grow to 180 bytes, and two pictures of 32938 bytes make 65876, which is too much.
    QCOMPARE(LargestFittingSquare(256, 256), 176);
    const QByteArray header = NewDocument().left(kHeaderSize);
    const auto square = [](int side) {
        Bitmap b;
        b.resize(side, side);
        return b;
    };
    QVERIFY(PicturesFitSnackFile(square(176), square(176)));
    QVERIFY(!SnackBytesWithPictures(header, square(176), square(176)).isEmpty());
    QVERIFY(!PicturesFitSnackFile(square(177), square(177)));
    // An empty array is how SnackBytesWithPictures says that the pictures do not fit, so a caller
    // has to test for it before saving.
    QVERIFY(SnackBytesWithPictures(header, square(177), square(177)).isEmpty());
    // Exactly at the bound: 904 + both pictures = 65535 bytes.
    QVERIFY(StoredPicturesFit(64631 - 1000, 1000));
    QVERIFY(!StoredPicturesFit(64631 - 1000, 1001));
    // With 2 colours the table shrinks to 8 bytes: 54 + 8 + 180 * 179 = 32282, twice 64564, still
    // fits, while side 180 gives 64924.
    QCOMPARE(LargestFittingSquare(2, 2), 179);
}

// The expected lists are compared in order, so a row with two problems also fixes the sequence in
// which they are reported.
void TestSnackFile::checkBytes_data() {
    using P = SnackProblem;
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QVector<SnackProblem>>("problems");

    const QByteArray doc = NewDocument();
    QTest::newRow("new document") << doc << QVector<P>{};
    QByteArray gapped = doc;
    gapped.insert(904 + 1334, QByteArray(3, 'x'));
    QTest::newRow("gap of 3 before picture 2") << gapped << QVector<P>{};
    QTest::newRow("empty") << QByteArray() << QVector<P>{P::Empty};
    QTest::newRow("903 bytes") << doc.left(903) << QVector<P>{P::TooShort};
    QTest::newRow("header only") << doc.left(904) << QVector<P>{P::NoPicture1};
    QByteArray noBm = doc;
    noBm[904] = 'X';
    QTest::newRow("no BM after the header") << noBm << QVector<P>{P::NoPicture1};
    QTest::newRow("no picture 2") << doc.left(904 + 1334) << QVector<P>{P::NoPicture2};
    QByteArray broken1 = doc;
    qToLittleEndian<qint32>(-5, broken1.data() + 904 + 18);
    QTest::newRow("picture 1 broken") << broken1 << QVector<P>{P::Picture1Broken};
    QTest::newRow("picture 2 cut short") << doc.left(904 + 1334 + 100) << QVector<P>{P::Picture2Broken};
    // Both faults are reported together here, whereas DecodeSnackPictures gives a single problem
    // for a document.
    QByteArray bothBroken = broken1.left(904 + 1334 + 100);
    QTest::newRow("both broken") << bothBroken << QVector<P>{P::Picture1Broken, P::Picture2Broken};
    const QByteArray smallMask =
        bmpfixture::Indexed(8, 8, 8, Bitmap::halftoneTable(), [](int, int) { return 255; });
    QTest::newRow("mask of another size")
        << doc.left(904 + 1334) + smallMask << QVector<P>{P::MaskSizeMismatch};
    QTest::newRow("bytes after the pictures") << doc + QByteArray(5, 'z') << QVector<P>{P::TrailingBytes};
    // The filling brings the document to 65536 bytes, one more than allowed. It also lies behind
    // picture 2, hence the second problem.
    QByteArray tooLong = doc + QByteArray(65536 - doc.size(), 'z');
    QTest::newRow("65536 bytes") << tooLong << QVector<P>{P::TooLong, P::TrailingBytes};
    // Sound pictures behind a header that is not a snack's: a zeroed header, a proxy script's text.
    QByteArray zeroHeader = doc;
    zeroHeader.replace(0, 904, QByteArray(904, '\0'));
    QTest::newRow("all-zero header") << zeroHeader << QVector<P>{P::NoSignature};
    QByteArray lowerCase = doc;
    lowerCase.replace(4, 4, "pgac");
    QTest::newRow("signature in lower case") << lowerCase << QVector<P>{P::NoSignature};
}

void TestSnackFile::checkBytes() {
    QFETCH(QByteArray, doc);
    QFETCH(QVector<SnackProblem>, problems);
    QCOMPARE(CheckSnackBytes(doc), problems);
    // A problem needs both a text and a code, so a new value of SnackProblem should get a row in
    // the table above to be covered here.
    for (SnackProblem problem : problems) {
        QVERIFY(!SnackProblemText(problem).isEmpty());
        QVERIFY(qstrlen(SnackProblemCode(problem)) > 0);
    }
}

// On disk, a file too long for the document is refused by its length without being read.
void TestSnackFile::checkFile() {
    QTemporaryDir dir;
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const QString good = dir.filePath(QStringLiteral("good.pac"));
    const QString big = dir.filePath(QStringLiteral("big.pac"));
    const QString missing = dir.filePath(QStringLiteral("missing.pac"));
    Write(good, NewDocument());
    // The file has 73572 bytes and ends in trailing bytes, but TooLong is the one problem
    // expected: its content is not read, so nothing can be said about the pictures.
    Write(big, NewDocument() + QByteArray(70000, 'z'));
    SnackFileCheck check = CheckSnackFile(good, buffer.data());
    QVERIFY(check.sound());
    QCOMPARE(check.fileSize, 3572);
    check = CheckSnackFile(big, buffer.data());
    QCOMPARE(check.problems, QVector<SnackProblem>{SnackProblem::TooLong});
    // Whatever the buffer held before does not count towards a file that is refused for its length.
    for (const auto &[bytes, problem] :
         {std::pair{QByteArray(), SnackProblem::Empty},
          std::pair{NewDocument().left(903), SnackProblem::TooShort},
          std::pair{NewDocument() + QByteArray(61964, 'z'), SnackProblem::TooLong}}) {
        // The buffer still holds the sound document read from good.pac at the start. If a refused
        // file were judged by it, the list of problems would be wrong.
        Write(good, bytes);
        check = CheckSnackFile(good, buffer.data());
        QCOMPARE(check.problems, QVector<SnackProblem>{problem});
    }
    check = CheckSnackFile(missing, buffer.data());
    QVERIFY(!check.opened);
    QCOMPARE(check.err, ENOENT);
    // A file that could not be opened is not sound, so a caller who asks just sound() does not
    // take a missing file for a good one.
    QVERIFY(!check.sound());
}

// Supplies main with a QCoreApplication, so the tests run without a display; QImage needs none.
// The moc output is included below because the class with Q_OBJECT is declared in a source file,
// not in a header.
QTEST_GUILESS_MAIN(TestSnackFile)
#include "tst_snackfile.moc"
