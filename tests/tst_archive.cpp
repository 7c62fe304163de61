// Snack archives: the core reader over archives made by real archivers (tests/data, remade by
// tests/data/make_archives.sh) and over hostile ones that libarchive's own writer makes here, then
// tastrell-cli's info, check and unpack over them.
#include "browse/archivefolder.h"
#include "cli/clicommands.h"
#include "platform/sjis.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackunpack.h"
#include "testsupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

// TASTRELL_SOURCE_DIR is a string literal that the compiler joins to the folder name, so the data
// is read from the source tree whatever the working directory is.
QByteArray DataFile(const char *name) {
    return fixture::ReadFile(QStringLiteral(TASTRELL_SOURCE_DIR "/tests/data/") + QLatin1String(name));
}

QByteArray Sjis(const QString &text) {
    return ToCp932(text);
}

// One entry of an archive written by libarchive.
struct Item {
    // Needed for vectors of blank items, as in tooManyEntries, and for links, which are filled in
    // field by field. The two-argument constructor is what lets tests write {"a.pac", snack}.
    Item() = default;
    Item(const QByteArray &name, const QByteArray &data) : name(name), data(data) {}
    QByteArray name; // stored as given
    QByteArray data;
    int type = AE_IFREG;
    QByteArray link; // a symbolic link's target, or with hard, a hard link's
    bool hard = false;
    // When false, the header of a regular file is written without a size.
    bool declareSize = true;
};

