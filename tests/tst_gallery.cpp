#include "app/tfmain.h"
#include "browse/gallerymodel.h"
#include "browse/searchtext.h"
#include "browse/snackfolder.h"
#include "browse/tfgallery.h"
#include "platform/fileio.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "tests/bmpfixture.h"
#include "tests/listsupport.h"
#include "tests/testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>

#include <array>
#include <limits>

using namespace listing;

namespace {
struct Fields {
    QString name;
    QString comment;
    int kind = 0;
    uint32_t calories = 0;
    std::array<uint16_t, 6> opened{}; // year 0: unopened
};

// A snack with the template pictures and the given header fields.
QByteArray SnackWith(const Fields &f) {
    QByteArray bytes = fixture::Named(f.name);
    SnackHeader &h = HeaderOf(reinterpret_cast<uint8_t *>(bytes.data()));
    StoreBytes(h.comment, ToCp932(f.comment));
    h.kind = uint8_t(f.kind);
    h.calories = f.calories;
    h.openedYear = f.opened[0];
    h.openedMonth = f.opened[1];
    h.openedDay = f.opened[2];
    h.openedHour = f.opened[3];
    h.openedMinute = f.opened[4];
    h.openedSecond = f.opened[5];
    return bytes;
}

// A snack whose pictures cannot be found: picture 1 declares far more bytes than any picture.
QByteArray WithBrokenPictures(const QString &name) {
    QByteArray bytes = fixture::Named(name);
    qToLittleEndian<qint32>(200000, bytes.data() + kPicture1SizeFieldOffset);
    return bytes;
}

// A file that does not read as a snack file: shorter than the header.
const QByteArray kNotASnack = QByteArrayLiteral("not a snack");

// A gallery model over a folder through a cache of its own, as the gallery looks at it.
struct Gallery {
    SnackFolderCache cache;
    GalleryModel model;
    QString folder;

    explicit Gallery(const QString &f, bool fileByFile = false) : folder(f) {
        cache.setForceFileByFile(fileByFile);
        // The files were made just now: let their stamps count all the same.
        cache.setSettledSeconds(0);
        look();
    }
    // Checks the folder against the disk; whether what the model shows changed.
    bool look() {
        cache.refresh(folder);
        cache.ReadUnsummarised();
        return model.setEntries(cache.folder(), cache.entries());
    }
    QStringList files() const {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << ShownFileName(model.fileNameAt(row));
        return names;
    }
    QStringList captions() const {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row).data().toString();
        return texts;
    }
};

QListView *View(TFGallery &g) {
    return g.findChild<QListView *>(QStringLiteral("ListGallery"));
}

// The gallery of a started program, shown and listing the folder.
TFGallery &OpenGallery(TFMain &w) {
    w.ShowGallery();
    TFGallery &g = w.galleryWindow();
    [&g] { QVERIFY(QTest::qWaitForWindowExposed(&g)); }();
    return g;
}

void ClickItem(TFGallery &g, int row) {
    QListView *view = View(g);
    const QModelIndex index = g.model().index(row);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
}

// A double click on a picture: what opens it.
void DoubleClickItem(TFGallery &g, int row) {
    QListView *view = View(g);
    const QModelIndex index = g.model().index(row);
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Types text as keys that carry it, as an input method's committed text arrives.
void Type(QWidget *widget, const QString &text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString CurrentFile(TFGallery &g) {
    return ShownFileName(g.model().fileNameAt(View(g)->currentIndex().row()));
}
} // namespace

class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void folding_data();
    void folding();
    void foldingCharByCharAsWholeTexts();
    void foldingShiftJisAsDecoded_data();
    void foldingShiftJisAsDecoded();
    void foldingFileNamesAsShown_data();
    void foldingFileNamesAsShown();
    void searchOverManyEntriesOnTwoThreads();
    void searchFirstRowsThenTheRest_data();
    void searchFirstRowsThenTheRest();
    void searchAfterReadsLearnedInPlace();
    void filter_data();
    void filter();
    void typingNarrowsAsFromScratch();
    void kindFilter_data();
    void kindFilter();
    void sort_data();
    void sort();
    void filesThatDoNotReadShow();
    void changesOnDisk_data();
    void changesOnDisk();
    void picturesDecodedWhenAsked();
    void summariesComeFromTheListsScan_data();
    void summariesComeFromTheListsScan();

    void opensByKeyButtonAndMenu();
    void pickOpensInMainWindow_data();
    void pickOpensInMainWindow();
    void pickAsksToSave_data();
    void pickAsksToSave();
    void followsTheList();
    void keyboard();
    void accessibleNames();
    void wheel();
    void diskChangesShowWhileOpen();
    void unreadablePickOpensNothing();
    void clickPicksDoubleClickOpens();
    void keysRightAfterOpening_data();
    void keysRightAfterOpening();
    void typedAsTheGalleryOpens();
    void listShowsWhatGallerySaw();
    void folderRemovedIsReported();
};

void TestGallery::folding_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("hiragana finds katakana") << QStringLiteral("ぷりん") << QStringLiteral("プリン") << true;
    QTest::newRow("katakana finds hiragana") << QStringLiteral("プリン") << QStringLiteral("ぷりん") << true;
    QTest::newRow("half-width kana with voiced marks")
        << QStringLiteral("ﾌﾟﾘﾝ") << QStringLiteral("プリン") << true;
    QTest::newRow("full-width kana finds half-width")
        << QStringLiteral("ガム") << QStringLiteral("ｶﾞﾑ") << true;
    QTest::newRow("half-width prolonged sound mark")
        << QStringLiteral("ｹｰｷ") << QStringLiteral("ケーキ") << true;
    QTest::newRow("full-width letters, any case")
        << QStringLiteral("ＡＢｃ") << QStringLiteral("abC") << true;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << QStringLiteral("12個") << true;
    QTest::newRow("circled digit") << QStringLiteral("1") << QStringLiteral("①") << true;
    QTest::newRow("wave dash and full-width tilde") << QStringLiteral("〜") << QStringLiteral("～") << true;
    QTest::newRow("ideographic space between words")
        << QStringLiteral("ケーキ　いちご") << QStringLiteral("いちごの\nショートケーキ") << true;
    QTest::newRow("every word must be there")
        << QStringLiteral("ケーキ たまご") << QStringLiteral("いちごケーキ") << false;
    QTest::newRow("voiced kana stay voiced") << QStringLiteral("カム") << QStringLiteral("ガム") << false;
    QTest::newRow("small kana stay small") << QStringLiteral("ア") << QStringLiteral("ァ") << false;
    QTest::newRow("blanks alone match all") << QStringLiteral("  　") << QStringLiteral("何でも") << true;
}

void TestGallery::folding() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(MatchesWords(FoldForSearch(text), SearchWords(typed)), matches);
}

// The search's fold over a whole text, written out from its rules: compatibility normalization of the
// text as one, hiragana and their iteration marks as katakana, the wave dash and the minus sign as ASCII,
// case folded. The program folds most characters one at a time through a table; it must come out the
// same.
QString WholeTextFold(const QString &text) {
    QString folded = text.normalized(QString::NormalizationForm_KC);
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)
            c = QChar(char16_t(u + 0x60));
        else if (u == 0x301C)
            c = QLatin1Char('~');
        else if (u == 0x2212)
            c = QLatin1Char('-');
    }
    return folded.toCaseFolded();
}

