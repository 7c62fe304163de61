#include "app/tfabout.h"
#include "browse/tfdir.h"
#include "pictures/tfpicture.h"
#include "platform/accessibility.h"
#include "properties/tfoyatsuname.h"
#include "tests/listsupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace listing;

namespace {
using Window = std::function<QWidget &(Program &)>;

// The windows as the tests open them.
QWidget &MainWindow(Program &p) {
    return p.main();
}
QWidget &NameDialog(Program &p) {
    return p.name();
}
QWidget &FolderChooser(Program &p) {
    return p.dir();
}
QWidget &PictureEditor(Program &p) {
    return p.picture();
}
QWidget &About(Program &p) {
    // Freed with the main window; its timer, which would close and free it, is stopped.
    auto *about = new TFAbout(&p.main());
    about->Timer1->stop();
    return *about;
}
const std::pair<const char *, Window> kWindows[] = {{"main window", MainWindow},
                                                    {"name dialog", NameDialog},
                                                    {"folder chooser", FolderChooser},
                                                    {"picture editor", PictureEditor},
                                                    {"About", About}};

Window WindowNamed(const QString &name) {
    for (const auto &[title, window] : kWindows)
        if (name == QLatin1String(title))
            return window;
    qFatal("no window %s", qPrintable(name));
}

// Every interface below root, depth first, as a screen reader walking the tree meets them.
QList<QAccessibleInterface *> Tree(QAccessibleInterface *root) {
    QList<QAccessibleInterface *> found;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        found << child << Tree(child);
    }
    return found;
}
QList<QAccessibleInterface *> Tree(QWidget &window) {
    return Tree(QAccessible::queryAccessibleInterface(&window));
}

// The interface of a window's control, as found in the window's tree; none when the tree has none.
QAccessibleInterface *InTree(QWidget &window, const QString &objectName) {
    for (QAccessibleInterface *iface : Tree(window))
        if (iface->object() && iface->object()->objectName() == objectName)
            return iface;
    return nullptr;
}

// The window shown and active, with its folder listed for the main window.
void Show(Program &p, QWidget &window) {
    if (&window == &p.main()) {
        Start(p, p.folder());
        return;
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// The updates a window's lists send screen readers, recorded while a test runs (offscreen, Qt passes
// them to no screen reader).
struct Update {
    QAccessible::Event type;
    QObject *object;
};
std::vector<Update> g_updates;
void Record(QWidget &window) {
    for (auto *list : window.findChildren<platform::AccessibleList *>())
        QObject::connect(list, &platform::AccessibleList::Sent, list,
                         [](QWidget *widget, QAccessible::Event type) {
                             g_updates.push_back({type, widget});
                         });
}
bool Sent(QAccessible::Event type, QObject *object) {
    for (const Update &update : g_updates)
        if (update.type == type && update.object == object)
            return true;
    return false;
}

QStringList Names(QAccessibleInterface *list) {
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names << list->child(i)->text(QAccessible::Name);
    return names;
}
QList<bool> Selected(QAccessibleInterface *list) {
    QList<bool> states;
    for (int i = 0; i < list->childCount(); ++i)
        states << bool(list->child(i)->state().selected);
    return states;
}
QList<bool> Focused(QAccessibleInterface *list) {
    QList<bool> states;
    for (int i = 0; i < list->childCount(); ++i)
        states << bool(list->child(i)->state().focused);
    return states;
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windows_data();
    void windows();
    void controls_data();
    void controls();
    void everyControlNamed_data();
    void everyControlNamed();
    void snackList();
    void snackListFollowsScrolling();
    void chooserPreview();
    void focusAtStart_data();
    void focusAtStart();
    void editorToolsAreChoices();
    void galleryCurrentItemOnEntry();
};

void TestAccessibility::init() {
    g_updates.clear();
}

void TestAccessibility::cleanup() {
    g_updates.clear();
}

void TestAccessibility::windows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // The main window is a frame; the others are dialogs, which screen readers read as windows too.
    QTest::newRow("main window") << QStringLiteral("main window") << int(QAccessible::Window)
                                 << QStringLiteral("Tastrell２．０");
    QTest::newRow("name dialog") << QStringLiteral("name dialog") << int(QAccessible::Dialog)
                                 << QStringLiteral("おやつ");
    QTest::newRow("folder chooser") << QStringLiteral("folder chooser") << int(QAccessible::Dialog)
                                    << QStringLiteral("おやつﾌｧｲﾙのﾌｫﾙﾀﾞ");
    QTest::newRow("picture editor") << QStringLiteral("picture editor") << int(QAccessible::Dialog)
                                    << QStringLiteral("おやつの絵");
    QTest::newRow("About") << QStringLiteral("About") << int(QAccessible::Dialog)
                           << QStringLiteral("あばうと");
}

void TestAccessibility::windows() {
    QFETCH(QString, window);
    QFETCH(int, role);
    QFETCH(QString, name);
    Program p;
    QWidget &shown = WindowNamed(window)(p);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&shown);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The application holds it, as a screen reader finds the program's windows.
    Show(p, shown);
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application->indexOfChild(iface) >= 0);
}