// An archive in memory, written by libarchive: format "zip" or "pax"; options such as
// "zip:compression=store" or "zip:encryption=zipcrypt" (with the passphrase "secret").
QByteArray WriteArchive(const char *format, const std::vector<Item> &items, const char *options = nullptr) {
    archive *a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    if (options) {
        archive_write_set_options(a, options);
        archive_write_set_passphrase(a, "secret");
    }
    // Names go in as bytes: the writer's conversion would otherwise reject Shift-JIS.
    archive_write_set_format_option(a, "zip", "hdrcharset", "ISO-8859-1");
    // The buffer cannot grow while libarchive writes into it, so its size is reckoned first: 1
    // MiB, plus the data, plus 256 bytes an entry for headers. For 100,000 empty entries that is
    // 1,048,576 + 25,600,000 = 26,648,576 bytes.
    size_t capacity = 1 << 20;
    for (const Item &item : items)
        capacity += size_t(item.data.size()) + 256;
    QByteArray out(qsizetype(capacity), '\0');
    size_t used = 0;
    archive_write_open_memory(a, out.data(), capacity, &used);
    for (const Item &item : items) {
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, item.name.constData());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        if (!item.link.isEmpty()) {
            if (item.hard)
                archive_entry_copy_hardlink(entry, item.link.constData());
            else
                archive_entry_copy_symlink(entry, item.link.constData());
        }
        if (item.type == AE_IFREG && item.declareSize)
            archive_entry_set_size(entry, item.data.size());
        archive_write_header(a, entry);
        if (!item.data.isEmpty())
            archive_write_data(a, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as a ZIP's central directory, and brings the
    // used count up to date. The truncation below therefore has to come after it.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

// Returns the first entry whose decoded path matches, or null. The pointer leads into the listing,
// so it is good only as long as that listing lives.
const ArchiveEntry *Find(const ArchiveListing &listing, const QString &shown) {
    for (const ArchiveEntry &entry : listing.entries)
        if (entry.shownPath() == shown)
            return &entry;
    return nullptr;
}

// The header is read in place from the start of the bytes, so they must be long enough to hold
// one.
QString SnackName(const QByteArray &bytes) {
    return FromCp932(ShownBytes(HeaderOf(reinterpret_cast<const uint8_t *>(bytes.constData())).name));
}

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// tastrell-cli in this process, its output through temporary files.
CliRun RunCli(const QList<QByteArray> &words) {
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    // The program's own name comes first, as in argv.
    QList<QByteArray> arguments = {"tastrell-cli"};
    arguments += words;
    CliRun run;
    // The leading :: picks the program's function; without it the name would resolve to this
    // wrapper.
    run.status = ::RunCli(arguments, out, err, stdin);
    // Reads a stream from its start to its end as UTF-8. It also closes the stream, which deletes
    // the temporary file, so it can be used once for each.
    const auto text = [](FILE *f) {
        std::fflush(f);
        std::rewind(f);
        QByteArray bytes;
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, qsizetype(n));
        std::fclose(f);
        return QString::fromUtf8(bytes);
    };
    run.out = text(out);
    run.err = text(err);
    return run;
}

// Every file under folder, as relative paths (the system's bytes), sorted.
QList<QByteArray> FilesUnder(const QByteArray &folder) {
    QList<QByteArray> files;
    // A std::function, because a lambda held in auto could not call itself by name.
    std::function<void(const QByteArray &, const QByteArray &)> walk = [&](const QByteArray &path,
                                                                           const QByteArray &prefix) {
        const QDir dir(QFile::decodeName(path));
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QByteArray bytes = QFile::encodeName(name);
            struct stat st;
            // lstat does not follow links, so a link to a folder is listed as a file and not
            // walked into. Folders themselves are never listed, so an empty one leaves no trace in
            // the result.
            if (::lstat((path + '/' + bytes).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                walk(path + '/' + bytes, prefix + bytes + '/');
            else
                files.append(prefix + bytes);
        }
    };
    walk(folder, QByteArray());
    // The order is by bytes, which fixes the order of expected lists: "お" is E3 81 8A, "ケ" E3 82
    // B1 and "ソ" E3 82 BD, so the sub-folder comes before both snacks beside it.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// The first group of slots calls the archive functions directly on bytes or files; the second goes
// through the command line. Of these, realProgram starts the built program, while the others call
// its entry function inside this process through the RunCli helper.
class TestArchive : public QObject {
    Q_OBJECT

private slots:
    void realArchives_data();
    void realArchives();
    void shiftJisNamesInZip();
    void otherFormats_data();
    void otherFormats();
    void hostileEntries_data();
    void hostileEntries();
    void leftOutOfFolder_data();
    void leftOutOfFolder();
    void damagedArchives_data();
    void damagedArchives();
    void tooManyEntries();
    void unpackNames_data();
    void unpackNames();
    void isArchiveFile();
    void unpackArchive();

    void realProgram();
    void cliCheck();
    void cliCheckJson();
    void cliInfoEntry();
    void cliUnpack();
    void cliUnpackRefusesWholeArchive_data();
    void cliUnpackRefusesWholeArchive();
    void cliUnpackKeepsExistingFiles();
    void cliUnpackNotThroughLinks();
    void cliUnpackAll();
};

void TestArchive::realArchives_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("lzh lh5, Shift-JIS names (jLHA)") << DataFile("snacks.lzh");
    QTest::newRow("lzh lh5, header level 0") << DataFile("snacks-level0.lzh");
    QTest::newRow("zip, Shift-JIS names without the UTF-8 flag (Info-ZIP)") << DataFile("snacks-sjis.zip");
    QTest::newRow("zip, UTF-8 names with the UTF-8 flag") << DataFile("snacks-utf8.zip");
}

// The snacks are told by content, their names decoded as written, "ソ" (83 5C) whole, the sub-folder
// kept in the inner path, the bytes those of the template with the names set by make_archives.sh.
void TestArchive::realArchives() {
    QFETCH(QByteArray, archive);
    // Stops here if the data file gave nothing, so that a missing file is not taken for a fault of
    // the reader.
    QVERIFY(!archive.isEmpty());
    const ArchiveListing listing = ListArchiveBytes(archive);
    QVERIFY2(listing.ok(), qPrintable(listing.detail));
    const std::vector<std::pair<QString, QString>> snacks = {
        {QStringLiteral("ケーキ.pac"), QStringLiteral("ケーキ")},
        {QStringLiteral("ソーダ.pac"), QStringLiteral("ソーダ")},
        {QStringLiteral("おやつ/プリン.pac"), QStringLiteral("プリン")}};
    for (const auto &[path, name] : snacks) {
        const ArchiveEntry *entry = Find(listing, path);
        QVERIFY2(entry, qPrintable(path));
        QVERIFY(entry->snack);
        QCOMPARE(entry->problem, EntryProblem::None);
        QCOMPARE(entry->bytes.size(), 3572);
        QCOMPARE(entry->size, 3572);
        QCOMPARE(SnackName(entry->bytes), name);
        // An empty list from CheckSnackBytes means that no problem was found.
        QVERIFY(CheckSnackBytes(entry->bytes).isEmpty());
    }
    const ArchiveEntry *readme = Find(listing, QStringLiteral("readme.txt"));
    QVERIFY(readme);
    QVERIFY(!readme->snack);
    QVERIFY(readme->bytes.isEmpty()); // only snacks are kept
    // KeepBytes::Files changes which bytes are kept, not which entries are listed: the count stays
    // the same, but the text file now comes with its content.
    QCOMPARE(ListArchiveBytes(archive, KeepBytes::Files).entries.size(), listing.entries.size());
    QCOMPARE(Find(ListArchiveBytes(archive, KeepBytes::Files), QStringLiteral("readme.txt"))->bytes,
             QByteArray("read me\r\n"));
}

// A ZIP name stored as Shift-JIS bytes keeps its bytes as the inner path.
void TestArchive::shiftJisNamesInZip() {
    const ArchiveListing listing = ListArchiveBytes(DataFile("snacks-sjis.zip"));
    const ArchiveEntry *entry = Find(listing, QStringLiteral("ソーダ.pac"));
    QVERIFY(entry);
    // The path field holds the bytes as stored, while shownPath, which Find compares, gives the
    // decoded text.
    QCOMPARE(entry->path, Sjis(QStringLiteral("ソーダ.pac")));
    // That byte is 5C, the backslash in ASCII. Code that took it for a folder separator would cut
    // "ソーダ.pac" in two.
    QVERIFY(entry->path.contains('\\')); // the second byte of "ソ"
}

void TestArchive::otherFormats_data() {
    QTest::addColumn<QByteArray>("format");
    // The filter is the compression around the whole archive; an empty one adds none.
    QTest::addColumn<QByteArray>("filter");
    QTest::newRow("7z") << QByteArray("7zip") << QByteArray();
    QTest::newRow("tar.gz") << QByteArray("pax") << QByteArray("gzip");
    QTest::newRow("tar.xz") << QByteArray("pax") << QByteArray("xz");
    QTest::newRow("ISO 9660 with Joliet names") << QByteArray("iso9660") << QByteArray();
}

// What libarchive reads besides LZH and ZIP: the snack in a sub-folder, its Japanese name kept.
void TestArchive::otherFormats() {
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, filter);
    archive *a = archive_write_new();
    QCOMPARE(archive_write_set_format_by_name(a, format.constData()), ARCHIVE_OK);
    if (!filter.isEmpty())
        QCOMPARE(archive_write_add_filter_by_name(a, filter.constData()), ARCHIVE_OK);
    // Joliet stores names as 16-bit Unicode, which lets the Japanese name survive in an ISO image.
    if (format == "iso9660")
        archive_write_set_format_option(a, "iso9660", "joliet", "1");
    const QByteArray snack = fixture::Named(QStringLiteral("ケーキ"));
    QByteArray out(4 << 20, '\0');
    size_t used = 0;
    QCOMPARE(archive_write_open_memory(a, out.data(), size_t(out.size()), &used), ARCHIVE_OK);
    archive_entry *entry = archive_entry_new();
    // The name is given as UTF-8 text here for libarchive to convert as the format needs, unlike
    // WriteArchive, which passes bytes through as they are.
    archive_entry_update_pathname_utf8(entry, QStringLiteral("おやつ/ケーキ.pac").toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, snack.size());
    QCOMPARE(archive_write_header(a, entry), ARCHIVE_OK);
    // On success this returns the number of bytes taken, not ARCHIVE_OK.
    QCOMPARE(archive_write_data(a, snack.constData(), size_t(snack.size())), la_ssize_t(snack.size()));
    archive_entry_free(entry);
    QCOMPARE(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
    out.truncate(qsizetype(used));

    const ArchiveListing listing = ListArchiveBytes(out);
    QVERIFY2(listing.ok(), qPrintable(listing.detail));
    const ArchiveEntry *found = Find(listing, QStringLiteral("おやつ/ケーキ.pac"));
    // If the name is not found, the failure message shows the last entry's name as it was decoded.
    QVERIFY2(found, qPrintable(listing.entries.empty() ? QString() : listing.entries.back().shownPath()));
    QVERIFY(found->snack);
    QCOMPARE(found->bytes, snack);
}

void TestArchive::hostileEntries_data() {
    QTest::addColumn<QByteArray>("archive");
    // Enum values travel as int in these tables, which spares declaring each enum to Qt's
    // meta-type system.
    QTest::addColumn<int>("problem");
    QTest::addColumn<bool>("nextReads");
    const QByteArray snack = fixture::NewDocument();
    const Item next("next.pac", snack);
    // Stored without compression, so the snack's bytes stand unchanged in the archive and one of
    // them can be altered in place.
    QByteArray badCrc = WriteArchive("zip", {{"a.pac", snack}, next}, "zip:compression=store");
    // The first "a.pac" is in the entry's local header, ahead of the data; + 5 steps over the name
    // and + 1000 goes on into the snack. XOR with a value other than zero always changes the byte,
    // while sizes and headers stay right, so the checksum alone disagrees.
    badCrc[badCrc.indexOf("a.pac") + 5 + 1000] ^= 0x55; // a byte of the stored data
    QTest::newRow("bad CRC") << badCrc << int(EntryProblem::BadCrc) << true;
    // The writer encrypts every entry: the next one is encrypted too.
    QTest::newRow("encrypted") << WriteArchive("zip", {{"a.pac", snack}, next}, "zip:encryption=zipcrypt")
                               << int(EntryProblem::Encrypted) << false;
    // The padding brings the entry to exactly 65536 bytes, for any size of the template: its start
    // is still a real snack, and only the length is wrong.
    QTest::newRow("larger than a snack file can be")
        << WriteArchive("zip", {{"a.pac", snack + QByteArray(65536 - snack.size(), 'x')}, next})
        << int(EntryProblem::TooLarge) << true;
    // 16 MiB of zeros pack to a few kilobytes: refused by its declared size, never unpacked.
    QTest::newRow("compression bomb")
        << WriteArchive("zip", {{"a.pac", snack + QByteArray(16 << 20, '\0')}, next})
        << int(EntryProblem::TooLarge) << true;
    // The escape \x1b ends at the bracket, so the name holds an ESC byte followed by "[2Jb.pac",
    // which a terminal would take for a command if it were printed raw.
    QTest::newRow("control character in the name")
        << WriteArchive("zip", {{"a\x1b[2Jb.pac", snack}, next}) << int(EntryProblem::ControlName) << true;
}

// An entry that cannot be read whole is listed with its problem and no bytes; the snack after it reads.
void TestArchive::hostileEntries() {
    QFETCH(QByteArray, archive);
    QFETCH(int, problem);
    QFETCH(bool, nextReads);
    const ArchiveListing listing = ListArchiveBytes(archive);
    QVERIFY2(listing.ok(), qPrintable(listing.detail));
    QCOMPARE(listing.entries.size(), size_t(2));
    QCOMPARE(int(listing.entries[0].problem), problem);
    QVERIFY(listing.entries[0].bytes.isEmpty());
    // Each problem needs a code of its own and a text to show, so a new EntryProblem must be given
    // both.
    QVERIFY(QByteArray(EntryProblemCode(listing.entries[0].problem)) != "none");
    QVERIFY(!EntryProblemText(listing.entries[0].problem).isEmpty());
    if (nextReads) {
        QCOMPARE(listing.entries[1].problem, EntryProblem::None);
        QCOMPARE(listing.entries[1].bytes, fixture::NewDocument());
    }
}

void TestArchive::leftOutOfFolder_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArrayList>("listed");
    // The columns leftOut and problems run in parallel: the problem at a position belongs to the
    // path at the same position.
    QTest::addColumn<QByteArrayList>("leftOut");
    QTest::addColumn<QList<int>>("problems");
    const QByteArray snack = fixture::NewDocument();
    const Item next("next.pac", snack);
    QByteArray badCrc = WriteArchive("zip", {{"a.pac", snack}, next}, "zip:compression=store");
    badCrc[badCrc.indexOf("a.pac") + 5 + 1000] ^= 0x55;
    QTest::newRow("bad CRC") << badCrc << QByteArrayList{"next.pac"} << QByteArrayList{"a.pac"}
                             << QList<int>{int(EntryProblem::BadCrc)};
    QTest::newRow("encrypted") << WriteArchive("zip", {{"a.pac", snack}, next}, "zip:encryption=zipcrypt")
                               << QByteArrayList() << QByteArrayList{"a.pac", "next.pac"}
                               << QList<int>{int(EntryProblem::Encrypted), int(EntryProblem::Encrypted)};
    QTest::newRow("control character in the name")
        << WriteArchive("zip", {{"a\x1b[2Jb.pac", snack}, next}) << QByteArrayList{"next.pac"}
        << QByteArrayList{"a\x1b[2Jb.pac"} << QList<int>{int(EntryProblem::ControlName)};
    // One of the two is listed and the other left out. Nothing is wrong with its bytes, so its
    // problem is None: a left-out entry does not always carry a problem.
    QTest::newRow("a name that comes twice")
        << WriteArchive("zip", {{"a.pac", snack}, {"a.pac", snack}}) << QByteArrayList{"a.pac"}
        << QByteArrayList{"a.pac"} << QList<int>{int(EntryProblem::None)};
    // Too large to be a snack file, or no snack file at all: nothing left out.
    QTest::newRow("larger than a snack file can be")
        << WriteArchive("zip", {{"a.pac", snack + QByteArray(65536 - snack.size(), 'x')}, next})
        << QByteArrayList{"next.pac"} << QByteArrayList() << QList<int>();
    QTest::newRow("a text file") << WriteArchive("zip", {{"readme.txt", "read me"}, next})
                                 << QByteArrayList{"next.pac"} << QByteArrayList() << QList<int>();
}

// What the window's archive folder lists, and which entries it names as left out of the list.
void TestArchive::leftOutOfFolder() {
    QFETCH(QByteArray, archive);
    QFETCH(QByteArrayList, listed);
    QFETCH(QByteArrayList, leftOut);
    QFETCH(QList<int>, problems);
    TestFolder folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    fixture::WriteFile(path, archive);
    const ArchiveFolder shown(path);
    QVERIFY(shown.ok());
    QByteArrayList names;
    for (const ArchiveFolder::Snack &snack : shown.snacks())
        names << snack.name;
    // The names must match in order as well, not only as a set.
    QCOMPARE(names, listed);
    QByteArrayList paths;
    QList<int> why;
    for (const ArchiveFolder::LeftOut &entry : shown.leftOut()) {
        paths << entry.path;
        why << int(entry.problem);
    }
    QCOMPARE(paths, leftOut);
    QCOMPARE(why, problems);
}

void TestArchive::damagedArchives_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("failure");
    const QByteArray lzh = DataFile("snacks.lzh");
    // Damaged means that the format was recognised and then broke off; bytes of no known format,
    // including none at all, are NotArchive.
    QTest::newRow("lzh cut in the middle") << lzh.left(lzh.size() / 2) << int(ArchiveFailure::Damaged);
    const QByteArray tar = WriteArchive("pax", {{"a.pac", fixture::NewDocument()}});
    // 1000 bytes is less than two tar blocks of 512: the first block is whole, the second is not,
    // and the snack's data is missing.
    QTest::newRow("tar cut in the middle") << tar.left(1000) << int(ArchiveFailure::Damaged);
    QTest::newRow("no archive") << QByteArray("just some text\n") << int(ArchiveFailure::NotArchive);
    QTest::newRow("a snack file") << fixture::NewDocument() << int(ArchiveFailure::NotArchive);
    QTest::newRow("empty") << QByteArray() << int(ArchiveFailure::NotArchive);
}