// Every character of the first plane alone, and before each kind of character that joins the one before
// it under normalization (voiced marks full and half width, a combining accent, Hangul vowel and final
// jamo, a vowel sign, a surrogate pair).
void TestGallery::foldingCharByCharAsWholeTexts() {
    const QString joiners[] = {
        QStringLiteral(u"\u3099"), QStringLiteral(u"\u309A"), QStringLiteral(u"\uFF9E"),
        QStringLiteral(u"\uFF9F"), QStringLiteral(u"\u0301"), QStringLiteral(u"\u1161"),
        QStringLiteral(u"\u11A8"), QStringLiteral(u"\u0BBE"), QStringLiteral(u"\U0001F36E")};
    int failures = 0;
    for (int code = 1; code < 0x10000; ++code) {
        const QString c = QString(QChar(char16_t(code)));
        QStringList texts = {c, QStringLiteral("ab") + c + QStringLiteral("ぷりん")};
        for (const QString &joiner : joiners)
            texts << c + joiner;
        for (const QString &text : texts) {
            if (FoldForSearch(text) != WholeTextFold(text) && ++failures <= 5)
                qWarning("U+%04X in %s", code, qPrintable(text));
        }
    }
    QCOMPARE(failures, 0);
}

void TestGallery::foldingShiftJisAsDecoded_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("alone") << QByteArray() << QByteArray();
    QTest::newRow("between kana") << QByteArray("\xb6") << QByteArray("\x82\xd5");
    QTest::newRow("before a half-width voiced mark") << QByteArray("a") << QByteArray("\xde");
    QTest::newRow("before a half-width semi-voiced mark") << QByteArray() << QByteArray("\xdf");
    QTest::newRow("after a lead byte") << QByteArray("\x82") << QByteArray("b");
}

// Every single byte and every pair starting with a lead byte, alone and beside others: folded straight
// from the bytes as the decoded text folds.
void TestGallery::foldingShiftJisAsDecoded() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    int failures = 0;
    for (int first = 1; first < 0x100; ++first) {
        for (int second = IsCp932LeadByte(uint8_t(first)) ? 0 : -1; second < 0x100; ++second) {
            QByteArray bytes = before + char(first);
            if (second >= 0)
                bytes += char(second);
            bytes += after;
            QString folded = QStringLiteral("x");
            AppendFoldedCp932ForSearch(bytes, folded);
            if (folded != QStringLiteral("x") + WholeTextFold(FromCp932(bytes)) && ++failures <= 5)
                qWarning("%s", bytes.toHex(' ').constData());
        }
    }
    QCOMPARE(failures, 0);
}

void TestGallery::foldingFileNamesAsShown_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII") << QByteArray("Purin 2.PAC");
    QTest::newRow("UTF-8 kana and full-width") << QStringLiteral("ぷりんＡ①ｶﾞ.pac").toUtf8();
    QTest::newRow("UTF-8 beyond the first plane") << QStringLiteral(u"おやつ\U0001F36E.pac").toUtf8();
    QTest::newRow("byte order mark first") << QByteArray("\xef\xbb\xbf"
                                                         "a.pac");
    QTest::newRow("byte order mark inside") << QByteArray("a\xef\xbb\xbf.pac");
    QTest::newRow("Shift-JIS") << ToCp932(QStringLiteral("ぷりん.pac"));
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b");
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x81\x81");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80"
                                             "a");
    QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbe");
    QTest::newRow("cut short") << QByteArray("a\xe3\x81");
    QTest::newRow("lone continuation") << QByteArray("\x80"
                                                     "a");
    QTest::newRow("path") << QByteArray("dir/") + ToCp932(QStringLiteral("ぷりん"));
    QTest::newRow("combining mark") << QStringLiteral(u"か\u3099.pac").toUtf8();
}

void TestGallery::foldingFileNamesAsShown() {
    QFETCH(QByteArray, name);
    QString folded = QStringLiteral("x");
    AppendFoldedFileNameForSearch(name, folded);
    QCOMPARE(folded, QStringLiteral("x") + WholeTextFold(ShownFileName(name)));
}

namespace {
// 9,000 entries made in memory, as a scan makes them: names of every kind of width and form, one in seven
// that did not read (its file name alone is searched), and near the end of each half some that fold to
// far more characters than they have bytes ("㌫" is "パーセント").
std::shared_ptr<SnackFolderCache::Entries> ManyEntries() {
    const QString names[] = {QStringLiteral("ぷりん"), QStringLiteral("ｼｮｰﾄｹｰｷ"), QStringLiteral("ＡＢＣ"),
                             QStringLiteral("ガム①"), QStringLiteral("か\u3099む")};
    auto entries = std::make_shared<SnackFolderCache::Entries>(size_t(9000));
    std::vector<uint8_t> bytes(kNewDocumentSize);
    for (int i = 0; i < 9000; ++i) {
        CopyNewDocument(bytes.data());
        SnackHeader &header = HeaderOf(bytes.data());
        const bool long_ = (i >= 4300 && i < 4500) || i >= 8800;
        StoreBytes(header.name,
                   ToCp932(long_ ? QString(120, QChar(0x332B)) : names[i % 5] + QString::number(i)));
        StoreBytes(header.comment, ToCp932(long_ ? QString(120, QChar(0x332B)) : names[(i / 5) % 5]));
        SnackFolderCache::Entry &entry = (*entries)[size_t(i)];
        entry.name = QStringLiteral("おやつ%1.pac").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        if (i % 7 != 0)
            entry.summary = SnackSummary::Of(header);
    }
    return entries;
}

// The files of entries a search for typed finds, folded and matched as whole texts, in the entries' order.
QStringList MatchingFiles(const SnackFolderCache::Entries &entries, const QString &typed) {
    QStringList files;
    const QStringList words = WholeTextFold(typed).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const SnackFolderCache::Entry &entry : entries) {
        QString text = WholeTextFold(ShownFileName(entry.name));
        if (entry.summary.read())
            text = WholeTextFold(FromCp932(entry.summary.name())) + QLatin1Char('\n') +
                   WholeTextFold(FromCp932(entry.summary.comment())) + QLatin1Char('\n') + text;
        if (MatchesWords(text, words))
            files << ShownFileName(entry.name);
    }
    return files;
}

QStringList ShownFiles(const GalleryModel &model) {
    QStringList files;
    for (int row = 0; row < model.rowCount(); ++row)
        files << ShownFileName(model.fileNameAt(row));
    return files;
}
} // namespace

// Enough entries for the search to fold them on two threads at its first use: the rows are those the
// texts match when folded one by one, whatever was folded before.
void TestGallery::searchOverManyEntriesOnTwoThreads() {
    const auto entries = ManyEntries();
    const auto expected = [&](const QString &typed) { return MatchingFiles(*entries, typed); };
    const auto shown = ShownFiles;
    for (const int foldedFirst : {0, 100, 8999}) {
        GalleryModel model;
        model.setEntries(QStringLiteral("/nonexistent"), entries);
        model.foldSome(foldedFirst);
        for (const QString &typed :
             {QStringLiteral("プリン"), QStringLiteral("けーき 12"), QStringLiteral("abc"),
              QStringLiteral("ガ"), QStringLiteral("ｶﾞﾑ"), QStringLiteral("おやつ0001"), QStringLiteral("1"),
              QStringLiteral("パーセントパ")}) {
            model.setFilterText(QString());
            model.setFilterText(typed);
            const QStringList files = shown(model);
            QVERIFY2(!files.isEmpty(), qPrintable(typed));
            QVERIFY2(files == expected(typed),
                     qPrintable(QStringLiteral("%1 after %2").arg(typed).arg(foldedFirst)));
        }
    }
}

