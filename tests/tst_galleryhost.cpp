#include "browse/galleryhost.h"
#include "browse/snackfolder.h"
#include "browse/tfgallery.h"
#include "tests/testsupport.h"

#include <QListView>
#include <QTest>

// The gallery over a host that is no main window: all it asks of the window that lists the folder goes
// through GalleryHost, so a small host of the test's own is enough to open snacks and follow the list.

namespace {
// What the gallery asked, recorded; the open file changes where the gallery picks one.
class RecordingHost : public GalleryHost {
public:
    explicit RecordingHost(const QString &folder) : m_folder(folder) {}
    QWidget &hostWindow() override { return m_window; }
    QRgb highlightColor() const override { return qRgb(1, 2, 3); }
    QString folderText() const override { return m_folder; }
    SnackFolderCache &snackFolder() override { return m_cache; }
    QByteArray currentFileName() const override { return current; }
    bool modified() const override { return false; }
    bool SelectFile(const QByteArray &name) override {
        selected.append(name);
        current = name;
        return true;
    }
    void FollowDiskSoon() override { ++followed; }

    QByteArray current;
    QList<QByteArray> selected;
    int followed = 0;

private:
    QWidget m_window;
    SnackFolderCache m_cache;
    QString m_folder;
};

QListView *View(TFGallery &g) {
    return g.findChild<QListView *>(QStringLiteral("ListGallery"));
}

int CurrentRow(TFGallery &g) {
    return View(g)->currentIndex().row();
}

void WriteThreeSnacks(const TestFolder &folder) {
    for (const char *name : {"a.pac", "b.pac", "c.pac"})
        fixture::WriteFile(folder.filePath(QString::fromLatin1(name)),
                           fixture::Named(QString::fromLatin1(name)));
}
} // namespace

class TestGalleryHost : public QObject {
    Q_OBJECT
private slots:
    void opensThroughHost();
    void followsTheHostsScans();
    void closesWhenTheHostHides();
};

void TestGalleryHost::opensThroughHost() {
    TestFolder folder;
    WriteThreeSnacks(folder);
    RecordingHost host(folder.path());
    TFGallery g(host);
    QCOMPARE(g.parentWidget(), &host.hostWindow());
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTRY_COMPARE_WITH_TIMEOUT(g.model().rowCount(), 3, kPatienceMs);
    QCOMPARE(host.snackFolder().folder(), folder.path());

    // Enter on the second picture asks the host to open its file; the gallery then shows it as open.
    View(g)->setFocus();
    View(g)->setCurrentIndex(g.model().index(1));
    QTest::keyClick(View(g), Qt::Key_Return);
    QCOMPARE(host.selected, QList<QByteArray>{QByteArrayLiteral("b.pac")});
    QCOMPARE(CurrentRow(g), 1);
}

void TestGalleryHost::followsTheHostsScans() {
    TestFolder folder;
    WriteThreeSnacks(folder);
    RecordingHost host(folder.path());
    TFGallery g(host);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTRY_COMPARE_WITH_TIMEOUT(g.model().rowCount(), 3, kPatienceMs);

    // The list opened another file and scanned: the gallery's cursor follows it once told.
    host.current = QByteArrayLiteral("c.pac");
    g.ListScanned();
    QTRY_COMPARE_WITH_TIMEOUT(CurrentRow(g), 2, kPatienceMs);
    QVERIFY(host.selected.isEmpty());

    // A file another program added: the gallery shows it and has the list look at the disk too.
    fixture::WriteFile(folder.filePath(QStringLiteral("d.pac")), fixture::Named(QStringLiteral("d")));
    g.Refresh(true);
    QCOMPARE(g.model().rowCount(), 4);
    QVERIFY(host.followed > 0);
}

void TestGalleryHost::closesWhenTheHostHides() {
    TestFolder folder;
    RecordingHost host(folder.path());
    host.hostWindow().show();
    TFGallery g(host);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    host.hostWindow().hide();
    QVERIFY(g.isHidden());
}

QTEST_MAIN(TestGalleryHost)
#include "tst_galleryhost.moc"
