/*
 * Checks how a used file gets into the desktop's list of recently used files, from single
 * functions up to the file on disk. FileUri is tested first, since its result is the key that
 * AddRecentFile's entries are looked up by. AddRecentFile turns the old list text into new text.
 * That text is parsed back and compared by meaning, so spacing and attribute order are free to
 * differ. The later tests run AddToRecentlyUsed and RecentlyUsedPath, which are steered through
 * the process-wide XDG_DATA_HOME, so each of these tests sets the variable itself and clears it at
 * its end.
 */
#include "platform/recentlyused.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {
const QString kBookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QDateTime kThen = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
// The 250 milliseconds make the expected stamp end in 15.250Z, so a writer that dropped the
// fraction would fail.
const QDateTime kNow = QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250), Qt::UTC);

// Only the path varies between calls. The type, program name and command are the fixed values that
// addToList expects to find in the list.
platform::RecentFile Snack(const QByteArray &path) {
    return {path, QStringLiteral("application/x-postpet-snack"), QStringLiteral("tastrell"),
            QStringLiteral("tastrell %f")};
}

// One bookmark as a reader that knows the namespaces sees it: its times, its type and its programs.
struct Entry {
    QString added, modified, visited, mimeType;
    QStringList groups;
    QMap<QString, QString> apps; // name -> "exec|count|modified"
};

// The list's bookmarks by href, read with namespace processing as GLib and KDE read it; an empty map
// with error set when it does not parse.
QMap<QString, Entry> ReadList(const QByteArray &xbel, QString *error = nullptr) {
    QMap<QString, Entry> list;
    QXmlStreamReader xml(xbel);
    // Keeps the last bookmark's address, because the type, groups and programs come as nested
    // elements that don't repeat it.
    QString href;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto ns = xml.namespaceUri();
        if (ns.isEmpty() && xml.name() == QLatin1String("bookmark")) {
            href = a.value(QLatin1String("href")).toString();
            // A repeated href overwrites the earlier entry, so the map's size counts distinct
            // addresses.
            list[href] = {a.value(QLatin1String("added")).toString(),
                          a.value(QLatin1String("modified")).toString(),
                          a.value(QLatin1String("visited")).toString(),
                          {},
                          {},
                          {}};
        } else if (ns == kMimeNs && xml.name() == QLatin1String("mime-type")) {
            list[href].mimeType = a.value(QLatin1String("type")).toString();
        } else if (ns == kBookmarkNs && xml.name() == QLatin1String("group")) {
            // Reading the text moves the parser on to the group's end tag, so the loop continues
            // behind it.
            list[href].groups << xml.readElementText();
        } else if (ns == kBookmarkNs && xml.name() == QLatin1String("application")) {
            // Attribute values arrive with entities decoded. The sample list's program becomes
            // gedit -> "'gedit %u'|3|2024-05-01T10:00:00.000000Z".
            list[href].apps[a.value(QLatin1String("name")).toString()] =
                QStringLiteral("%1|%2|%3")
                    .arg(a.value(QLatin1String("exec")), a.value(QLatin1String("count")),
                         a.value(QLatin1String("modified")));
        }
    }
    if (error)
        *error = xml.hasError() ? xml.errorString() : QString();
    // Entries gathered before a parse error are dropped, so a broken list never looks like a short
    // one. Empty input also gives an empty map.
    return xml.hasError() ? QMap<QString, Entry>() : list;
}

// A list as GTK writes it: one file used by a text editor, with a group and a private flag.
const QByteArray kGtkList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes.txt" added="2024-05-01T10:00:00.000000Z" modified="2024-05-01T10:00:00.000000Z" visited="2024-05-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups>
          <bookmark:group>gedit</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2024-05-01T10:00:00.000000Z" count="3"/>
        </bookmark:applications>
        <bookmark:private/>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// Puts one more bookmark, used by one program, behind the sample list's own, by inserting it