void TestGallery::searchFirstRowsThenTheRest_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("keep");
    QTest::addColumn<bool>("foldedFirst");
    QTest::newRow("one character") << QStringList{QStringLiteral("ぷ")} << QByteArray() << false;
    QTest::newRow("one character, every text folded before")
        << QStringList{QStringLiteral("ぷ")} << QByteArray() << true;
    QTest::newRow("narrowed, every text folded before")
        << QStringList{QStringLiteral("け"), QStringLiteral("けーき 1")} << QByteArray("おやつ08761.pac")
        << true;
    QTest::newRow("the cursor's file far down")
        << QStringList{QStringLiteral("1")} << QByteArray("おやつ08761.pac") << false;
    QTest::newRow("the cursor's file does not match")
        << QStringList{QStringLiteral("ぷりん")} << QByteArray("おやつ08761.pac") << false;
    QTest::newRow("narrowed while the rest is searched")
        << QStringList{QStringLiteral("ぷ"), QStringLiteral("ぷり"), QStringLiteral("ぷりん1")}
        << QByteArray() << false;
    QTest::newRow("widened while the rest is searched")
        << QStringList{QStringLiteral("ぷりん1"), QStringLiteral("ぷりん"), QStringLiteral("ケ")}
        << QByteArray("おやつ00001.pac") << false;
    QTest::newRow("emptied while the rest is searched")
        << QStringList{QStringLiteral("ガ"), QString()} << QByteArray() << false;
}

// A search over many files asked for its first rows finds them first, folding only the texts it reads
// where they are not folded yet, the cursor's file among them where it matches; the rest follows them,
// step by step, as a whole search finds them.
void TestGallery::searchFirstRowsThenTheRest() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, keep);
    QFETCH(bool, foldedFirst);
    constexpr int kFirstRows = 20;
    const auto entries = ManyEntries();
    GalleryModel model;
    model.setEntries(QStringLiteral("/nonexistent"), entries);
    if (foldedFirst)
        QVERIFY(!model.foldSome(std::numeric_limits<int>::max()));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int step = 0; step < steps.size(); ++step) {
        const QString &typed = steps[step];
        model.setFilterText(typed, kFirstRows, keep);
        const QStringList expected = MatchingFiles(*entries, typed);
        const QStringList shown = ShownFiles(model);
        if (step == 0)
            QVERIFY(model.searchPending());
        QVERIFY2(shown.size() >= std::min<qsizetype>(kFirstRows, expected.size()), qPrintable(typed));
        QVERIFY2(shown == expected.mid(0, shown.size()), qPrintable(typed));
        if (expected.contains(ShownFileName(keep)))
            QVERIFY2(model.rowOf(keep) >= 0, qPrintable(typed));
        // Part of the rest, then the next step.
        model.searchMore(1000);
    }
    inserted.clear();
    const int before = model.rowCount();
    while (model.searchMore(1000)) {
    }
    QVERIFY(!model.searchPending());
    const QStringList expected = MatchingFiles(*entries, steps.last());
    QCOMPARE(ShownFiles(model), expected);
    // The rest comes as rows added after the first ones.
    QCOMPARE(inserted.size(), expected.size() > before ? 1 : 0);
    if (!inserted.isEmpty())
        QCOMPARE(inserted.first().at(1).toInt(), before);
    QVERIFY(!model.searchMore(1000));
}

// The cache learns new reads of its entries in place (a new serial each): the search folds those texts
// again, and the pieces left behind are packed away, again and again, without losing a text.
void TestGallery::searchAfterReadsLearnedInPlace() {
    constexpr int kCount = 3000;
    auto entries = std::make_shared<SnackFolderCache::Entries>(size_t(kCount));
    std::vector<uint8_t> bytes(kNewDocumentSize);
    const auto readAs = [&](const QString &prefix) {
        for (int i = 0; i < kCount; ++i) {
            CopyNewDocument(bytes.data());
            StoreBytes(HeaderOf(bytes.data()).name, ToCp932(prefix + QString::number(i)));
            (*entries)[size_t(i)].summary = SnackSummary::Of(HeaderOf(bytes.data()));
        }
    };
    for (int i = 0; i < kCount; ++i)
        (*entries)[size_t(i)].name = QStringLiteral("f%1.pac").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
    readAs(QStringLiteral("ぷりん"));
    GalleryModel model;
    model.setEntries(QStringLiteral("/nonexistent"), entries);
    model.setFilterText(QStringLiteral("プリン"));
    QCOMPARE(model.rowCount(), kCount);
    const QString prefixes[] = {QStringLiteral("けーき"), QStringLiteral("がむ"), QStringLiteral("あめ"),
                                QStringLiteral("ぷりん")};
    const QString typed[] = {QStringLiteral("ケーキ2999"), QStringLiteral("ガム1"), QStringLiteral("アメ"),
                             QStringLiteral("プリン12")};
    const int expected[] = {1, 1111, kCount, 111};
    const QByteArray first[] = {"f2999.pac", "f0001.pac", "f0000.pac", "f0012.pac"};
    for (int round = 0; round < 4; ++round) {
        readAs(prefixes[round]);
        model.setFilterText(QString());
        model.setFilterText(typed[round]);
        QCOMPARE(model.rowCount(), expected[round]);
        QCOMPARE(model.fileNameAt(0), first[round]);
    }
}

void TestGallery::filter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("nothing typed: every file")
        << QString()
        << QStringList{QStringLiteral("a.pac"), QStringLiteral("b.pac"), QStringLiteral("bad.pac"),
                       QStringLiteral("c.pac"), QStringLiteral("d.pac"), QStringLiteral("purin2.pac")};
    QTest::newRow("name in hiragana") << QStringLiteral("ぷりん") << QStringList{QStringLiteral("a.pac")};
    QTest::newRow("name in half-width kana")
        << QStringLiteral("ﾌﾟﾘﾝ") << QStringList{QStringLiteral("a.pac")};
    QTest::newRow("stored half-width, typed hiragana")
        << QStringLiteral("くっきー") << QStringList{QStringLiteral("c.pac")};
    QTest::newRow("stored full-width letters")
        << QStringLiteral("abc") << QStringList{QStringLiteral("d.pac")};
    QTest::newRow("comment") << QStringLiteral("いちご") << QStringList{QStringLiteral("b.pac")};
    QTest::newRow("file name, full-width capitals")
        << QStringLiteral("ＰＵＲＩＮ") << QStringList{QStringLiteral("purin2.pac")};
    QTest::newRow("a file that does not read, by its name")
        << QStringLiteral("bad") << QStringList{QStringLiteral("bad.pac")};
    QTest::newRow("two words, name and comment")
        << QStringLiteral("ｹｰｷ　イチゴ") << QStringList{QStringLiteral("b.pac")};
    QTest::newRow("two words, one missing") << QStringLiteral("ケーキ たまご") << QStringList();
    QTest::newRow("the separator of the fields is no match")
        << QStringLiteral("ン\nた") << QStringList{QStringLiteral("a.pac")};
}

namespace {
void FillFilterFolder(const QString &folder) {
    fixture::WriteFile(folder + QStringLiteral("/a.pac"),
                       SnackWith({QStringLiteral("プリン"), QStringLiteral("たまごのおやつ")}));
    fixture::WriteFile(folder + QStringLiteral("/b.pac"),
                       SnackWith({QStringLiteral("ショートケーキ"), QStringLiteral("いちご")}));
    fixture::WriteFile(folder + QStringLiteral("/c.pac"),
                       SnackWith({QStringLiteral("ｸｯｷｰ"), QStringLiteral("サクサク")}));
    fixture::WriteFile(folder + QStringLiteral("/d.pac"),
                       SnackWith({QStringLiteral("ＡＢＣチョコ"), QString()}));
    fixture::WriteFile(folder + QStringLiteral("/purin2.pac"),
                       SnackWith({QStringLiteral("べつのもの"), QString()}));
    fixture::WriteFile(folder + QStringLiteral("/bad.pac"), kNotASnack);
}
} // namespace