void TestArchive::damagedArchives() {
    QFETCH(QByteArray, archive);
    QFETCH(int, failure);
    const ArchiveListing listing = ListArchiveBytes(archive);
    QCOMPARE(int(listing.failure), failure);
    QVERIFY(!ArchiveFailureText(listing.failure).isEmpty());
    // Entries read before the damage may remain in the listing. An entry marked as a snack must
    // then have either no bytes or bytes that pass the check; half a snack must not be handed out
    // as a good one.
    for (const ArchiveEntry &entry : listing.entries)
        QVERIFY(entry.bytes.isEmpty() || CheckSnackBytes(entry.bytes).isEmpty() || !entry.snack);
}

// 100,000 entries: the listing stops at the limit instead of holding them all.
void TestArchive::tooManyEntries() {
    std::vector<Item> items(100000);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].name = QByteArray::number(qulonglong(i));
    const ArchiveListing listing = ListArchiveBytes(WriteArchive("zip", items));
    QCOMPARE(listing.failure, ArchiveFailure::TooManyEntries);
    // The entries up to the limit are kept beside the failure, so a caller must look at failure
    // and not take a filled list for a complete one.
    QCOMPARE(int(listing.entries.size()), kMaxArchiveEntries);
    QCOMPARE(QByteArray(ArchiveFailureCode(listing.failure)), QByteArray("too-many-entries"));
}

