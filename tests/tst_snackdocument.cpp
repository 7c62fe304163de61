/*
 * Exercises SnackDocument, one fixed buffer holding a header and two BMP pictures back to back,
 * through its whole cycle: bytes go into the buffer, takePictures decodes them, storePictures
 * encodes them again behind the header. Small helpers build input files from the new-document
 * template and generated bitmaps, and the expected results come from free functions such as
 * SnackBytesWithPictures and StoredPictureBytes. The buffer, the file size and the two picture
 * sizes are state the steps share, so the tests check both what a step changes and what a failed
 * step leaves alone. The last tests cover the modified flag and the identity that a save compares
 * with the file on disk.
 */
#include "bmpfixture.h"
#include "platform/bitmap.h"
#include "platform/savefile.h"
#include "snackfile/snackdocument.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

namespace {
// CopyNewDocument gets only a pointer and no length, so the array must already have the full
// kNewDocumentSize.
QByteArray NewDocument() {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}

// Takes the template's header and appends the pictures without a gap, so picture 2 starts at
// kHeaderSize + picture1.size(). No sizes are written into the header here; the second picture can
// be found only through the size the first BMP declares.
QByteArray WithPictures(const QByteArray &picture1, const QByteArray &picture2) {
    return NewDocument().left(kHeaderSize) + picture1 + picture2;
}

// An 8-bit picture of this size over the halftone table, every pixel told apart from its neighbours.
QByteArray Picture(int width, int height) {
    // One step right changes the index by 7 and one step down by 13, neither a multiple of 216, so
    // a shifted or swapped row or column shows up as a pixel mismatch.
    return bmpfixture::Indexed(8, width, height, Bitmap::halftoneTable(),
                               [](int x, int y) { return (x * 7 + y * 13) % 216; });
}

// A mask of this size: black and white in a checkerboard.
QByteArray Mask(int width, int height) {
    return bmpfixture::Indexed(1, width, height, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                               [](int x, int y) { return (x + y) % 2; });
}

// Puts the bytes of a file into the document as a read does.
void Load(SnackDocument &document, const QByteArray &bytes) {
    // The bytes must fit the document's buffer. Whatever an earlier document left behind the new
    // file size stays in the buffer, and the decoded pictures change only with the next
    // takePictures.
    std::memcpy(document.buffer(), bytes.constData(), static_cast<size_t>(bytes.size()));
    document.setFileSize(static_cast<int>(bytes.size()));
}

// Returns a deep copy, so a result stays valid as a snapshot after later stores rewrite the
// buffer.
QByteArray FileBytes(const SnackDocument &document) {
    return QByteArray(reinterpret_cast<const char *>(document.buffer()), document.fileSize());
}

// The sizes come first: a failed QCOMPARE returns from this helper, so the loop never asks b for a
// pixel outside it. It returns only from the helper, though; the calling test runs on with the
// failure recorded.
void ComparePixels(const Bitmap &a, const Bitmap &b) {
    QCOMPARE(a.width(), b.width());
    QCOMPARE(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            QCOMPARE(a.pixel(x, y), b.pixel(x, y));
}

// Bytes that do not load give a null Bitmap, which then fails the size check against any picture
// that did load.
Bitmap Decoded(const QByteArray &bmp) {
    Bitmap picture;
    if (!picture.loadBmp(bmp))
        return Bitmap();
    return picture;
}
} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name plus _data,
// calling it once per row. Renaming one of a pair without the other leaves QFETCH without its
// columns.
class TestSnackDocument : public QObject {
    Q_OBJECT
private slots:
    void startsEmpty();
    void newDocument();
    void roundTrip_data();
    void roundTrip();
    void brokenPicturesKeepWhatTheyHeld_data();
    void brokenPicturesKeepWhatTheyHeld();
    void pictureAtStaysInTheBuffer_data();
    void pictureAtStaysInTheBuffer();
    void storeProblems_data();
    void storeProblems();
    void modifiedIsTheCallersToClear();
    void identityAsRead();
};

void TestSnackDocument::startsEmpty() {
    const SnackDocument document;
    QCOMPARE(document.fileSize(), 0);
    QVERIFY(document.picture1().isNull());
    QVERIFY(document.picture2().isNull());
    QVERIFY(!document.modified());
    QVERIFY(!document.identity().exists);
}

void TestSnackDocument::newDocument() {
    SnackDocument document;
    document.startNew();
    // startNew fills the buffer and the file size but is followed by an explicit takePictures, the
    // step that yields the decoded pictures and their sizes.
    QCOMPARE(FileBytes(document), NewDocument());
    QCOMPARE(document.takePictures(), SnackPictures::None);
    QCOMPARE(document.picture1Size(), kTemplatePictureSize);
    QCOMPARE(document.picture2Size(), kTemplatePictureSize);
    QCOMPARE(document.picture1().width(), 16);
    QCOMPARE(document.picture2().height(), 16);
    // Stored again untouched, the template comes back byte for byte.
    QVERIFY(document.storePictures().ok());
    QCOMPARE(FileBytes(document), NewDocument());
}

void TestSnackDocument::roundTrip_data() {
    QTest::addColumn<QByteArray>("picture1");
    QTest::addColumn<QByteArray>("picture2");
    // The arguments match the colour counts of the two pictures, 256 for the picture and 2 for the
    // mask, so this row fills the buffer as far as two equal squares can.
    const int largest = LargestFittingSquare(256, 2);
    QTest::newRow("1 x 1") << Picture(1, 1) << Mask(1, 1);
    QTest::newRow("16 x 16") << Picture(16, 16) << Mask(16, 16);
    // BMP rows are padded to four bytes: 17 pixels take 20 bytes at 8 bits, and 17 bits take 4
    // bytes in the mask.
    QTest::newRow("rows padded (17 x 3)") << Picture(17, 3) << Mask(17, 3);
    QTest::newRow("one row (200 x 1)") << Picture(200, 1) << Mask(200, 1);
    QTest::newRow("one column (1 x 200)") << Picture(1, 200) << Mask(1, 200);
    QTest::newRow("mask of another size") << Picture(16, 16) << Mask(5, 9);
    QTest::newRow("largest square") << Picture(largest, largest) << Mask(largest, largest);
    // Only 16 colours exist at 4 bits, hence the first 16 table entries and indices taken modulo
    // 16.
    QTest::newRow("4-bit picture") << bmpfixture::Indexed(4, 10, 7, Bitmap::halftoneTable().mid(0, 16),
                                                          [](int x, int y) { return (x + 3 * y) % 16; })
                                   << Mask(10, 7);
    // The index x * 5 + y runs from 0 to 29 over 6 x 5 pixels without repeating, so each pixel
    // reads its own table entry.
    QTest::newRow("24-bit picture") << bmpfixture::Rgb24(6, 5, [](int x, int y) {
        return Bitmap::halftoneTable().at(x * 5 + y);
    }) << Mask(6, 5);
}

void TestSnackDocument::roundTrip() {
    QFETCH(QByteArray, picture1);
    QFETCH(QByteArray, picture2);
    const QByteArray file = WithPictures(picture1, picture2);
    SnackDocument document;
    Load(document, file);
    QCOMPARE(document.takePictures(), SnackPictures::None);
    // After a read the sizes are those of the BMPs as they lie in the file, before anything is
    // encoded again.
    QCOMPARE(document.picture1Size(), picture1.size());
    QCOMPARE(document.picture2Size(), picture2.size());
    ComparePixels(document.picture1(), Decoded(picture1));
    ComparePixels(document.picture2(), Decoded(picture2));

    // Stored as the command line stores them, behind the header as read.
    QVERIFY(document.storePictures().ok());
    const QByteArray stored = FileBytes(document);
    // The comparison is with freshly encoded bytes, not with the file read, because a store writes
    // its own encoding of the pictures. Only the header is expected to pass through unchanged.
    QCOMPARE(stored, SnackBytesWithPictures(QByteArrayView(file).first(kHeaderSize), document.picture1(),
                                            document.picture2()));
    QCOMPARE(document.picture1Size(), StoredPictureBytes(document.picture1()).size());
    QCOMPARE(document.fileSize(), kHeaderSize + document.picture1Size() + document.picture2Size());

    // Read back, the pictures are the same; stored again, the bytes are too.
    SnackDocument again;
    // A fresh document is used so that the pictures can come only from the stored bytes, not from
    // what the first document still holds.
    Load(again, stored);
    QCOMPARE(again.takePictures(), SnackPictures::None);
    ComparePixels(again.picture1(), Decoded(picture1));
    ComparePixels(again.picture2(), Decoded(picture2));
    QVERIFY(again.storePictures().ok());
    QCOMPARE(FileBytes(again), stored);
}

void TestSnackDocument::brokenPicturesKeepWhatTheyHeld_data() {
    QTest::addColumn<QByteArray>("file");
    // The enum travels as an int, which a test column holds without any further type declaration.
    QTest::addColumn<int>("problem");
    QTest::addColumn<bool>("picture1Taken");
    QTest::addColumn<int>("size1");
    QTest::addColumn<int>("size2");
    // "BM" and a declared size, but no bitmap behind them.
    QByteArray junk = QByteArray("BM") + QByteArray(98, '\x7F');
    // A BMP keeps its file size as a little-endian 32-bit number at offset 2. Declaring 100, the
    // true length of the junk, lets the next picture be located right behind it, so the failure
    // comes from decoding and not from locating.
    qToLittleEndian<qint32>(100, junk.data() + 2);
    const int picture = static_cast<int>(Picture(3, 3).size());
    const int mask = static_cast<int>(Mask(3, 3).size());
    // The mask behind the junk is intact, yet the test expects the old picture 2 to stay. Both
    // sizes still become those found in the file, 100 and the mask's length.
    QTest::newRow("picture 1 broken")
        << WithPictures(junk, Mask(3, 3)) << int(SnackPictures::Picture1Broken) << false << 100 << mask;
    // Here picture 1 is replaced although picture 2 fails, so the document ends up with a new
    // picture 1 beside the old picture 2.
    QTest::newRow("picture 2 broken")
        << WithPictures(Picture(3, 3), junk) << int(SnackPictures::Picture2Broken) << true << picture << 100;
    // The sizes of pictures that are not found stay those of the pictures before.
    QTest::newRow("not located") << NewDocument().left(kHeaderSize) + QByteArray(200, 'x')
                                 << int(SnackPictures::NotLocated) << false << kTemplatePictureSize
                                 << kTemplatePictureSize;
    // The 100 bytes equal the start of the template already in the buffer, and the rest of it
    // still lies behind them. Only the file size can reveal that this document is too short.
    QTest::newRow("shorter than a header") << NewDocument().left(100) << int(SnackPictures::TooShort) << false
                                           << kTemplatePictureSize << kTemplatePictureSize;
}

void TestSnackDocument::brokenPicturesKeepWhatTheyHeld() {
    QFETCH(QByteArray, file);
    QFETCH(int, problem);
    QFETCH(bool, picture1Taken);
    QFETCH(int, size1);
    QFETCH(int, size2);
    SnackDocument document;
    document.startNew();
    QCOMPARE(document.takePictures(), SnackPictures::None);
    // Copies are taken before the load so that the later comparison has something independent of
    // the document's own pictures.
    const Bitmap before1 = document.picture1();
    const Bitmap before2 = document.picture2();

    Load(document, file);
    QCOMPARE(int(document.takePictures()), problem);
    // The 3 x 3 picture here must match the one in the row that sets picture1Taken. Picture 2 is
    // expected unchanged in all four rows.
    ComparePixels(document.picture1(), picture1Taken ? Decoded(Picture(3, 3)) : before1);
    ComparePixels(document.picture2(), before2);
    QCOMPARE(document.picture1Size(), size1);
    QCOMPARE(document.picture2Size(), size2);
}

void TestSnackDocument::pictureAtStaysInTheBuffer_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("found");
    QTest::newRow("picture 1") << kHeaderSize << kTemplatePictureSize << true;
    QTest::newRow("picture 2") << kHeaderSize + kTemplatePictureSize << kTemplatePictureSize << true;
    QTest::newRow("not a picture") << 0 << kTemplatePictureSize << false;
    QTest::newRow("negative offset") << -1 << kTemplatePictureSize << false;
    QTest::newRow("negative length") << kHeaderSize << -1 << false;
    // The test puts the first 10 bytes of a real picture at this offset, so the start looks right
    // and only the length runs past the end.
    QTest::newRow("past the buffer") << kDocumentBufferSize - 10 << kTemplatePictureSize << false;
    // A length of zero reads nothing, so this row checks that the offset is tested by itself.
    QTest::newRow("offset past the buffer") << kDocumentBufferSize + 1 << 0 << false;
}