void TestGallery::filter() {
    QFETCH(QString, typed);
    QFETCH(QStringList, files);
    TestFolder folder;
    FillFilterFolder(folder.path());
    Gallery g(folder.path());
    g.model.setFilterText(typed);
    QCOMPARE(g.files(), files);
    QCOMPARE(g.model.fileCount(), 6);
}

// A search typed a character at a time narrows the rows shown before; erased, it widens again. Each
// step must show what the same text shows in a model that never saw the steps before it.
void TestGallery::typingNarrowsAsFromScratch() {
    TestFolder folder;
    FillFilterFolder(folder.path());
    Gallery typing(folder.path());
    typing.model.setKindFilter(0);
    const QString word = QStringLiteral("ｼｮｰﾄ けーき");
    QStringList steps;
    for (int n = 0; n <= word.size(); ++n)
        steps << word.left(n);
    for (int n = word.size() - 1; n >= 0; --n)
        steps << word.left(n);
    steps << QStringLiteral("た") << QStringLiteral("たま") << QStringLiteral("ぷ");
    for (const QString &text : steps) {
        typing.model.setFilterText(text);
        Gallery fresh(folder.path());
        fresh.model.setKindFilter(0);
        fresh.model.setFilterText(text);
        QVERIFY2(typing.files() == fresh.files(), qPrintable(text));
    }
}

void TestGallery::kindFilter_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("any kind, the unreadable file too")
        << GalleryModel::kAnyKind
        << QStringList{QStringLiteral("x0.pac"), QStringLiteral("x1.pac"), QStringLiteral("x2.pac"),
                       QStringLiteral("x3.pac"), QStringLiteral("x4.pac")};
    QTest::newRow("万能食") << 4 << QStringList{QStringLiteral("x1.pac")};
    QTest::newRow("子供もの, code 0") << 0 << QStringList{QStringLiteral("x3.pac")};
    QTest::newRow("歩く, an action") << 101 << QStringList{QStringLiteral("x2.pac")};
    QTest::newRow("codes without a name")
        << GalleryModel::kOtherKinds << QStringList{QStringLiteral("x4.pac")};
    QTest::newRow("a kind no file has") << 5 << QStringList();
}

namespace {
// Four snacks told apart by every sort, and one file that does not read.
void FillSortFolder(const QString &folder) {
    fixture::WriteFile(folder + QStringLiteral("/x0.pac"), kNotASnack);
    fixture::WriteFile(folder + QStringLiteral("/x1.pac"),
                       SnackWith({QStringLiteral("いちご"), QString(), 4, 300, {2001, 5, 1, 0, 0, 0}}));
    fixture::WriteFile(folder + QStringLiteral("/x2.pac"),
                       SnackWith({QStringLiteral("アイス"), QString(), 101, 100, {}}));
    fixture::WriteFile(folder + QStringLiteral("/x3.pac"),
                       SnackWith({QStringLiteral("ぶどう"), QString(), 0, 200, {1999, 12, 24, 18, 30, 0}}));
    fixture::WriteFile(folder + QStringLiteral("/x4.pac"),
                       SnackWith({QStringLiteral("カステラ"), QString(), 200, 300, {1999, 12, 24, 9, 0, 0}}));
}
} // namespace

void TestGallery::kindFilter() {
    QFETCH(int, kind);
    QFETCH(QStringList, files);
    TestFolder folder;
    FillSortFolder(folder.path());
    Gallery g(folder.path());
    g.model.setKindFilter(kind);
    QCOMPARE(g.files(), files);
}

void TestGallery::sort_data() {
    QTest::addColumn<int>("sort");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("order"); // the digits of the files x0 .. x4
    using S = GalleryModel::Sort;
    QTest::newRow("file name") << int(S::FileName) << false << QStringLiteral("01234");
    QTest::newRow("file name, reversed") << int(S::FileName) << true << QStringLiteral("43210");
    // Kana sort in the order of the syllabary whether written in hiragana or katakana.
    QTest::newRow("name") << int(S::Name) << false << QStringLiteral("21430");
    QTest::newRow("name, reversed") << int(S::Name) << true << QStringLiteral("34120");
    QTest::newRow("kind, in the list's order, codes without a name last")
        << int(S::Kind) << false << QStringLiteral("31240");
    QTest::newRow("calories, equal ones by file name")
        << int(S::Calories) << false << QStringLiteral("23140");
    QTest::newRow("calories, reversed, equal ones by file name")
        << int(S::Calories) << true << QStringLiteral("14320");
    QTest::newRow("opened, unopened last") << int(S::Opened) << false << QStringLiteral("43120");
    QTest::newRow("opened, reversed, unopened last") << int(S::Opened) << true << QStringLiteral("13420");
}

void TestGallery::sort() {
    QFETCH(int, sort);
    QFETCH(bool, descending);
    QFETCH(QString, order);
    TestFolder folder;
    FillSortFolder(folder.path());
    Gallery g(folder.path());
    g.model.setSort(GalleryModel::Sort(sort), descending);
    QString shown;
    for (const QString &file : g.files())
        shown += file.at(1);
    QCOMPARE(shown, order);
    // A search keeps the order.
    g.model.setFilterText(QStringLiteral("x"));
    QCOMPARE(g.files().size(), 5);
    g.model.setFilterText(QStringLiteral("ス"));
    QStringList expected;
    for (const QChar digit : order)
        if (digit == QLatin1Char('2') || digit == QLatin1Char('4'))
            expected << QStringLiteral("x%1.pac").arg(digit);
    QCOMPARE(g.files(), expected);
}

void TestGallery::filesThatDoNotReadShow() {
    TestFolder folder;
    fixture::WriteFile(folder.filePath(QStringLiteral("a.pac")), fixture::Named(QStringLiteral("あめ")));
    fixture::WriteFile(folder.filePath(QStringLiteral("b.pac")),
                       WithBrokenPictures(QStringLiteral("こわれ")));
    fixture::WriteFile(folder.filePath(QStringLiteral("c.pac")), kNotASnack);
    fixture::WriteFile(folder.filePath(QStringLiteral("d.pac")), QByteArray());
    fixture::WriteFile(folder.filePath(QStringLiteral("e.pac")), fixture::Named(QString()));
    Gallery g(folder.path());
    QCOMPARE(g.files(),
             (QStringList{QStringLiteral("a.pac"), QStringLiteral("b.pac"), QStringLiteral("c.pac"),
                          QStringLiteral("d.pac"), QStringLiteral("e.pac")}));
    using State = GalleryModel::State;
    const QList<State> states = {State::Picture, State::BrokenPicture, State::Unreadable, State::Unreadable,
                                 State::Picture};
    for (int row = 0; row < 5; ++row)
        QCOMPARE(g.model.stateAt(row), states[row]);
    // A snack without a name goes by its file name; a file that does not read says so.
    QCOMPARE(g.captions(),
             (QStringList{QStringLiteral("あめ"), QStringLiteral("こわれ"), QStringLiteral("c.pac"),
                          QStringLiteral("d.pac"), QStringLiteral("e.pac")}));
    QCOMPARE(g.model.index(2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("c.pac（読めません）"));
    QVERIFY(g.model.index(2).data(Qt::ToolTipRole).toString().contains(QStringLiteral("読めません")));
    QVERIFY(g.model.index(1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("絵が読めません")));
    QVERIFY(g.model.index(1).data(Qt::DecorationRole).isNull());
    // The file name as the caption.
    g.model.setCaption(GalleryModel::Caption::FileName);
    QCOMPARE(g.model.index(0).data().toString(), QStringLiteral("a.pac"));
    QCOMPARE(g.model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("あめ"));
}

void TestGallery::changesOnDisk_data() {
    QTest::addColumn<bool>("fileByFile");
    QTest::addColumn<QString>("change");
    for (const bool fileByFile : {false, true})
        for (const char *change : {"rewritten", "added", "removed", "made unreadable", "renamed"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                QLatin1String(change),
                fileByFile ? QStringLiteral("checked file by file") : QStringLiteral("by notifications"))))
                << fileByFile << QString::fromLatin1(change);
}