void TestAccessibility::controls_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *window, const char *control, QAccessible::Role role, const char *name) {
        QTest::addRow("%s %s", window, control) << QString::fromUtf8(window) << QString::fromUtf8(control)
                                                << int(role) << QString::fromUtf8(name);
    };
    // Each field by the label beside it, or by its group's title where it has none.
    row("main window", "ImageA", QAccessible::Graphic, "おやつの絵");
    row("main window", "Button8", QAccessible::Button, "ｴﾃﾞｨｯﾄ");
    row("main window", "Panel00", QAccessible::List, "リスト");
    row("main window", "ScrollBar0", QAccessible::ScrollBar, "リスト");
    row("main window", "ComboBox1", QAccessible::ComboBox, "フォルダ");
    row("main window", "Button5", QAccessible::Button, "変更");
    row("main window", "Button1A", QAccessible::Button, "名前");
    row("main window", "Memo1A", QAccessible::EditableText, "名前");
    row("main window", "Memo1B", QAccessible::EditableText, "コメント");
    row("main window", "Memo1C", QAccessible::EditableText, "著作権");
    row("main window", "Edit1D", QAccessible::EditableText, "情報コード");
    row("main window", "Edit1E", QAccessible::EditableText, "情報番号１");
    row("main window", "Edit1F", QAccessible::EditableText, "情報番号２");
    row("main window", "Edit1G", QAccessible::EditableText, "情報番号３");
    row("main window", "Edit1H", QAccessible::EditableText, "情報番号４");
    row("main window", "Edit2A", QAccessible::EditableText, "残り個数");
    row("main window", "CheckBox2B", QAccessible::CheckBox, "∞（無限）");
    row("main window", "ComboBox3A", QAccessible::ComboBox, "種類");
    row("main window", "Edit3B", QAccessible::EditableText, "カロリー");
    row("main window", "ComboBox3C", QAccessible::ComboBox, "効果音");
    row("main window", "CheckBox4A", QAccessible::CheckBox, "未開封");
    row("main window", "Edit4B", QAccessible::EditableText, "開封日");
    row("main window", "ComboBox4C", QAccessible::ComboBox, "曜日");
    row("main window", "Edit4D", QAccessible::EditableText, "開封時刻");
    row("main window", "Edit5A", QAccessible::EditableText, "賞味期限");
    row("main window", "CheckBox5B", QAccessible::CheckBox, "期限なし");
    row("main window", "Button1", QAccessible::Button, "更新");
    row("main window", "Button2", QAccessible::Button, "別名保存");
    row("main window", "Button3", QAccessible::Button, "捨てる");
    row("main window", "Button4", QAccessible::Button, "あばうと");
    row("name dialog", "Memo1A", QAccessible::EditableText, "おやつの名前");
    row("name dialog", "ButtonOk", QAccessible::Button, "ＯＫ");
    row("name dialog", "ButtonCancel", QAccessible::Button, "キャンセル");
    row("folder chooser", "DriveComboBox1", QAccessible::ComboBox, "ドライブ");
    row("folder chooser", "DirectoryListBox1", QAccessible::List, "フォルダ");
    row("folder chooser", "Panel0", QAccessible::List, "おやつﾌｧｲﾙ");
    row("folder chooser", "Button1", QAccessible::Button, "ＯＫ");
    row("folder chooser", "Button3", QAccessible::Button, "キャンセル");
    row("picture editor", "Image1", QAccessible::Graphic, "絵");
    row("picture editor", "ImageA", QAccessible::Graphic, "見本");
    row("picture editor", "ImageB", QAccessible::Graphic, "絵１");
    row("picture editor", "ImageC", QAccessible::Graphic, "絵２");
    row("picture editor", "ImageLeft", QAccessible::Graphic, "左ボタンの色");
    row("picture editor", "ImageRight", QAccessible::Graphic, "右ボタンの色");
    row("picture editor", "ImagePalette", QAccessible::Graphic, "パレット");
    row("picture editor", "SpeedButton1", QAccessible::RadioButton, "ペン");
    row("picture editor", "SpeedButton2", QAccessible::RadioButton, "スポイト");
    row("picture editor", "ToolFill", QAccessible::RadioButton, "塗りつぶし");
    row("picture editor", "ToolLine", QAccessible::RadioButton, "直線");
    row("picture editor", "ToolRectangle", QAccessible::RadioButton, "四角");
    row("picture editor", "ToolFilledRectangle", QAccessible::RadioButton, "塗り四角");
    row("picture editor", "ButtonMirrorVertical", QAccessible::CheckBox, "左右対称に描く");
    row("picture editor", "ButtonUndo", QAccessible::Button, "元に戻す");
    row("picture editor", "ButtonRedo", QAccessible::Button, "やり直し");
    row("picture editor", "ButtonOk", QAccessible::Button, "ＯＫ");
    row("picture editor", "Button1", QAccessible::Button, "黒→背景");
    row("About", "Image1", QAccessible::Graphic, "Tastrell２．０のアイコン");
    row("About", "Button1", QAccessible::Button, "OK");
}