void TestSnackDocument::pictureAtStaysInTheBuffer() {
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(bool, found);
    SnackDocument document;
    document.startNew();
    // A picture's bytes copied to the end of the buffer, cut by its end: never read past it.
    std::memcpy(document.buffer() + kDocumentBufferSize - 10, document.buffer() + kHeaderSize, 10);
    // takePictures has not been called: pictureAt decodes straight from the buffer at the given
    // place.
    const Bitmap picture = document.pictureAt(offset, length);
    QCOMPARE(!picture.isNull(), found);
    if (found)
        QCOMPARE(picture.width(), 16);
}

void TestSnackDocument::storeProblems_data() {
    QTest::addColumn<QImage>("picture1");
    QTest::addColumn<QImage>("picture2");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("picture");
    const auto square = [](int side) {
        QImage image(side, side, QImage::Format_Indexed8);
        image.setColorTable(Bitmap::halftoneTable());
        image.fill(5);
        return image;
    };
    // Both pictures have 256 colours here, unlike the mask in the round trip, so both colour
    // tables count against the space.
    const int largest = LargestFittingSquare(256, 256);
    QTest::newRow("largest squares fit")
        << square(largest) << square(largest) << int(SnackDocument::Stored::None) << 0;
    // The last column is the index of the picture at fault, 0 for picture 1 and 1 for picture 2.
    // It is also 0 when nothing failed.
    QTest::newRow("no picture 1") << QImage() << square(16) << int(SnackDocument::Stored::NoPicture) << 0;
    QTest::newRow("no picture 2") << square(16) << QImage() << int(SnackDocument::Stored::NoPicture) << 1;
    // 254 x 254: 1078 + 254 * 254 bytes, past the buffer alone.
    QTest::newRow("picture 1 too large")
        << square(254) << square(16) << int(SnackDocument::Stored::TooLarge) << 0;
    // Two problems at once: the size of picture 1 is reported ahead of the missing picture 2,
    // which fixes the order of the checks.
    QTest::newRow("too large with no picture 2")
        << square(254) << QImage() << int(SnackDocument::Stored::TooLarge) << 0;
    // Picture 1 is not blamed, since it fits alone; the space runs out only when the second square
    // of the same size follows it.
    QTest::newRow("picture 2 too large behind picture 1")
        << square(largest + 1) << square(largest + 1) << int(SnackDocument::Stored::TooLarge) << 1;
}