// before the closing tag. The href and program name go in unescaped, so they must hold no XML
// special characters. The times have no fraction, unlike the sample's, which lets a test see
// whether an old stamp was kept as written.
QByteArray WithEntry(const QByteArray &href, const QByteArray &app, int count) {
    QByteArray list = kGtkList;
    const QByteArray entry =
        "  <bookmark href=\"" + href +
        "\" added=\"2024-05-01T10:00:00Z\" modified=\"2024-05-01T10:00:00Z\" "
        "visited=\"2024-05-01T10:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
        "<mime:mime-type type=\"application/x-postpet-snack\"/><bookmark:applications>"
        "<bookmark:application name=\"" +
        app + "\" exec=\"&apos;" + app + " %f&apos;\" modified=\"2024-05-01T10:00:00Z\" count=\"" +
        QByteArray::number(count) + "\"/></bookmark:applications></metadata></info></bookmark>\n";
    return list.replace("</xbel>", entry + "</xbel>");
}
} // namespace

// The desktop's list of recently used files, as this program adds to it.
class TestRecentlyUsed : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot with the _data suffix first and then calls the test of the same name
    // once per row.
    void fileUri_data();
    void fileUri();
    void addToList_data();
    void addToList();
    void refusedList_data();
    void refusedList();
    void listFile();
    void listFileLeftAlone_data();
    void listFileLeftAlone();
    void dataFolder_data();
    void dataFolder();
};

void TestRecentlyUsed::fileUri_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    // As GLib (g_filename_to_uri, gio info) writes them, so that both name one file alike.
    QTest::newRow("plain") << QByteArray("/home/u/cake.pac") << QByteArray("file:///home/u/cake.pac");
    // Only the blank changes here, to %20; the brackets, ampersand and other marks must stay as
    // they are.
    QTest::newRow("blank and marks GLib keeps")
        << QByteArray("/tmp/a(1) b&c!$'*+,=:@~_.pac") << QByteArray("file:///tmp/a(1)%20b&c!$'*+,=:@~_.pac");
    QTest::newRow("marks GLib escapes")
        << QByteArray("/tmp/x;[]{}#?%^`|\"<>.pac")
        << QByteArray("file:///tmp/x%3B%5B%5D%7B%7D%23%3F%25%5E%60%7C%22%3C%3E.pac");
    // A folder path of "/" joined with "/" and a name gives two slashes. They must shrink to one,
    // so that the URI has three slashes and not four.
    QTest::newRow("file of the root folder") << QByteArray("//cake.pac") << QByteArray("file:///cake.pac");
    // Paths are bytes and need not be valid UTF-8. The bytes 83 50 81 5B 83 4C become
    // %83P%81%5B%83L: 50 and 4C are the letters P and L and stay, while 5B is "[" and is escaped
    // even as the second half of a character.
    QTest::newRow("Shift-JIS name") << QByteArray("/tmp/\x83\x50\x81\x5b\x83\x4c.pac")
                                    << QByteArray("file:///tmp/%83P%81%5B%83L.pac");
    QTest::newRow("UTF-8 name") << QStringLiteral("/tmp/ケーキ.pac").toUtf8()
                                << QByteArray("file:///tmp/%E3%82%B1%E3%83%BC%E3%82%AD.pac");
}

void TestRecentlyUsed::fileUri() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(platform::FileUri(path), uri);
}