// Each control is in its window's tree, with the role and the name a screen reader reads.
void TestAccessibility::controls() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    Program p;
    fixture::WriteFile(p.path(QStringLiteral("a.pac")), fixture::Named(QStringLiteral("あめ")));
    QWidget &shown = WindowNamed(window)(p);
    Show(p, shown);
    QAccessibleInterface *iface = InTree(shown, control);
    QVERIFY2(iface, qPrintable(control + QStringLiteral(" not in the tree")));
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Where the user types in a combo box, its edit field is read by the same name, and its text is the
    // box's; a box that takes no typing gives its text as its description.
    if (auto *box = qobject_cast<QComboBox *>(iface->object())) {
        QCOMPARE(iface->text(QAccessible::Value), box->currentText());
        if (box->lineEdit())
            QCOMPARE(QAccessible::queryAccessibleInterface(box->lineEdit())->text(QAccessible::Name), name);
        else
            QCOMPARE(iface->text(QAccessible::Description), box->currentText());
    }
}

void TestAccessibility::everyControlNamed_data() {
    QTest::addColumn<QString>("window");
    for (const auto &[title, window] : kWindows)
        QTest::newRow(title) << QString::fromUtf8(title);
}

// Nothing a user reaches is unnamed, named after its group or its form (a design text such as
// "Label0E"), or named like another control of the same kind.
void TestAccessibility::everyControlNamed() {
    QFETCH(QString, window);
    Program p;
    Fill(p.folder(), 2);
    QWidget &shown = WindowNamed(window)(p);
    Show(p, shown);
    const QRegularExpression designText(
        QStringLiteral("^(Label|StaticText|Image|Panel|Edit|Memo)[0-9A-Z]+$"));
    const QList<QAccessible::Role> controlRoles = {
        QAccessible::Button,       QAccessible::CheckBox,  QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::List,      QAccessible::ListItem,
        QAccessible::Graphic,      QAccessible::ScrollBar, QAccessible::RadioButton};
    QStringList seen;
    for (QAccessibleInterface *iface : Tree(shown)) {
        const QString name = iface->text(QAccessible::Name);
        QVERIFY2(!designText.match(name).hasMatch(), qPrintable(name));
        auto *widget = qobject_cast<QWidget *>(iface->object());
        // Controls the keys reach, and the lists and pictures; a combo box's own list and edit field are
        // parts of it, read as the box, and a memo's scroll bar part of the memo.
        const bool reached = widget && (widget->focusPolicy() & Qt::TabFocus);
        const bool shown = iface->role() == QAccessible::List || iface->role() == QAccessible::ListItem ||
                           iface->role() == QAccessible::Graphic;
        if (!widget || !widget->isVisible() || qobject_cast<QComboBox *>(widget->parentWidget()) ||
            !controlRoles.contains(iface->role()) || !(reached || shown))
            continue;
        const QString what = widget->objectName() + QLatin1Char(' ') + name;
        QVERIFY2(!name.isEmpty(), qPrintable(what + QStringLiteral(": no name")));
        const QString group =
            widget->parentWidget() ? widget->parentWidget()->property("title").toString() : QString();
        // Qt's name for a control in a group box without a label of its own.
        if (widget->accessibleName().isEmpty())
            QVERIFY2(name != group, qPrintable(what + QStringLiteral(": named by its group")));
        const QString key = QString::number(iface->role()) + QLatin1Char('/') + name;
        QVERIFY2(!seen.contains(key), qPrintable(what + QStringLiteral(": named as another")));
        seen << key;
    }
}