void TestArchive::unpackNames_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QByteArray>("written");
    const int file = int(EntryKind::File);
    QTest::newRow("Shift-JIS to UTF-8")
        << Sjis(QStringLiteral("おやつ/ソーダ.pac")) << file << int(UnpackRefusal::None)
        << QStringLiteral("おやつ/ソーダ.pac").toUtf8();
    // UTF-8 input must come out unchanged, not be decoded as Shift-JIS a second time.
    QTest::newRow("UTF-8 kept") << QStringLiteral("ケーキ.pac").toUtf8() << file << int(UnpackRefusal::None)
                                << QStringLiteral("ケーキ.pac").toUtf8();
    // 83 starts a two-byte Shift-JIS character, but FF cannot end one, and the pair is not UTF-8
    // either. With no reading to convert from, the bytes are written as they are.
    QTest::newRow("bytes with no conversion kept")
        << QByteArray("\x83\xff.pac") << file << int(UnpackRefusal::None) << QByteArray("\x83\xff.pac");
    // Cut at the slashes this gives ".", "a", an empty part and "b.pac"; the dot and the empty
    // part go, and "a/b.pac" is left.
    QTest::newRow("dot parts dropped")
        << QByteArray("./a//b.pac") << file << int(UnpackRefusal::None) << QByteArray("a/b.pac");
    QTest::newRow("parent") << QByteArray("a/../../b.pac") << file << int(UnpackRefusal::Parent)
                            << QByteArray();
    QTest::newRow("absolute") << QByteArray("/etc/b.pac") << file << int(UnpackRefusal::Absolute)
                              << QByteArray();
    // On Linux this would be an ordinary relative path, yet it is refused like one starting with a
    // slash.
    QTest::newRow("drive letter") << QByteArray("C:/b.pac") << file << int(UnpackRefusal::Absolute)
                                  << QByteArray();
    // The part is matched without its extension and in either case, and a folder in front does not
    // hide it.
    QTest::newRow("device name") << QByteArray("x/con.pac") << file << int(UnpackRefusal::DeviceName)
                                 << QByteArray();
    QTest::newRow("COM1") << QByteArray("COM1") << file << int(UnpackRefusal::DeviceName) << QByteArray();
    // Only a single digit after COM makes a device name, so the comparison must be with the whole
    // part and not with its beginning.
    QTest::newRow("COM10 is no device")
        << QByteArray("COM10.pac") << file << int(UnpackRefusal::None) << QByteArray("COM10.pac");
    // The name is the same harmless one as in the next row: the refusal comes from the entry's
    // kind.
    QTest::newRow("link") << QByteArray("a.pac") << int(EntryKind::Link) << int(UnpackRefusal::Link)
                          << QByteArray();
    QTest::newRow("device") << QByteArray("a.pac") << int(EntryKind::Other) << int(UnpackRefusal::Special)
                            << QByteArray();
    QTest::newRow("control character")
        << QByteArray("a\nb.pac") << file << int(UnpackRefusal::ControlName) << QByteArray();
    // Once the dot part is dropped there is no name left to write.
    QTest::newRow("nothing") << QByteArray("./") << file << int(UnpackRefusal::EmptyName) << QByteArray();
}