// Another program changes the folder: the next look shows it, a look with no change changes nothing.
void TestGallery::changesOnDisk() {
    QFETCH(bool, fileByFile);
    QFETCH(QString, change);
    TestFolder folder;
    Fill(folder.path(), 3);
    Gallery g(folder.path(), fileByFile);
    QCOMPARE(g.captions(), (QStringList{SnackName(1), SnackName(2), SnackName(3)}));
    QVERIFY(!g.look());
    const QImage before = g.model.index(1).data(Qt::DecorationRole).value<QImage>();
    QVERIFY(!before.isNull());

    QStringList captions = {SnackName(1), SnackName(2), SnackName(3)};
    const QString second = folder.filePath(SnackFile(2));
    if (change == QLatin1String("rewritten")) {
        // Another name and a picture of another colour, the same length.
        const QByteArray red = bmpfixture::Indexed(8, 16, 16, Bitmap::halftoneTable(), [](int, int) {
            return int(Bitmap::halftoneTable().indexOf(qRgb(255, 0, 0)));
        });
        QByteArray bytes = fixture::WithPictures(red, red);
        StoreBytes(HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())).name,
                   ToCp932(QStringLiteral("かわった")));
        fixture::WriteFile(second, bytes);
        captions[1] = QStringLiteral("かわった");
    } else if (change == QLatin1String("added")) {
        fixture::WriteFile(folder.filePath(QStringLiteral("s00.pac")),
                           fixture::Named(QStringLiteral("あたらしい")));
        captions.prepend(QStringLiteral("あたらしい"));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(second));
        captions.removeAt(1);
    } else if (change == QLatin1String("renamed")) {
        QVERIFY(QFile::rename(second, folder.filePath(QStringLiteral("s99.pac"))));
        captions.move(1, 2);
    } else {
        QVERIFY(QFile::resize(second, 100));
        captions[1] = SnackFile(2);
    }
    QVERIFY(g.look());
    QCOMPARE(g.captions(), captions);
    if (change == QLatin1String("rewritten")) {
        const QImage after = g.model.index(1).data(Qt::DecorationRole).value<QImage>();
        QCOMPARE(after.pixel(5, 5), qRgb(255, 0, 0));
        QVERIFY(before.pixel(5, 5) != after.pixel(5, 5));
    }
    if (change == QLatin1String("made unreadable"))
        QCOMPARE(g.model.stateAt(1), GalleryModel::State::Unreadable);
    QVERIFY(!g.look());
}

void TestGallery::picturesDecodedWhenAsked() {
    TestFolder folder;
    // A picture of one red with a mask white in its left half: transparent there.
    const QVector<QRgb> mask = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const int red = Bitmap::halftoneTable().indexOf(qRgb(255, 0, 0));
    const QByteArray picture =
        bmpfixture::Indexed(8, 16, 16, Bitmap::halftoneTable(), [red](int, int) { return red; });
    const QByteArray transparent =
        bmpfixture::Indexed(8, 16, 16, mask, [](int x, int) { return x < 8 ? 1 : 0; });
    for (int k = 0; k < 200; ++k)
        fixture::WriteFile(folder.filePath(QStringLiteral("p%1.pac").arg(k, 3, 10, QLatin1Char('0'))),
                           fixture::WithPictures(picture, transparent));
    Gallery g(folder.path());
    QCOMPARE(g.model.rowCount(), 200);
    QCOMPARE(g.model.picturesKept(), 0);
    const QImage image = g.model.index(150).data(Qt::DecorationRole).value<QImage>();
    QCOMPARE(g.model.picturesKept(), 1);
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(qAlpha(image.pixel(3, 3)), 0);
    QCOMPARE(image.pixel(12, 3), qRgb(255, 0, 0));
    // Near the screen, a few at a time.
    QCOMPARE(g.model.preparePictures(10, 30, 5), 5);
    QCOMPARE(g.model.picturesKept(), 6);
    QCOMPARE(g.model.preparePictures(10, 14, 5), 0);
    g.model.dropPictures();
    QCOMPARE(g.model.picturesKept(), 0);
}

void TestGallery::summariesComeFromTheListsScan_data() {
    QTest::addColumn<bool>("fileByFile");
    QTest::newRow("by notifications") << false;
    QTest::newRow("checked file by file") << true;
}