void TestSnackDocument::storeProblems() {
    QFETCH(QImage, picture1);
    QFETCH(QImage, picture2);
    QFETCH(int, problem);
    QFETCH(int, picture);
    SnackDocument document;
    document.startNew();
    QCOMPARE(document.takePictures(), SnackPictures::None);
    // The whole buffer is kept, not just the file's bytes, so a stray write behind the end of the
    // file would be noticed too. It is taken before setPictures and serves both as the header
    // source on success and as the reference on failure.
    const QByteArray before(reinterpret_cast<const char *>(document.buffer()), kDocumentBufferSize);
    document.setPictures(picture1.isNull() ? Bitmap() : Bitmap(picture1),
                         picture2.isNull() ? Bitmap() : Bitmap(picture2));
    const SnackDocument::Stored stored = document.storePictures();
    QCOMPARE(int(stored.problem), problem);
    QCOMPARE(stored.picture, picture);
    if (stored.ok()) {
        QVERIFY(document.fileSize() < kDocumentBufferSize);
        QCOMPARE(FileBytes(document), SnackBytesWithPictures(QByteArrayView(before).first(kHeaderSize),
                                                             Bitmap(picture1), Bitmap(picture2)));
        return;
    }
    // Nothing of a failed store reaches the buffer or the sizes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(document.buffer()), kDocumentBufferSize), before);
    QCOMPARE(document.fileSize(), kNewDocumentSize);
    QCOMPARE(document.picture1Size(), kTemplatePictureSize);
    QCOMPARE(document.picture2Size(), kTemplatePictureSize);
}