void TestArchive::unpackNames() {
    QFETCH(QByteArray, path);
    QFETCH(int, kind);
    QFETCH(int, refusal);
    QFETCH(QByteArray, written);
    // Only the path and the kind are set, so UnpackNameOf is tested here without bytes or an
    // archive.
    ArchiveEntry entry;
    entry.path = path;
    entry.kind = EntryKind(kind);
    const UnpackName name = UnpackNameOf(entry);
    QCOMPARE(int(name.refusal), refusal);
    // Every refused row expects an empty path, so a refusal never comes with a name that could be
    // used by mistake.
    QCOMPARE(name.path, written);
}

void TestArchive::isArchiveFile() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.lzh", DataFile("snacks.lzh")));
    QVERIFY(fixture::WriteNativeFile(base + "/a.pac", fixture::NewDocument()));
    QVERIFY(fixture::WriteNativeFile(base + "/a.txt", "text"));
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a plain open in IsArchiveFile would hang the test.
    QVERIFY(::mkfifo((base + "/fifo").constData(), 0600) == 0);
    QVERIFY(IsArchiveFile(base + "/a.lzh"));
    QVERIFY(!IsArchiveFile(base + "/a.pac"));
    QVERIFY(!IsArchiveFile(base + "/a.txt"));
    QVERIFY(!IsArchiveFile(base + "/fifo")); // and no wait for a writer
    QVERIFY(!IsArchiveFile(base));
    // The three snacks and readme.txt; the sub-folder does not count as an entry of its own.
    QCOMPARE(ListArchive(base + "/a.lzh").entries.size(), size_t(4));
    QCOMPARE(ListArchive(base + "/missing").failure, ArchiveFailure::OpenFailed);
}

// The installed program as a user runs it, in the C locale: names still decoded, status 0.
void TestArchive::realProgram() {
    TestFolder folder;
    const QString lzh = folder.filePath(QStringLiteral("snacks.lzh"));
    fixture::WriteFile(lzh, DataFile("snacks.lzh"));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so the user's own language settings cannot help
    // the program decode the names.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    cli.setProcessEnvironment(environment);
    // The program is given a bare file name, which has to resolve here; the output lines then
    // begin with "snacks.lzh:" and no folder.
    cli.setWorkingDirectory(folder.path());
    cli.start(QStringLiteral(TASTRELL_CLI), {QStringLiteral("check"), QStringLiteral("snacks.lzh")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), kExitOk);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("snacks.lzh:おやつ/プリン.pac: OK\n")), qPrintable(out));
    // The summary counts three snacks checked, three good, none with problems, and one file not
    // checked, which is readme.txt.
    QVERIFY(out.contains(QStringLiteral("3 ファイル: 正常 3、問題あり 0、調べなかったもの 1")));
}