// The list's scan leaves in its cache what the gallery sorts and searches by, and keeps it from step to
// step while the files stay the same: opening the gallery reads no file again.
void TestGallery::summariesComeFromTheListsScan() {
    QFETCH(bool, fileByFile);
    Program p;
    Fill(p.folder(), 30);
    fixture::WriteFile(p.path(QStringLiteral("zz.pac")), kNotASnack);
    TFMain &w = p.main();
    w.snackFolder().setForceFileByFile(fileByFile);
    w.snackFolder().setSettledSeconds(0);
    Start(p, p.folder());
    // A change in the folder, and steps of the list after it: the cache lists the folder again.
    fixture::WriteFile(p.path(QStringLiteral("s00.pac")), fixture::Named(QStringLiteral("あたらしい")));
    ScrollBar(w)->setValue(5);
    w.ScanFolder(ScanMode::Recount);
    QCOMPARE(w.EntryCount, 32);
    // Only the file that did not read is tried again.
    QCOMPARE(w.snackFolder().ReadUnsummarised(), 1);
    GalleryModel model;
    model.setEntries(w.snackFolder().folder(), w.snackFolder().entries());
    model.setSort(GalleryModel::Sort::Name, true);
    QCOMPARE(model.rowCount(), 32);
    QCOMPARE(model.index(0).data().toString(), SnackName(30));
    QCOMPARE(model.index(30).data().toString(), QStringLiteral("あたらしい"));
    QCOMPARE(model.index(31).data().toString(), QStringLiteral("zz.pac"));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestGallery::opensByKeyButtonAndMenu() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    TFGallery &g = w.galleryWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCOMPARE(g.windowTitle(), QStringLiteral("ギャラリー"));
    QCOMPARE(g.model().rowCount(), 3);
    g.close();
    QVERIFY(!g.isVisible());

    auto *button = Control<QPushButton>(w, QStringLiteral("ButtonGallery"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(g.isVisible(), kPatienceMs);
    // The button took no focus and asked nothing; it stands where no control of the form is.
    QVERIFY(!button->hasFocus());
    QVERIFY(p.messages().entries().isEmpty());
    QCOMPARE(Control<QWidget>(w, QStringLiteral("Button5"))->geometry(), QRect(11, 187, 38, 13));
    QVERIFY(button->parentWidget()->rect().contains(button->geometry()));
    for (QWidget *other :
         button->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != button)
            QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
    g.close();

    // And from the list's context menu.
    auto *action = w.findChild<QAction *>(QStringLiteral("ActionGallery"));
    QVERIFY(action);
    QVERIFY(Control<QWidget>(w, QStringLiteral("Panel00"))->actions().contains(action));
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(g.isVisible(), kPatienceMs);

    // Closed with the main window.
    w.close();
    QTRY_VERIFY_WITH_TIMEOUT(!g.isVisible(), kPatienceMs);
}

void TestGallery::pickOpensInMainWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("snack");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("row");
    // 20 snacks: entries 0..20, scroll range 0..13.
    QTest::newRow("double click, on the list's page") << QStringLiteral("click") << 5 << 0 << 5;
    QTest::newRow("double click, further down") << QStringLiteral("click") << 11 << 11 << 0;
    QTest::newRow("double click, near the end") << QStringLiteral("click") << 18 << 13 << 5;
    QTest::newRow("Enter") << QStringLiteral("enter") << 15 << 13 << 2;
    QTest::newRow("search, then Enter in the field") << QStringLiteral("search") << 17 << 13 << 4;
}

void TestGallery::pickOpensInMainWindow() {
    QFETCH(QString, how);
    QFETCH(int, snack);
    QFETCH(int, first);
    QFETCH(int, row);
    Program p;
    Fill(p.folder(), 20);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    QCOMPARE(g.model().rowCount(), 20);
    const int galleryRow = snack - 1;
    if (how == QLatin1String("click")) {
        DoubleClickItem(g, galleryRow);
    } else if (how == QLatin1String("enter")) {
        View(g)->setFocus();
        View(g)->setCurrentIndex(g.model().index(galleryRow));
        QTest::keyClick(View(g), Qt::Key_Return);
    } else {
        auto *filter = g.findChild<QLineEdit *>(QStringLiteral("EditFilter"));
        Type(filter, QStringLiteral("ｵﾔﾂ%1").arg(snack));
        QCOMPARE(g.model().rowCount(), 1);
        QTest::keyClick(filter, Qt::Key_Return);
    }
    CheckOpen(w, snack);
    QCOMPARE(w.FirstEntry, first);
    QCOMPARE(w.CurrentRow, row);
    QCOMPARE(ScrollBar(w)->value(), first);
    QCOMPARE(Rows(w), Expected(first, 21));
    CheckHighlight(w);
    QVERIFY(p.messages().entries().isEmpty());
    QCOMPARE(CurrentFile(g), SnackFile(snack));
    QVERIFY(g.model()
                .index(g.model().rowOf(QFile::encodeName(SnackFile(snack))))
                .data(GalleryModel::OpenRole)
                .toBool());
}

void TestGallery::pickAsksToSave_data() {
    QTest::addColumn<int>("answer"); // -1: dismissed (Escape, the box's close button)
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("no: the edits go") << int(MsgAnswer::No) << false << true << false;
    QTest::newRow("yes: saved, then opened") << int(MsgAnswer::Yes) << false << true << false;
    QTest::newRow("yes, and the save fails: nothing moves") << int(MsgAnswer::Yes) << true << false << false;
    QTest::newRow("dismissed after a double click: nothing moves") << -1 << false << false << false;
    QTest::newRow("dismissed after Enter: nothing moves") << -1 << false << false << true;
}

void TestGallery::pickAsksToSave() {
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, moved);
    QFETCH(bool, byEnter);
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    CheckOpen(w, 2);
    // An edit in the calories field, the focus left there.
    auto *calories = Control<QLineEdit>(w, QStringLiteral("Edit3B"));
    calories->setFocus();
    calories->selectAll();
    QTest::keyClicks(calories, QStringLiteral("4321"));
    QVERIFY(w.modified());
    TFGallery &g = OpenGallery(w);
    QTRY_VERIFY_WITH_TIMEOUT(g.isActiveWindow(), kPatienceMs);
    if (saveFails)
        platform::InjectWriteFault(ENOSPC);
    if (answer < 0)
        p.messages().dismissNext();
    else
        p.messages().answerNext(MsgAnswer(answer));
    if (byEnter) {
        View(g)->setFocus();
        View(g)->setCurrentIndex(g.model().index(9));
        QTest::keyClick(View(g), Qt::Key_Return);
    } else {
        DoubleClickItem(g, 9);
    }
    platform::InjectWriteFault(0);
    QCOMPARE(p.messages().texts().value(0), QStringLiteral("変更を保存しますか？"));
    if (answer < 0)
        QCOMPARE(p.messages().entries().size(), 1);
    const QByteArray saved = fixture::ReadFile(p.path(SnackFile(2)));
    const uint32_t savedCalories = HeaderOf(reinterpret_cast<const uint8_t *>(saved.constData())).calories;
    QCOMPARE(savedCalories, answer == int(MsgAnswer::Yes) && !saveFails ? 4321u : 0u);
    if (moved) {
        CheckOpen(w, 10);
        QCOMPARE(CurrentFile(g), SnackFile(10));
    } else {
        QVERIFY(w.modified());
        QCOMPARE(w.header().calories, 4321u);
        QCOMPARE(w.currentFileName(), QFile::encodeName(SnackFile(2)));
        QCOMPARE(w.CurrentRow, 2);
        QCOMPARE(w.FirstEntry, 0);
        QCOMPARE(CurrentFile(g), SnackFile(2));
    }
}

void TestGallery::followsTheList() {
    Program p;
    Fill(p.folder(), 30);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    g.findChild<QSlider *>(QStringLiteral("SliderSize"))->setValue(8); // 128 pixels: not all in view
    QTRY_COMPARE_WITH_TIMEOUT(g.model().rowCount(), 30, kPatienceMs);
    QVERIFY(!View(g)->currentIndex().isValid()); // the new snack is open
    ScrollBar(w)->setValue(20);
    QTest::mouseClick(Panel(w, 7), Qt::LeftButton);
    CheckOpen(w, 27);
    QTRY_COMPARE_WITH_TIMEOUT(CurrentFile(g), SnackFile(27), kPatienceMs);
    QVERIFY(View(g)->viewport()->rect().intersects(View(g)->visualRect(View(g)->currentIndex())));
    QVERIFY(g.model().index(26).data(GalleryModel::OpenRole).toBool());
    QVERIFY(!g.model().index(25).data(GalleryModel::OpenRole).toBool());
    // The gallery's own cursor stays where the user puts it until the list moves again.
    View(g)->setCurrentIndex(g.model().index(3));
    g.Refresh(true);
    QCOMPARE(CurrentFile(g), SnackFile(4));
    QTest::keyClick(ScrollBar(w), Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(CurrentFile(g), SnackFile(28), kPatienceMs);
    // Back to the new snack: no cursor.
    w.ScanFolder(ScanMode::Restart);
    QTRY_VERIFY_WITH_TIMEOUT(!View(g)->currentIndex().isValid(), kPatienceMs);
}

void TestGallery::keyboard() {
    Program p;
    Fill(p.folder(), 40);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    g.resize(600, 400);
    QListView *view = View(g);
    view->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(view->hasFocus(), kPatienceMs);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(CurrentFile(g), SnackFile(1));
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(CurrentFile(g), SnackFile(2));
    // The cells of the grid's first line.
    int perLine = 0;
    while (view->visualRect(g.model().index(perLine)).top() == view->visualRect(g.model().index(0)).top())
        ++perLine;
    QVERIFY(perLine > 1);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 1 + perLine);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_PageDown);
    const int paged = view->currentIndex().row();
    QVERIFY(paged > 1 + perLine);
    QTest::keyClick(view, Qt::Key_PageUp);
    QVERIFY(view->currentIndex().row() < paged);
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(CurrentFile(g), SnackFile(40));
    // Keys that move the cursor open nothing.
    CheckOpen(w, 0);

    // Typing into the grid searches; Backspace erases; Down goes back to the grid, on the first match.
    Type(view, QStringLiteral("おやつ3"));
    auto *filter = g.findChild<QLineEdit *>(QStringLiteral("EditFilter"));
    QCOMPARE(filter->text(), QStringLiteral("おやつ3"));
    QTRY_VERIFY_WITH_TIMEOUT(filter->hasFocus(), kPatienceMs);
    QCOMPARE(g.model().rowCount(), 10); // おやつ30 .. おやつ39
    QTest::keyClick(filter, Qt::Key_5);
    QCOMPARE(g.model().rowCount(), 1);
    QTest::keyClick(filter, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(view->hasFocus(), kPatienceMs);
    QCOMPARE(CurrentFile(g), SnackFile(35));
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(filter->text(), QStringLiteral("おやつ3"));
    QCOMPARE(CurrentFile(g), SnackFile(35));
    // Escape empties the search, then closes the gallery.
    QTest::keyClick(filter, Qt::Key_Escape);
    QCOMPARE(filter->text(), QString());
    QCOMPARE(g.model().rowCount(), 40);
    QTest::keyClick(filter, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!g.isVisible(), kPatienceMs);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestGallery::accessibleNames() {
    Program p;
    Fill(p.folder(), 3);
    fixture::WriteFile(p.path(QStringLiteral("z.pac")), kNotASnack);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    // Captions by file name: the accessible names stay the snacks' names.
    auto *caption = g.findChild<QComboBox *>(QStringLiteral("ComboCaption"));
    caption->setCurrentIndex(1);
    emit caption->activated(1);
    QCOMPARE(g.model().index(0).data().toString(), SnackFile(1));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(View(g));
    QVERIFY(list);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface *item = list->child(i); item && item->role() == QAccessible::ListItem)
            names << item->text(QAccessible::Name);
    QCOMPARE(names,
             (QStringList{SnackName(1), SnackName(2), SnackName(3), QStringLiteral("z.pac（読めません）")}));
}