// The list of snacks: its items are the entries, named by their files; the current one is selected,
// and focused while the list has the keys, where the screen reader's focus follows it.
void TestAccessibility::snackList() {
    Program p;
    Fill(p.folder(), 3);
    Record(p.main());
    Start(p, p.folder());
    TFMain &w = p.main();
    QAccessibleInterface *list = InTree(w, QStringLiteral("Panel00"));
    QVERIFY(list);
    // Four entries, four items; the four rows without an entry are not there.
    QCOMPARE(Names(list), (QStringList{kNewEntry, SnackFile(1), SnackFile(2), SnackFile(3)}));
    for (int i = 0; i < list->childCount(); ++i) {
        QCOMPARE(list->child(i)->role(), QAccessible::ListItem);
        QCOMPARE(list->child(i)->parent()->object(), static_cast<QObject *>(Panel(w, 0)->parentWidget()));
        QCOMPARE(list->indexOfChild(list->child(i)), i);
        QCOMPARE(list->child(i)->text(QAccessible::Description), i == 0 ? QString() : SnackName(i));
    }
    QCOMPARE(Selected(list), (QList<bool>{true, false, false, false}));
    // The list has the keys from the start, and the screen reader's focus is on its current entry.
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(ScrollBar(w)));
    QCOMPARE(Focused(list), (QList<bool>{true, false, false, false}));
    QTRY_VERIFY_WITH_TIMEOUT(Sent(QAccessible::Focus, Panel(w, 0)), kPatienceMs);

    g_updates.clear();
    QTest::keyClick(ScrollBar(w), Qt::Key_Down);
    QCOMPARE(w.CurrentRow, 1);
    QCOMPARE(Selected(list), (QList<bool>{false, true, false, false}));
    QCOMPARE(Focused(list), (QList<bool>{false, true, false, false}));
    QTRY_VERIFY_WITH_TIMEOUT(Sent(QAccessible::Focus, Panel(w, 1)), kPatienceMs);
    QVERIFY(Sent(QAccessible::SelectionRemove, Panel(w, 0)));
    QVERIFY(Sent(QAccessible::SelectionAdd, Panel(w, 1)));

    // Away from the list, the current entry is still selected but not focused.
    Control<QWidget>(w, QStringLiteral("Edit3B"))->setFocus();
    QCOMPARE(Focused(list), (QList<bool>{false, false, false, false}));
    QCOMPARE(Selected(list), (QList<bool>{false, true, false, false}));

    // A screen reader's press on an item opens it, as a click on the row.
    list->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.CurrentRow, 3);
    CheckOpen(w, 3);
    QCOMPARE(Focused(list), (QList<bool>{false, false, false, true}));

    // A discarded entry leaves the list.
    QFile::remove(p.path(SnackFile(2)));
    QFile::remove(p.path(SnackFile(3)));
    g_updates.clear();
    w.ScanFolder(ScanMode::Restart);
    QCOMPARE(Names(list), (QStringList{kNewEntry, SnackFile(1)}));
    QTRY_VERIFY_WITH_TIMEOUT(Sent(QAccessible::ObjectReorder, Panel(w, 0)->parentWidget()), kPatienceMs);
}

// Scrolling moves the entries under the rows: the items take the names of their new entries.
void TestAccessibility::snackListFollowsScrolling() {
    Program p;
    Fill(p.folder(), 10);
    Record(p.main());
    Start(p, p.folder());
    TFMain &w = p.main();
    QAccessibleInterface *list = InTree(w, QStringLiteral("Panel00"));
    QCOMPARE(list->childCount(), 8);
    QTest::keyClick(ScrollBar(w), Qt::Key_PageDown);
    QCOMPARE(w.FirstEntry, 3);
    QCOMPARE(Names(list).first(), SnackFile(3));
    QCOMPARE(Names(list).last(), SnackFile(10));
    QCOMPARE(Selected(list).indexOf(true), w.CurrentRow);
    QTRY_VERIFY_WITH_TIMEOUT(Sent(QAccessible::NameChanged, Panel(w, 7)), kPatienceMs);
    // The entry under the highlight changed: the screen reader reads it.
    QVERIFY(Sent(QAccessible::Focus, Panel(w, w.CurrentRow)));
}