// The unpacker the command line and the window share: what it wrote, in the archive's order, or every
// reason it wrote nothing, with the links it leaves out only noted.
void TestArchive::unpackArchive() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.lzh", DataFile("snacks.lzh")));
    // The target is given with a slash at its end here and without one below.
    const UnpackResult done = UnpackArchive(base + "/a.lzh", base + "/out/", {});
    QVERIFY(!done.done()); // no folder "out" yet: it is not made, nor the sub-folder in it
    QCOMPARE(done.issues.front().kind, UnpackIssue::FolderFailed);
    QCOMPARE(done.issues.front().err, ENOENT);
    QVERIFY(done.written.empty());
    QVERIFY(::mkdir((base + "/out").constData(), 0755) == 0);
    const UnpackResult written = UnpackArchive(base + "/a.lzh", base + "/out", {});
    QVERIFY(written.done());
    // The order is the archive's, with the sub-folder's snack last, unlike the sorted lists of
    // FilesUnder. The folder "おやつ" is made inside "out", although "out" itself has to exist.
    QCOMPARE(written.written,
             (std::vector<QByteArray>{base + "/out/" + QStringLiteral("ケーキ.pac").toUtf8(),
                                      base + "/out/" + QStringLiteral("ソーダ.pac").toUtf8(),
                                      base + "/out/" + QStringLiteral("おやつ/プリン.pac").toUtf8()}));

    Item link;
    link.name = "link.pac";
    link.type = AE_IFLNK;
    link.link = "/etc/passwd";
    const QByteArray snack = fixture::NewDocument();
    // "x/../../b.pac" goes down one folder and up two, ending one above the target. Beginning with
    // an ordinary folder name does not get it past the refusal.
    QVERIFY(fixture::WriteNativeFile(
        base + "/b.tar", WriteArchive("pax", {{"x/../../b.pac", snack}, link, {"c.pac", snack}})));
    const UnpackResult refused = UnpackArchive(base + "/b.tar", base + "/out", {});
    QVERIFY(!refused.done());
    QVERIFY(refused.written.empty());
    // Both issues are reported in one run, but just the first one blocks. The link would have been
    // passed over, and c.pac, good in itself, is not written because of b.pac.
    QCOMPARE(refused.issues.size(), size_t(2));
    QCOMPARE(refused.issues[0].kind, UnpackIssue::EntryRefused);
    QCOMPARE(refused.issues[0].refusal, UnpackRefusal::Parent);
    QCOMPARE(refused.issues[1].kind, UnpackIssue::LeftOut);
    QVERIFY(!refused.issues[1].blocks());
    QVERIFY(!QFile::exists(QFile::decodeName(base + "/out/c.pac")));
}

// check lists every entry, a line each: snacks OK or their problems, the others skipped.
void TestArchive::cliCheck() {
    TestFolder folder;
    const QByteArray lzh = QFile::encodeName(folder.filePath(QStringLiteral("snacks.lzh")));
    QVERIFY(fixture::WriteNativeFile(lzh, DataFile("snacks.lzh")));
    const CliRun run = RunCli({"check", lzh});
    // A skipped text file does not count as a problem, so the status stays at success.
    QCOMPARE(run.status, kExitOk);
    QVERIFY2(run.out.contains(QStringLiteral("snacks.lzh:ソーダ.pac: OK")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("snacks.lzh:おやつ/プリン.pac: OK")));
    QVERIFY(
        run.out.contains(QStringLiteral("snacks.lzh:readme.txt: おやつﾌｧｲﾙではありません（調べません）")));

    const QByteArray bad = QFile::encodeName(folder.filePath(QStringLiteral("bad.zip")));
    QByteArray badCrc = WriteArchive("zip", {{"a.pac", fixture::NewDocument()}}, "zip:compression=store");
    badCrc[badCrc.indexOf("a.pac") + 5 + 1000] ^= 0x55;
    QVERIFY(fixture::WriteNativeFile(bad, badCrc));
    const CliRun failed = RunCli({"check", bad});
    QCOMPARE(failed.status, kExitProblem);
    QVERIFY2(failed.out.contains(QStringLiteral("bad.zip:a.pac: CRC が合いません")), qPrintable(failed.out));
}

void TestArchive::cliCheckJson() {
    TestFolder folder;
    const QByteArray cut = QFile::encodeName(folder.filePath(QStringLiteral("cut.lzh")));
    const QByteArray lzh = DataFile("snacks.lzh");
    // Half of the archive still holds the first snack whole, so the output has both entries and
    // the failure.
    QVERIFY(fixture::WriteNativeFile(cut, lzh.left(lzh.size() / 2)));
    const CliRun run = RunCli({"check", "--json", cut});
    QCOMPARE(run.status, kExitProblem);
    const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QVERIFY2(!array.isEmpty(), qPrintable(run.out));
    // The failure of the archive as a whole comes as an object of its own after the entries, so a
    // reader of the JSON must go through to the last element.
    const QJsonObject last = array.last().toObject();
    QCOMPARE(last.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
             QStringLiteral("archive-damaged"));
    QCOMPARE(array.first().toObject().value(QStringLiteral("entry")).toString(),
             QStringLiteral("ケーキ.pac"));
    // The hex gives the name's stored bytes, Shift-JIS here, beside the decoded text, so the exact
    // name is not lost in decoding.
    QCOMPARE(array.first().toObject().value(QStringLiteral("entryHex")).toString(),
             QString::fromLatin1(Sjis(QStringLiteral("ケーキ.pac")).toHex()));
}