void TestGallery::wheel() {
    Program p;
    Fill(p.folder(), 60);
    Start(p, p.folder());
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    g.resize(600, 400);
    QListView *view = View(g);
    view->setFocus();
    const auto turn = [](QWidget *widget, Qt::KeyboardModifiers modifiers) {
        const QPoint centre = widget->rect().center();
        QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    };
    // Over the grid the wheel scrolls; with Ctrl it makes the pictures smaller.
    QTRY_VERIFY_WITH_TIMEOUT(view->verticalScrollBar()->maximum() > 0, kPatienceMs);
    turn(view->viewport(), Qt::NoModifier);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QCOMPARE(g.pictureSize(), 64);
    turn(view->viewport(), Qt::ControlModifier);
    QCOMPARE(g.pictureSize(), 48);
    // Over a control that has not the focus it changes nothing, as in the main window.
    auto *sort = g.findChild<QComboBox *>(QStringLiteral("ComboSort"));
    auto *size = g.findChild<QSlider *>(QStringLiteral("SliderSize"));
    turn(sort, Qt::NoModifier);
    turn(size, Qt::NoModifier);
    QCOMPARE(sort->currentIndex(), 0);
    QCOMPARE(g.pictureSize(), 48);
    QCOMPARE(g.model().fileNameAt(0), QFile::encodeName(SnackFile(1)));
}

void TestGallery::diskChangesShowWhileOpen() {
    Program p;
    Fill(p.folder(), 5);
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.snackFolder().check(), SnackFolderCache::Check::Notifications);
    TFGallery &g = OpenGallery(w);
    auto *count = g.findChild<QLabel *>(QStringLiteral("LabelCount"));
    QCOMPARE(count->text(), QStringLiteral("5 / 5 個"));
    // Nothing done in either window: the gallery sees the folder's changes as they come.
    fixture::WriteFile(p.path(QStringLiteral("s00.pac")), fixture::Named(QStringLiteral("あたらしい")));
    QVERIFY(QFile::remove(p.path(SnackFile(3))));
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("5 / 5 個"), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(g.model().index(0).data().toString(), QStringLiteral("あたらしい"),
                              kPatienceMs);
    QCOMPARE(g.model().rowOf(QFile::encodeName(SnackFile(3))), -1);
    // The list shows the same at its next step.
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    w.ScanFolder(ScanMode::Recount);
    QCOMPARE(Rows(w).mid(0, 6), (QStringList{kNewEntry, QStringLiteral("あたらしい"), SnackName(1),
                                             SnackName(2), SnackName(4), SnackName(5)}));
}

void TestGallery::unreadablePickOpensNothing() {
    Program p;
    Fill(p.folder(), 3);
    fixture::WriteFile(p.path(QStringLiteral("s02b.pac")), kNotASnack);
    fixture::WriteFile(p.path(QStringLiteral("s02c.pac")), WithBrokenPictures(QStringLiteral("こわれ")));
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    CheckOpen(w, 1);
    TFGallery &g = OpenGallery(w);
    QCOMPARE(g.model().rowCount(), 5);
    auto *status = g.findChild<QLabel *>(QStringLiteral("LabelStatus"));
    DoubleClickItem(g, g.model().rowOf("s02b.pac"));
    QCOMPARE(status->text(), QStringLiteral("s02b.pac はおやつﾌｧｲﾙとして読めません"));
    DoubleClickItem(g, g.model().rowOf("s02c.pac"));
    QCOMPARE(status->text(), QStringLiteral("s02c.pac は絵が読めないので開けません"));
    CheckOpen(w, 1);
    QVERIFY(p.messages().entries().isEmpty());
    DoubleClickItem(g, g.model().rowOf(QFile::encodeName(SnackFile(3))));
    QCOMPARE(status->text(), QString());
    QCOMPARE(Shown(w), SnackFile(3));
}

// A click picks a picture and gives the grid the focus; it opens nothing. A double click opens it.
void TestGallery::clickPicksDoubleClickOpens() {
    Program p;
    Fill(p.folder(), 20);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    CheckOpen(w, 2);
    TFGallery &g = OpenGallery(w);
    QTRY_VERIFY_WITH_TIMEOUT(g.isActiveWindow(), kPatienceMs);
    ClickItem(g, 9);
    QCOMPARE(CurrentFile(g), SnackFile(10));
    QTRY_VERIFY_WITH_TIMEOUT(View(g)->hasFocus(), kPatienceMs);
    CheckOpen(w, 2);
    // The keys move on from the picture clicked.
    QTest::keyClick(View(g), Qt::Key_Right);
    QCOMPARE(CurrentFile(g), SnackFile(11));
    CheckOpen(w, 2);
    DoubleClickItem(g, 9);
    CheckOpen(w, 10);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestGallery::keysRightAfterOpening_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Where the cursor goes from the open snack: "first", "last", "line below", "line above", "next",
    // "previous", "further down", "further up".
    QTest::addColumn<QString>("to");
    QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << QStringLiteral("last");
    QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << QStringLiteral("first");
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << QStringLiteral("last");
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << QStringLiteral("first");
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << QStringLiteral("line below");
    QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QStringLiteral("line above");
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << QStringLiteral("next");
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QStringLiteral("previous");
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier)
                               << QStringLiteral("further down");
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << int(Qt::NoModifier) << QStringLiteral("further up");
}