void TestSnackDocument::modifiedIsTheCallersToClear() {
    // Loading, storing and starting anew leave the flag alone: a failed save keeps the document
    // modified, and the window clears it when a file is opened.
    SnackDocument document;
    document.setModified(true);
    document.startNew();
    QVERIFY(document.modified());
    QCOMPARE(document.takePictures(), SnackPictures::None);
    QVERIFY(document.storePictures().ok());
    QVERIFY(document.modified());
    // Null pictures are the simplest way to make the next store fail, which shows that a failed
    // store keeps the flag as a successful one does.
    document.setPictures(Bitmap(), Bitmap());
    QVERIFY(!document.storePictures().ok());
    QVERIFY(document.modified());
    document.setModified(false);
    QVERIFY(!document.modified());
}

void TestSnackDocument::identityAsRead() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The inner block closes the file at its end, so the bytes are on disk before ReadSnackBytes
    // opens it.
    const QString path = dir.filePath(QStringLiteral("a.pac"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The 8-bit picture is 1078 bytes of headers and colour table plus 4 rows of 4 bytes; the
        // mask is 62 bytes plus 4 rows padded from 4 bits to 4 bytes.
        QCOMPARE(file.write(WithPictures(Picture(4, 4), Mask(4, 4))),
                 qint64(kHeaderSize + 1078 + 16 + 62 + 16));
    }
    SnackDocument document;
    platform::FileStamp stamp;
    const SnackReadResult read = ReadSnackBytes(QFile::encodeName(path), document.buffer(),
                                                kDocumentBufferSize, SnackBuffer::KeepOnRefusal, &stamp);
    QCOMPARE(read.status, SnackReadResult::Ok);
    // identifyAs receives only the stamp, so the buffer and file size must describe the file as
    // read before it is called. It must also come before storePictures, which rewrites the buffer
    // the digest is compared with.
    document.setFileSize(static_cast<int>(read.fileSize));
    document.identifyAs(stamp);
    QVERIFY(document.identity().exists);
    QVERIFY(document.identity().stamp == stamp);
    QCOMPARE(document.identity().digest,
             platform::StateOfBytes(stamp, document.buffer(), read.fileSize).digest);
    QVERIFY(!document.identity().digest.isEmpty());

    // The identity is what a save checks the file against: the file as read is written over...
    QVERIFY(document.takePictures() == SnackPictures::None);
    QVERIFY(document.storePictures().ok());
    platform::SaveOptions options;
    // The option points at the document's own identity, so the document must outlive the saves
    // that use it.
    options.expected = &document.identity();
    QVERIFY(platform::SaveWholeFile(path, document.buffer(), document.fileSize(), options).ok());
    // ...and a file another program changed since then is not.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(NewDocument()) > 0);
    }
    const platform::SaveResult changed =
        platform::SaveWholeFile(path, document.buffer(), document.fileSize(), options);
    QCOMPARE(changed.failedAt, platform::SaveStage::Changed);
    // The refused save left the other writer's bytes in place: the file still has the size of the
    // template.
    QCOMPARE(QFile(path).size(), qint64(kNewDocumentSize));

    // A read with no stamp, and a new document, have no file.
    document.identifyAs(platform::FileStamp());
    QVERIFY(!document.identity().exists);
    // The identity is set again first, so that startNew has one to clear.
    document.identifyAs(stamp);
    document.startNew();
    QVERIFY(!document.identity().exists);
}

// The test class is declared in this source file, so its generated meta-object code is included
// right after the main function; without it the class would not link.
QTEST_MAIN(TestSnackDocument)
#include "tst_snackdocument.moc"