void TestArchive::cliInfoEntry() {
    TestFolder folder;
    const QByteArray zip = QFile::encodeName(folder.filePath(QStringLiteral("snacks.zip")));
    QVERIFY(fixture::WriteNativeFile(zip, DataFile("snacks-sjis.zip")));
    // An entry is named by the archive's path, a colon and its inner path; here the inner path has
    // the same bytes as in the ZIP.
    const CliRun one = RunCli({"info", zip + ":" + Sjis(QStringLiteral("おやつ/プリン.pac"))});
    QCOMPARE(one.status, kExitOk);
    QVERIFY2(one.out.contains(QStringLiteral("名前 (name): プリン")), qPrintable(one.out + one.err));
    QVERIFY(!one.out.contains(QStringLiteral("ケーキ")));
    // The inner path may be given in UTF-8 too.
    const CliRun utf8 = RunCli({"info", zip + ":" + QStringLiteral("ケーキ.pac").toUtf8()});
    QCOMPARE(utf8.status, kExitOk);
    QVERIFY(utf8.out.contains(QStringLiteral("名前 (name): ケーキ")));
    const CliRun all = RunCli({"info", zip});
    QCOMPARE(all.status, kExitOk);
    // Without an inner path every snack is described, one name line each; readme.txt adds none.
    QCOMPARE(all.out.count(QStringLiteral("名前 (name): ")), 3);
    const CliRun missing = RunCli({"info", zip + ":nothing.pac"});
    QCOMPARE(missing.status, kExitProblem);
    QVERIFY(missing.err.contains(QStringLiteral("書庫ﾌｧｲﾙの中にありません")));
}

// The snacks of both archives, with their names in UTF-8 and their sub-folder, byte for byte.
void TestArchive::cliUnpack() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.lzh", DataFile("snacks.lzh")));
    // The folder given to --out has to exist beforehand, as unpackArchive shows for the function
    // itself.
    QVERIFY(::mkdir((base + "/out").constData(), 0755) == 0);
    const CliRun run = RunCli({"unpack", base + "/a.lzh", "--out", base + "/out"});
    QCOMPARE(run.status, kExitOk);
    // readme.txt is absent because only snacks are written unless --all is given.
    QCOMPARE(FilesUnder(base + "/out"), (QList<QByteArray>{QStringLiteral("おやつ/プリン.pac").toUtf8(),
                                                           QStringLiteral("ケーキ.pac").toUtf8(),
                                                           QStringLiteral("ソーダ.pac").toUtf8()}));
    const QByteArray cake =
        fixture::ReadFile(QFile::decodeName(base + "/out/" + QStringLiteral("ケーキ.pac").toUtf8()));
    QCOMPARE(SnackName(cake), QStringLiteral("ケーキ"));
    // The listing is a temporary, but it lives until the end of this statement, so the pointer
    // from Find is still good when the bytes are compared.
    QCOMPARE(cake, Find(ListArchiveBytes(DataFile("snacks.lzh")), QStringLiteral("ケーキ.pac"))->bytes);
    QVERIFY(run.out.contains(QStringLiteral("ソーダ.pac")));
}

void TestArchive::cliUnpackRefusesWholeArchive_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("message");
    const QByteArray snack = fixture::NewDocument();
    // Each archive made here starts with good.pac, which could be written, so a program that wrote
    // entries as it met them would leave that file behind and fail the test.
    QTest::newRow("parent") << WriteArchive("pax", {{"good.pac", snack}, {"../evil.pac", snack}})
                            << QStringLiteral("「..」");
    QTest::newRow("absolute") << WriteArchive("pax", {{"good.pac", snack}, {"/tmp/evil.pac", snack}})
                              << QStringLiteral("絶対パス");
    QTest::newRow("device name") << WriteArchive("zip", {{"good.pac", snack}, {"AUX.pac", snack}})
                                 << QStringLiteral("デバイス名");
    QByteArray badCrc =
        WriteArchive("zip", {{"good.pac", snack}, {"bad.pac", snack}}, "zip:compression=store");
    // Skips the 7 bytes of "bad.pac" and changes a byte of the second snack, so the fault shows up
    // only after the first has been read.
    badCrc[badCrc.indexOf("bad.pac") + 7 + 1000] ^= 0x55;
    QTest::newRow("bad CRC") << badCrc << QStringLiteral("CRC");
    // Dropping the dot part turns "./good.pac" into "good.pac", so the clash appears only when the
    // names to be written are compared, not the stored ones.
    QTest::newRow("same name twice") << WriteArchive("pax", {{"good.pac", snack}, {"./good.pac", snack}})
                                     << QStringLiteral("同じ名前");
    const QByteArray lzh = DataFile("snacks.lzh");
    QTest::newRow("cut") << lzh.left(lzh.size() * 3 / 4) << QStringLiteral("壊れています");
}