// Opened with Ctrl+G over a large folder, the search has the focus: the moving keys move in the grid
// from the first press, starting from the open snack; typing still searches.
void TestGallery::keysRightAfterOpening() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    Program p;
    Fill(p.folder(), 160);
    Start(p, p.folder());
    TFMain &w = p.main();
    const QByteArray openName = QFile::encodeName(SnackFile(80));
    QVERIFY(w.SelectFile(openName));
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    TFGallery &g = w.galleryWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTRY_VERIFY_WITH_TIMEOUT(g.isActiveWindow(), kPatienceMs);
    auto *filter = g.findChild<QLineEdit *>(QStringLiteral("EditFilter"));
    QTRY_VERIFY_WITH_TIMEOUT(filter->hasFocus(), kPatienceMs);
    QCOMPARE(g.model().rowCount(), 160);
    const int open = g.model().rowOf(openName);
    QCOMPARE(View(g)->currentIndex().row(), open);
    int perLine = 0;
    while (View(g)->visualRect(g.model().index(perLine)).top() ==
           View(g)->visualRect(g.model().index(0)).top())
        ++perLine;
    QVERIFY(perLine > 1);
    QVERIFY(open >= 2 * perLine && open + 2 * perLine < 160);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const int row = View(g)->currentIndex().row();
    if (to == QLatin1String("first"))
        QCOMPARE(row, 0);
    else if (to == QLatin1String("last"))
        QCOMPARE(row, 159);
    else if (to == QLatin1String("line below"))
        QCOMPARE(row, open + perLine);
    else if (to == QLatin1String("line above"))
        QCOMPARE(row, open - perLine);
    else if (to == QLatin1String("next"))
        QCOMPARE(row, open + 1);
    else if (to == QLatin1String("previous"))
        QCOMPARE(row, open - 1);
    else if (to == QLatin1String("further down"))
        QVERIFY2(row > open + perLine, qPrintable(QString::number(row)));
    else
        QVERIFY2(row < open - perLine, qPrintable(QString::number(row)));
    // Moving opens nothing and searches nothing; the grid has the focus and shows the cursor.
    QTRY_VERIFY_WITH_TIMEOUT(View(g)->hasFocus(), kPatienceMs);
    QVERIFY(View(g)->viewport()->rect().intersects(View(g)->visualRect(View(g)->currentIndex())));
    QCOMPARE(filter->text(), QString());
    QCOMPARE(w.currentFileName(), openName);

    // Typing still goes to the search.
    Type(View(g), QStringLiteral("おやつ15"));
    QCOMPARE(filter->text(), QStringLiteral("おやつ15"));
    // And in a search that holds text, Home, End, Left and Right move in the text.
    QTRY_VERIFY_WITH_TIMEOUT(filter->hasFocus(), kPatienceMs);
    QTest::keyClick(filter, Qt::Key_Home);
    QCOMPARE(filter->cursorPosition(), 0);
    QVERIFY(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_Right);
    QCOMPARE(filter->cursorPosition(), 1);
    QTest::keyClick(filter, Qt::Key_End);
    QCOMPARE(filter->cursorPosition(), filter->text().size());
    QVERIFY(filter->hasFocus());
    QVERIFY(p.messages().entries().isEmpty());
}

// Typed into the search as the gallery opens over a large folder, before any text is folded: the first
// screen shows at once with the cursor still on the open snack, the count follows once every file is
// searched, and the rows are those of a search made from scratch.
void TestGallery::typedAsTheGalleryOpens() {
    Program p;
    Fill(p.folder(), 5000);
    Start(p, p.folder());
    TFMain &w = p.main();
    const QByteArray openName = QFile::encodeName(SnackFile(1234));
    QVERIFY(w.SelectFile(openName));
    w.ShowGallery();
    TFGallery &g = w.galleryWindow();
    auto *filter = g.findChild<QLineEdit *>(QStringLiteral("EditFilter"));
    auto *count = g.findChild<QLabel *>(QStringLiteral("LabelCount"));
    // No event handled since it showed: the texts wait to be folded while idle.
    Type(filter, QStringLiteral("おやつ12"));
    QCOMPARE(filter->text(), QStringLiteral("おやつ12"));
    QVERIFY(g.model().searchPending());
    QCOMPARE(CurrentFile(g), SnackFile(1234));
    Gallery fresh(p.folder());
    fresh.model.setFilterText(QStringLiteral("おやつ12"));
    const QStringList expected = fresh.files();
    QVERIFY(expected.size() > View(g)->model()->rowCount());
    const QStringList first = ShownFiles(g.model());
    QCOMPARE(first, expected.mid(0, first.size()));
    QVERIFY(!count->text().startsWith(QString::number(g.model().rowCount())));

    QTRY_VERIFY_WITH_TIMEOUT(!g.model().searchPending(), kPatienceMs);
    QCOMPARE(count->text(), QStringLiteral("%1 / 5000 個").arg(expected.size()));
    QCOMPARE(ShownFiles(g.model()), expected);
    QCOMPARE(CurrentFile(g), SnackFile(1234));
    QCOMPARE(w.currentFileName(), openName);

    // End while the rest is searched goes to the last snack the whole search finds.
    filter->clear();
    Type(filter, QStringLiteral("おやつ1"));
    QVERIFY(g.model().searchPending());
    fresh.model.setFilterText(QStringLiteral("おやつ1"));
    QTest::keyClick(View(g), Qt::Key_End);
    QVERIFY(!g.model().searchPending());
    QCOMPARE(ShownFiles(g.model()), fresh.files());
    QCOMPARE(CurrentFile(g), fresh.files().last());
    QCOMPARE(count->text(), QStringLiteral("%1 / 5000 個").arg(fresh.files().size()));
    QVERIFY(p.messages().entries().isEmpty());
}

// A file another program adds is seen first by the gallery; the list shows it too, the gallery closed.
void TestGallery::listShowsWhatGallerySaw() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(w.snackFolder().check(), SnackFolderCache::Check::Notifications);
    fixture::WriteFile(p.path(QStringLiteral("i176p.pac")), fixture::Named(QStringLiteral("あたらしい")));
    TFGallery &g = OpenGallery(w);
    QCOMPARE(g.model().rowCount(), 4);
    g.close();
    QTRY_COMPARE_WITH_TIMEOUT(w.EntryCount, 5, kPatienceMs);
    QCOMPARE(Rows(w), (QStringList{kNewEntry, QStringLiteral("あたらしい"), SnackName(1), SnackName(2),
                                   SnackName(3), QString(), QString(), QString()}));
    // The new file is a step away, and the last row a click.
    QTest::keyClick(ScrollBar(w), Qt::Key_Down);
    QCOMPARE(Shown(w), QStringLiteral("i176p.pac"));
    QTest::mouseClick(Panel(w, 4), Qt::LeftButton);
    CheckOpen(w, 3);
}

// The listed folder is removed while the gallery shows it: the gallery says so.
void TestGallery::folderRemovedIsReported() {
    Program p;
    const QString folder = p.path(QStringLiteral("おやつ"));
    QVERIFY(QDir().mkpath(folder));
    Fill(folder, 4);
    Start(p, folder);
    TFMain &w = p.main();
    TFGallery &g = OpenGallery(w);
    auto *count = g.findChild<QLabel *>(QStringLiteral("LabelCount"));
    QCOMPARE(count->text(), QStringLiteral("4 / 4 個"));
    QVERIFY(QDir(folder).removeRecursively());
    const QString missing = QStringLiteral("フォルダが見つかりません: %1").arg(folder);
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), missing, kPatienceMs);
    QCOMPARE(g.model().rowCount(), 0);
    // The list says so too; opened again, the gallery still does.
    QTRY_VERIFY_WITH_TIMEOUT(!Control<QLabel>(w, QStringLiteral("LabelListNotice"))->isHidden(), kPatienceMs);
    g.close();
    OpenGallery(w);
    QCOMPARE(count->text(), missing);
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