void TestRecentlyUsed::addToList_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("entries");      // bookmarks afterwards
    QTest::addColumn<QString>("added");    // the entry's added time afterwards
    QTest::addColumn<QStringList>("apps"); // its programs afterwards: name=exec|count
    const QString now = QStringLiteral("2026-12-17T09:30:15.250Z");
    const QString old = QStringLiteral("2024-05-01T10:00:00Z");
    // Empty input counts as no list yet and yields a complete new one, unlike the unreadable texts
    // in refusedList_data.
    QTest::newRow("new list") << QByteArray() << QByteArray("/home/u/cake.pac") << 1 << now
                              << QStringList{QStringLiteral("tastrell='tastrell %f'|1")};
    QTest::newRow("GTK's list, a file of its own") << kGtkList << QByteArray("/home/u/cake.pac") << 2 << now
                                                   << QStringList{QStringLiteral("tastrell='tastrell %f'|1")};
    // The bookmark exists already, so its count goes from 2 to 3 and its added time stays. The two
    // entries are the sample's own and this one.
    QTest::newRow("used again") << WithEntry("file:///home/u/cake.pac", "tastrell", 2)
                                << QByteArray("/home/u/cake.pac") << 2 << old
                                << QStringList{QStringLiteral("tastrell='tastrell %f'|3")};
    // The other program keeps its count of 4 and this one joins with 1. The added time belongs to
    // the bookmark, not to a program, so it stays old.
    QTest::newRow("used before by another program")
        << WithEntry("file:///home/u/cake.pac", "kate", 4) << QByteArray("/home/u/cake.pac") << 2 << old
        << QStringList{QStringLiteral("kate='kate %f'|4"), QStringLiteral("tastrell='tastrell %f'|1")};
    QTest::newRow("another file of the same folder")
        << WithEntry("file:///home/u/cake.pac", "tastrell", 2) << QByteArray("/home/u/pie.pac") << 3 << now
        << QStringList{QStringLiteral("tastrell='tastrell %f'|1")};
}

void TestRecentlyUsed::addToList() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, path);
    QFETCH(int, entries);
    QFETCH(QString, added);
    QFETCH(QStringList, apps);
    const QByteArray after = platform::AddRecentFile(before, Snack(path), kNow);
    QString error;
    const QMap<QString, Entry> list = ReadList(after, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(list.size(), entries);

    const QString href = QString::fromLatin1(platform::FileUri(path));
    QVERIFY(list.contains(href));
    // The map is const, so the lookup returns a copy, which the reference keeps alive. A missing
    // key would give a blank entry, hence the contains check before it.
    const Entry &entry = list[href];
    QCOMPARE(entry.added, added);
    QCOMPARE(entry.modified, QStringLiteral("2026-12-17T09:30:15.250Z"));
    QCOMPARE(entry.visited, entry.modified);
    QCOMPARE(entry.mimeType, QStringLiteral("application/x-postpet-snack"));
    QStringList got;
    for (auto it = entry.apps.cbegin(); it != entry.apps.cend(); ++it) {
        // Splits "'tastrell %f'|3|2026-12-17T09:30:15.250Z" into command, count and time, and
        // rebuilds the first two as "tastrell='tastrell %f'|3". The map iterates by name, so the
        // expected programs must be listed in sorted order.
        const QStringList parts = it.value().split(QLatin1Char('|'));
        got << QStringLiteral("%1=%2|%3").arg(it.key(), parts.value(0), parts.value(1));
        // Only this program's time moves to now; another program's use of the file is not renewed.
        if (it.key() == QLatin1String("tastrell"))
            QCOMPARE(parts.value(2), entry.modified);
    }
    QCOMPARE(got, apps);

    // Every other entry as it was, down to its groups and its programs' counts and times.
    const QMap<QString, Entry> was = ReadList(before);
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        if (it.key() == href)
            continue;
        QVERIFY(list.contains(it.key()));
        QCOMPARE(list[it.key()].added, it.value().added);
        QCOMPARE(list[it.key()].modified, it.value().modified);
        QCOMPARE(list[it.key()].groups, it.value().groups);
        QCOMPARE(list[it.key()].apps, it.value().apps);
        QCOMPARE(list[it.key()].mimeType, it.value().mimeType);
    }
    // ReadList doesn't collect the private flag, so it is looked for in the raw text.
    if (before.contains("<bookmark:private/>"))
        QVERIFY(after.contains("<bookmark:private/>"));
}

void TestRecentlyUsed::refusedList_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("cut short") << kGtkList.left(kGtkList.size() / 2);
    QTest::newRow("no bookmark list") << QByteArray("<html><body/></html>");
    // Well-formed and with the right root, but the prefix is bound elsewhere, so bookmark:
    // elements added under it would mean something else to other readers.
    QTest::newRow("bookmark prefix of another namespace")
        << QByteArray("<xbel version=\"1.0\" xmlns:bookmark=\"urn:other\"/>");
    // The length is given because the text starts with a zero byte. Without it the array would be
    // empty, which is accepted as a new list.
    QTest::newRow("not XML") << QByteArray("\x00\x01\x02 binary", 10);
}

