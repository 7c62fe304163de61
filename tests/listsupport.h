#pragma once

#include "app/tfmain.h"
#include "platform/imagecontrol.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "tests/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <sys/stat.h>

// The snack list as the tests see it: folders of numbered snacks, the list's controls by their form
// names, and checks of what the rows show and which document is open.
namespace listing {
inline const QString kNewEntry = QStringLiteral("<新規おやつ>");
inline const QString kNewDocument = QStringLiteral("<新規ファイル>");
inline const QColor kHighlight = QColor(255, 176, 240);

inline QString SnackFile(int k) {
    return QStringLiteral("s%1.pac").arg(k, 2, 10, QLatin1Char('0'));
}
inline QString SnackName(int k) {
    return QStringLiteral("おやつ%1").arg(k, 2, 10, QLatin1Char('0'));
}

// count snacks s01.pac .. named おやつ01 ..: entry k of the list is snack k, entry 0 the new snack.
inline void Fill(const QString &folder, int count) {
    for (int k = 1; k <= count; ++k)
        fixture::WriteFile(folder + QLatin1Char('/') + SnackFile(k), fixture::Named(SnackName(k)));
}

// プリン in Shift-JIS: a folder's own name as copied raw from Windows media, no UTF-8.
inline const QByteArray kShiftJisFolder = QByteArrayLiteral("\x83v\x83\x8a\x83\x93");

// The folder of that name made in parent and filled as Fill does; its path as the system's bytes, empty
// on failure.
inline QByteArray MakeShiftJisFolder(const QString &parent, int count) {
    const QByteArray folder = QFile::encodeName(parent) + '/' + kShiftJisFolder;
    if (::mkdir(folder.constData(), 0700) != 0)
        return {};
    for (int k = 1; k <= count; ++k)
        if (!fixture::WriteNativeFile(folder + '/' + SnackFile(k).toUtf8(), fixture::Named(SnackName(k))))
            return {};
    return folder;
}

template <typename T> inline T *Control(TFMain &w, const QString &name) {
    T *control = w.findChild<T *>(name);
    Q_ASSERT(control);
    return control;
}
inline QFrame *Panel(TFMain &w, int row) {
    return Control<QFrame>(w, QStringLiteral("Panel0") + QLatin1Char('A' + row));
}
inline QLabel *Label(TFMain &w, int row) {
    return Control<QLabel>(w, QStringLiteral("Label0") + QLatin1Char('A' + row));
}
inline ImageControl *Image(TFMain &w, int row) {
    return Control<ImageControl>(w, QStringLiteral("Image0") + QLatin1Char('A' + row));
}
inline QScrollBar *ScrollBar(TFMain &w) {
    return Control<QScrollBar>(w, QStringLiteral("ScrollBar0"));
}
inline QString Shown(TFMain &w) {
    return Control<QLabel>(w, QStringLiteral("StaticText0"))->text();
}

// Starts the window over folder, as the program starts: its first show lists the folder.
inline void Start(Program &p, const QString &folder, bool debug = false) {
    TFMain &w = p.main();
    w.SetRunModes(true, debug);
    Control<QComboBox>(w, QStringLiteral("ComboBox1"))->setEditText(folder);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.firstListed());
}

// What the eight rows show: each row's label, empty for a cleared row. A row that does not agree with
// itself (a label without its icon, a cleared row keeping a file name) is marked.
inline QStringList Rows(TFMain &w) {
    QStringList rows;
    for (int row = 0; row < 8; ++row) {
        const bool shown = !Label(w, row)->isHidden();
        QString text = shown ? Label(w, row)->text() : QString();
        if (shown == Image(w, row)->isHidden() || (!shown && !w.RowFileNames[row].isEmpty()))
            text += QStringLiteral(" (row not whole)");
        rows << text;
    }
    return rows;
}

// The rows expected with first at the top, of a list of entries entries made by Fill.
inline QStringList Expected(int first, int entries) {
    QStringList rows;
    for (int k = first; k < first + 8; ++k)
        rows << (k >= entries ? QString() : k == 0 ? kNewEntry : SnackName(k));
    return rows;
}

// The open document: the file name shown and the snack name in the document buffer.
inline void CheckOpen(TFMain &w, int entry) {
    const QString name = FromCp932(ShownBytes(w.header().name));
    if (entry == 0) {
        QCOMPARE(Shown(w), kNewDocument);
        QCOMPARE(name, kNewEntry);
        QCOMPARE(w.currentFileName(), QByteArray());
    } else {
        QCOMPARE(Shown(w), SnackFile(entry));
        QCOMPARE(name, SnackName(entry));
        QCOMPARE(w.currentFileName(), QFile::encodeName(SnackFile(entry)));
    }
    QVERIFY(!w.modified());
}

inline void CheckHighlight(TFMain &w) {
    for (int row = 0; row < 8; ++row) {
        const bool lit = row == w.CurrentRow && !Label(w, row)->isHidden();
        QCOMPARE(Panel(w, row)->palette().color(QPalette::Window), lit ? kHighlight : QColor(Qt::white));
        QCOMPARE(Panel(w, row)->frameShape(), lit ? QFrame::Box : QFrame::NoFrame);
    }
}

} // namespace listing