// All or nothing: one entry that may not be written leaves the folder as it was.
void TestArchive::cliUnpackRefusesWholeArchive() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, message);
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(::mkdir((base + "/out").constData(), 0755) == 0);
    // The target lies one folder deeper, so that "../evil.pac" would land in "out", where
    // FilesUnder below would find it.
    QVERIFY(::mkdir((base + "/out/in").constData(), 0755) == 0);
    QVERIFY(fixture::WriteNativeFile(base + "/a.arc", archive));
    const CliRun run = RunCli({"unpack", base + "/a.arc", "--out", base + "/out/in"});
    QCOMPARE(run.status, kExitProblem);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The empty folder "in" still exists but is not listed, since FilesUnder names no folders.
    QCOMPARE(FilesUnder(base + "/out"), QList<QByteArray>());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.pac")));
}

void TestArchive::cliUnpackKeepsExistingFiles() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.zip", DataFile("snacks-utf8.zip")));
    const QByteArray mine = base + "/" + QStringLiteral("ソーダ.pac").toUtf8();
    QVERIFY(fixture::WriteNativeFile(mine, "mine"));
    // The target is the folder that holds the archive itself and the user's own file.
    const CliRun run = RunCli({"unpack", base + "/a.zip", "--out", base});
    QCOMPARE(run.status, kExitProblem);
    QVERIFY2(run.err.contains(QStringLiteral("すでにあります")), qPrintable(run.err));
    QCOMPARE(fixture::ReadFile(QFile::decodeName(mine)), QByteArray("mine"));
    // One file in the way stops the whole run: the cake has no clash of its own and still is not
    // written.
    QVERIFY(!QFile::exists(QFile::decodeName(base + "/" + QStringLiteral("ケーキ.pac").toUtf8())));
    // With --force it is replaced, and the rest written.
    const CliRun forced = RunCli({"unpack", base + "/a.zip", "--out", base, "--force"});
    QCOMPARE(forced.status, kExitOk);
    QCOMPARE(SnackName(fixture::ReadFile(QFile::decodeName(mine))), QStringLiteral("ソーダ"));
    QVERIFY(QFile::exists(QFile::decodeName(base + "/" + QStringLiteral("ケーキ.pac").toUtf8())));
}

// A link where the archive's sub-folder goes is not followed out of the folder: nothing is written.
void TestArchive::cliUnpackNotThroughLinks() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.lzh", DataFile("snacks.lzh")));
    QVERIFY(::mkdir((base + "/out").constData(), 0755) == 0);
    QVERIFY(::mkdir((base + "/elsewhere").constData(), 0755) == 0);
    // The link bears the name of the archive's sub-folder, so opening "おやつ/プリン.pac" in the plain
    // way would create the file in "elsewhere".
    QVERIFY(::symlink((base + "/elsewhere").constData(),
                      (base + "/out/" + QStringLiteral("おやつ").toUtf8()).constData()) == 0);
    const CliRun run = RunCli({"unpack", base + "/a.lzh", "--out", base + "/out"});
    QCOMPARE(run.status, kExitProblem);
    QVERIFY2(run.err.contains(QStringLiteral("リンク")), qPrintable(run.err));
    QCOMPARE(FilesUnder(base + "/elsewhere"), QList<QByteArray>());
    // The link itself shows up as a file, because FilesUnder does not follow it. The snacks that
    // belong directly in "out" are missing too, so the refusal covered the whole archive.
    QCOMPARE(FilesUnder(base + "/out"), QList<QByteArray>{QStringLiteral("おやつ").toUtf8()});
}

// --all writes the other files as well; a link is still refused.
void TestArchive::cliUnpackAll() {
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    QVERIFY(fixture::WriteNativeFile(base + "/a.zip", DataFile("snacks-sjis.zip")));
    QVERIFY(::mkdir((base + "/out").constData(), 0755) == 0);
    const CliRun run = RunCli({"unpack", base + "/a.zip", "--out", base + "/out", "--all"});
    QCOMPARE(run.status, kExitOk);
    QVERIFY(FilesUnder(base + "/out").contains("readme.txt"));
    // Three snacks and readme.txt.
    QCOMPARE(FilesUnder(base + "/out").size(), 4);

    Item link;
    link.name = "link.pac";
    link.type = AE_IFLNK;
    link.link = "/etc/passwd";
    QVERIFY(fixture::WriteNativeFile(base + "/l.tar",
                                     WriteArchive("pax", {{"good.pac", fixture::NewDocument()}, link})));
    QVERIFY(::mkdir((base + "/out2").constData(), 0755) == 0);
    const CliRun linked = RunCli({"unpack", base + "/l.tar", "--out", base + "/out2", "--all"});
    // With --all the link is among the entries asked for, so its refusal blocks the run and
    // good.pac is not written either.
    QCOMPARE(linked.status, kExitProblem);
    QVERIFY2(linked.err.contains(QStringLiteral("リンク")), qPrintable(linked.err));
    QCOMPARE(FilesUnder(base + "/out2"), QList<QByteArray>());
    // Without --all the link is no snack: the snack is written, the link named and left.
    const CliRun snacksOnly = RunCli({"unpack", base + "/l.tar", "--out", base + "/out2"});
    // The same archive and the same folder now succeed, which also shows that the refused run left
    // nothing in the way.
    QCOMPARE(snacksOnly.status, kExitOk);
    QCOMPARE(FilesUnder(base + "/out2"), QList<QByteArray>{"good.pac"});
}

// No slot needs a window, so the generated main creates a QCoreApplication and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