// A list this program cannot read is left to the programs that wrote it, never replaced.
void TestRecentlyUsed::refusedList() {
    QFETCH(QByteArray, before);
    // An empty result is the sign of refusal.
    QCOMPARE(platform::AddRecentFile(before, Snack("/home/u/cake.pac"), kNow), QByteArray());
}

void TestRecentlyUsed::listFile() {
    QTemporaryDir dir;
    // Neither "new" nor "data" exists yet, so adding the first file has to create both levels.
    const QString data = dir.filePath(QStringLiteral("new/data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString list = data + QStringLiteral("/recently-used.xbel");
    QCOMPARE(platform::RecentlyUsedPath(), list);

    // The data folder is made, for the user alone.
    QVERIFY(platform::AddToRecentlyUsed(Snack("/tmp/a.pac")));
    struct stat folder;
    QCOMPARE(stat(QFile::encodeName(data).constData(), &folder), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions.
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QVERIFY(platform::AddToRecentlyUsed(Snack("/tmp/b.pac")));
    // The second use of a.pac must raise its count to 2 rather than add a third bookmark.
    QVERIFY(platform::AddToRecentlyUsed(Snack("/tmp/a.pac")));
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QMap<QString, Entry> entries = ReadList(file.readAll());
    QCOMPARE(entries.keys(),
             (QStringList{QStringLiteral("file:///tmp/a.pac"), QStringLiteral("file:///tmp/b.pac")}));
    QCOMPARE(entries.value(QStringLiteral("file:///tmp/a.pac"))
                 .apps.value(QStringLiteral("tastrell"))
                 .section(QLatin1Char('|'), 1, 1),
             QStringLiteral("2"));
    // Nothing is left beside the list: no lock, no half-written copy.
    QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("recently-used.xbel")});
    qunsetenv("XDG_DATA_HOME");
}

void TestRecentlyUsed::listFileLeftAlone_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("locked"); // another writer holds the lock
    // The list itself is readable here, so the held lock is the only reason for the refusal.
    QTest::newRow("locked by another writer") << kGtkList << true;
    // The first 300 bytes end inside the first bookmark's start tag.
    QTest::newRow("list that does not read") << kGtkList.left(300) << false;
}

// While another writer holds the lock, or when the list does not read, the file keeps every byte.
void TestRecentlyUsed::listFileLeftAlone() {
    QFETCH(QByteArray, before);
    QFETCH(bool, locked);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(before), before.size());
    file.close();
    // Creating the object takes no lock yet, so in the unlocked row it has no effect. It is
    // declared after the temporary folder and so is released before the folder is removed.
    QLockFile lock(list + QStringLiteral(".lock"));
    // Held as a KDE program holds it while it writes the list.
    if (locked)
        QVERIFY(lock.tryLock(0));
    QVERIFY(!platform::AddToRecentlyUsed(Snack("/tmp/a.pac")));
    // Opens the list by name again, so a file put in its place would be noticed as well as a
    // changed one.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    qunsetenv("XDG_DATA_HOME");
}

void TestRecentlyUsed::dataFolder_data() {
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expected"); // "~" for the home folder
    QTest::newRow("unset") << QString() << QStringLiteral("~/.local/share/recently-used.xbel");
    QTest::newRow("relative, ignored")
        << QStringLiteral("data") << QStringLiteral("~/.local/share/recently-used.xbel");
    // Only the path is worked out, so this folder need not exist.
    QTest::newRow("absolute") << QStringLiteral("/srv/d") << QStringLiteral("/srv/d/recently-used.xbel");
}

void TestRecentlyUsed::dataFolder() {
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    // An empty column stands for the variable being absent, not for it being set to nothing.
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    QCOMPARE(platform::RecentlyUsedPath(), QString(expected).replace(QLatin1Char('~'), QDir::homePath()));
    qunsetenv("XDG_DATA_HOME");
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestRecentlyUsed)
#include "tst_recentlyused.moc"