// The chooser's preview is a list of the snacks' names, only looked at: nothing selected or focused.
void TestAccessibility::chooserPreview() {
    Program p;
    Fill(p.folder(), 2);
    TFDir &d = p.dir();
    QVERIFY(d.setFolder(p.folder()));
    Show(p, d);
    QAccessibleInterface *list = InTree(d, QStringLiteral("Panel0"));
    QVERIFY(list);
    QCOMPARE(Names(list), (QStringList{SnackName(1), SnackName(2)}));
    for (int i = 0; i < list->childCount(); ++i) {
        QCOMPARE(list->child(i)->role(), QAccessible::ListItem);
        QVERIFY(!list->child(i)->state().selectable);
        QVERIFY(!list->child(i)->state().focused);
    }
    QVERIFY(d.setFolder(QDir::rootPath()));
    QVERIFY(list->childCount() == 0 || !Names(list).contains(SnackName(1)));
}

void TestAccessibility::focusAtStart_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::newRow("main window: the list") << QStringLiteral("main window") << QStringLiteral("ScrollBar0");
    QTest::newRow("name dialog: the name") << QStringLiteral("name dialog") << QStringLiteral("Memo1A");
    QTest::newRow("folder chooser: the folders")
        << QStringLiteral("folder chooser") << QStringLiteral("DirectoryListBox1");
    QTest::newRow("picture editor: OK, first in the tab order")
        << QStringLiteral("picture editor") << QStringLiteral("ButtonOk");
    QTest::newRow("About: OK") << QStringLiteral("About") << QStringLiteral("Button1");
}

// Each window opens with the keyboard focus where a keyboard user starts, and a screen reader reads it.
void TestAccessibility::focusAtStart() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    Program p;
    Fill(p.folder(), 1);
    QWidget &shown = WindowNamed(window)(p);
    Show(p, shown);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 control);
    QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(&shown)->focusChild();
    QVERIFY(focus);
    QVERIFY(focus->state().focused);
}

// The editor's tools are read as a group of choices: the chosen one checked, the others not, and the
// press action chooses one.
void TestAccessibility::editorToolsAreChoices() {
    Program p;
    QWidget &editor = PictureEditor(p);
    Show(p, editor);
    const QStringList tools = {QStringLiteral("SpeedButton1"),  QStringLiteral("SpeedButton2"),
                               QStringLiteral("ToolFill"),      QStringLiteral("ToolLine"),
                               QStringLiteral("ToolRectangle"), QStringLiteral("ToolFilledRectangle")};
    const auto checked = [&] {
        QStringList down;
        for (const QString &tool : tools) {
            QAccessibleInterface *iface = InTree(editor, tool);
            if (!iface)
                return QStringList{tool + QStringLiteral(" not in the tree")};
            if (iface->state().checked)
                down << tool;
        }
        return down;
    };
    QCOMPARE(checked(), QStringList{QStringLiteral("SpeedButton1")});
    for (const QString &tool : {QStringLiteral("ToolLine"), QStringLiteral("SpeedButton2")}) {
        QAccessibleInterface *iface = InTree(editor, tool);
        QVERIFY(iface->state().checkable);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(checked(), QStringList{tool});
        QVERIFY(editor.findChild<QAbstractButton *>(tool)->isChecked());
    }
}

// Coming into the gallery's grid, the screen reader's focus goes on to the snack the keys are on, as it
// does when the keys move: the snack is read by its name.
void TestAccessibility::galleryCurrentItemOnEntry() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    QTest::keyClick(&p.main(), Qt::Key_G, Qt::ControlModifier);
    QWidget *gallery = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == QStringLiteral("ギャラリー"))
            gallery = window;
    QVERIFY(gallery);
    QVERIFY(QTest::qWaitForWindowActive(gallery));
    auto *view = gallery->findChild<QListView *>(QStringLiteral("ListGallery"));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 3, kPatienceMs);
    view->setCurrentIndex(view->model()->index(1, 0));
    QVERIFY(!view->hasFocus());

    auto *entry = view->findChild<platform::CurrentItemOnEntry *>();
    QVERIFY(entry);
    QStringList told;
    connect(entry, &platform::CurrentItemOnEntry::Sent, entry, [&told](QAccessibleInterface *item) {
        told << item->text(QAccessible::Name);
        QVERIFY(item->state().focused);
    });
    view->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(told, QStringList{SnackName(2)}, kPatienceMs);
    // Moving within the grid is Qt's to tell; the focus leaving and coming back tells the item again.
    view->setCurrentIndex(view->model()->index(2, 0));
    gallery->findChild<QLineEdit *>()->setFocus(Qt::TabFocusReason);
    view->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(told, (QStringList{SnackName(2), SnackName(3)}), kPatienceMs);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
