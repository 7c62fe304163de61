/*
 * Drives the snack property controls of the main window and the name dialog with simulated keys,
 * mouse clicks, wheel turns, pastes and input method events, then compares what the controls show
 * with the bytes of the document's header. Each test builds its own Program, so no document
 * carries over from one test to the next. Open writes a fixture to the program's folder and loads
 * it, helpers such as Type, Pick and RunInputMethod act on widgets found by object name, and U16,
 * ThreeAt or Stored read the result back. A snack must be open before its header is read. Tests
 * that depend on keyboard focus first show the window and wait until it is active.
 */
#include "app/tfmain.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "properties/propertyconversions.h"
#include "properties/tfoyatsuname.h"
#include "tests/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtEndian>

#include <functional>

using Three = std::array<uint16_t, 3>;
// The alias is needed because the comma in std::array<uint16_t, 3> would split the macro's
// argument in two. The declaration has to stand at global scope, outside the namespace below, and
// lets Three be the type of a test data column.
Q_DECLARE_METATYPE(Three)

namespace {
// Header offsets the tests read back.
constexpr int kInfoCode = 800;
constexpr int kKind = 880;
// The header is packed without padding: a 16-bit count at the odd offset 881 is followed directly
// by another at 883, a 32-bit value at 885 and the date at 889. That is why the helpers decode
// bytes at an offset and never cast to a wider pointer.
constexpr int kRemaining = 881;
constexpr int kBestBefore = 883;
constexpr int kCalories = 885;
// The year, month and day are 16-bit values at 889, 891 and 893, and the hour, minute and second
// follow at 895, 897 and 899. ThreeAt reads either group from its first offset. The weekday at 901
// is a single byte.
constexpr int kOpenedYear = 889;
constexpr int kOpenedHour = 895;
constexpr int kWeekday = 901;
constexpr int kSound = 903;

// Looks through all descendants of the window for a widget with both this type and this object
// name. A wrong name aborts the whole run through qFatal, so callers use the result without
// testing it for null. The window is a parameter because the main window and the name dialog both
// own a Memo1A.
template <typename T> T *Control(QWidget &window, const QString &name) {
    T *control = window.findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}
// Looks in the main window only; a control of the name dialog has to be fetched through the other
// overload, with the dialog itself.
template <typename T> T *Control(Program &p, const QString &name) {
    return Control<T>(p.main(), name);
}

// The line edit the user types into: the edit itself or a combo box's edit field.
QLineEdit *EditField(Program &p, const QString &name) {
    // The combo box is tried first because findChild quietly gives null for a name that belongs to
    // a plain edit. The second lookup then either finds that edit or aborts, so an unknown name
    // does not get through.
    if (auto *box = p.main().findChild<QComboBox *>(name))
        return box->lineEdit();
    return Control<QLineEdit>(p, name);
}

// Decodes little-endian on any host and has no alignment needs, which matters for odd offsets such
// as 881.
uint16_t U16(Program &p, int offset) {
    return qFromLittleEndian<quint16>(p.main().buffer() + offset);
}
uint32_t U32(Program &p, int offset) {
    return qFromLittleEndian<quint32>(p.main().buffer() + offset);
}
// Reads at offset, offset + 2 and offset + 4; from kOpenedHour these are 895, 897 and 899.
Three ThreeAt(Program &p, int offset) {
    return {U16(p, offset), U16(p, offset + 2), U16(p, offset + 4)};
}
// Makes a copy, not a view. Tests take it before they drive the controls and compare it
// afterwards, which would prove nothing if it followed the live buffer.
QByteArray HeaderBytes(Program &p) {
    return QByteArray(reinterpret_cast<const char *>(p.main().buffer()), kHeaderSize);
}
// Takes exactly as many bytes as the length says, zero bytes included, and leaves out whatever
// lies after them in the area. A test that cares about the rest of the area has to look at it
// itself, as memoTexts does.
QByteArray Stored(const LengthText &text) {
    return QByteArray(reinterpret_cast<const char *>(text.area), text.length);
}

// A snack from the template with some header fields changed.
QByteArray Snack(const std::function<void(SnackHeader &)> &change) {
    // The change is written straight into this copy of the template's bytes, so a field the
    // callback does not set keeps the template's value.
    QByteArray bytes = fixture::NewDocument();
    change(HeaderOf(reinterpret_cast<uint8_t *>(bytes.data())));
    return bytes;
}

// Each step prepares the next: the file must exist and its folder and row must be set before
// OpenSnack runs. A failed QVERIFY returns from this helper only; the failure is recorded, but the
// calling test runs on.
void Open(Program &p, const QString &name, const QByteArray &bytes) {
    fixture::WriteFile(p.path(name), bytes);
    // OpenSnack is given a bare file name, so the folder has to be in the folder box beforehand.
    Control<QComboBox>(p, QStringLiteral("ComboBox1"))->setEditText(p.folder());
    // The open document's file name, as the snack list records it.
    p.main().RowFileNames[static_cast<size_t>(p.main().CurrentRow)] = QFile::encodeName(name);
    QVERIFY(p.main().OpenSnack(QFile::encodeName(name)));
}

// Types a text key by key: one key press per character, Return for a line break.
void Type(QWidget *widget, const QString &text) {
    // Each character is an event of its own, so the program reacts to every intermediate text:
    // typing "12" stores 1 and then 12. The line break is tested first because it too lies below
    // 0x80. Characters from 0x80 up have no matching key code here and travel as the text of an
    // unknown key. An empty text sends nothing at all.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Selects everything in the field, so that the next key replaces it.
void SelectAll(QWidget *widget) {
    // Only selects; the old text stays until a key, a paste or a composition replaces it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
}

// Needed wherever the wanted text is empty: SelectAll followed by Type with an empty text would
// press no further key and leave the old text in place.
void Clear(QWidget *widget) {
    SelectAll(widget);
    QTest::keyClick(widget, Qt::Key_Delete);
}

// Picks an item from the combo box's drop-down list with the mouse.
void Pick(QComboBox *box, int index) {
    // The list has to be open before its items have a place on the screen, and scrolled before
    // that place is asked for, since scrolling moves the item's rectangle.
    box->showPopup();
    QAbstractItemView *view = box->view();
    const QModelIndex item = box->model()->index(index, 0);
    // In the middle of the list's view, clear of the scroll arrows a long list shows at its ends.
    view->scrollTo(item, QAbstractItemView::PositionAtCenter);
    // The rectangle is in the coordinates of the viewport, so the click has to go to the viewport
    // and not to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
}

// The controls as the user sees them, one "name=value" per control.
QStringList Shown(Program &p) {
    // Memo texts come out with plain line feeds, whatever the header stores, so the expected
    // strings are written with "\n".
    QStringList shown;
    for (const char *name : {"Memo1A", "Memo1B", "Memo1C"})
        shown << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                             Control<QPlainTextEdit>(p, QLatin1String(name))->toPlainText());
    for (const char *name :
         {"Edit1D", "Edit1E", "Edit1F", "Edit1G", "Edit1H", "Edit2A", "Edit3B", "Edit4B", "Edit4D", "Edit5A"})
        shown << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                             Control<QLineEdit>(p, QLatin1String(name))->text());
    for (const char *name : {"CheckBox2B", "CheckBox4A", "CheckBox5B"})
        shown << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                             Control<QCheckBox>(p, QLatin1String(name))->isChecked()
                                                 ? QStringLiteral("checked")
                                                 : QStringLiteral("unchecked"));
    // A combo box is written as text#index, because the same text can stand there with or without
    // a list item behind it. A kind that matches item 35 reads "持つ#35", while code 112, which has
    // no item, reads "112#-1".
    for (const char *name : {"ComboBox3A", "ComboBox3C", "ComboBox4C"}) {
        const QComboBox *box = Control<QComboBox>(p, QLatin1String(name));
        shown << QStringLiteral("%1=%2#%3")
                     .arg(QLatin1String(name), box->currentText())
                     .arg(box->currentIndex());
    }
    return shown;
}

// Checks only the items that are listed, so a data row can leave out controls it does not care
// about. On a mismatch the message carries the whole shown list. The return on failure leaves this
// helper, not the test.
void Contains(const QStringList &shown, const QStringList &expected) {
    for (const QString &item : expected)
        QVERIFY2(shown.contains(item),
                 qPrintable(item + QStringLiteral(" not in ") + shown.join(QLatin1Char('|'))));
}

// A snack whose every field has a value the controls show in their own way.
QByteArray OpenedSnack() {
    // The parts of the date and time all differ (2001/2/3 and 4:5:6), so a mix-up of two of them
    // shows at once. Weekday 2 is 火, since the list counts from 日 at 0.
    return Snack([](SnackHeader &h) {
        h.remaining = 9;
        h.bestBefore = 30;
        h.calories = 77;
        h.openedYear = 2001;
        h.openedMonth = 2;
        h.openedDay = 3;
        h.openedHour = 4;
        h.openedMinute = 5;
        h.openedSecond = 6;
        h.openedWeekday = 2;
    });
}

QByteArray UnlimitedSnack() {
    // Two different values stand for "no limit" here, 0xFFFF and 0x8000, so a test on 0xFFFF alone
    // would not be enough. A year of 0 makes the snack count as unopened.
    return Snack([](SnackHeader &h) {
        h.remaining = 0xFFFF;
        h.bestBefore = 0x8000;
        h.openedYear = 0;
    });
}

// Header values no control writes back as they are: every shown form must leave them alone.
QByteArray UnusualSnack(bool opened) {
    QByteArray doc = fixture::NewDocument();
    // Gives the header bytes from 8 on a known pattern: byte 8 becomes 8 * 37 + 11 = 307, cut to
    // 51. As 37 is odd, the values repeat only after 256 bytes, so a lost or shifted byte shows.
    // The first 8 bytes keep the template's values.
    for (int i = 8; i < kHeaderSize; ++i)
        doc[i] = static_cast<char>(i * 37 + 11);
    // The fields are set after the fill, which would otherwise overwrite them. The reference
    // points into doc, so doc must not be resized while it is in use.
    SnackHeader &h = HeaderOf(reinterpret_cast<uint8_t *>(doc.data()));
    // A name whose length byte covers zero bytes, with other bytes after them.
    StoreBytes(h.name, ToCp932(QStringLiteral("いちご")));
    // The text itself takes 6 bytes, yet the length claims 40, and the 'z' at index 20 lies inside
    // that claim. The memo is expected to show only いちご, while a save has to keep the 40 and the
    // 'z'.
    h.name.length = 40;
    h.name.area[20] = 'z';
    // A comment with a lone line feed and a rights notice with a lone carriage return.
    StoreBytes(h.comment, QByteArray("one\ntwo\r\nthree"));
    // The comment fills 14 bytes, so this one lies beyond its length. Storing the memo's text anew
    // would write zeros here and turn the lone line feed into CR LF, so the test fails if merely
    // showing the snack stores it.
    h.comment.area[100] = 'q';
    StoreBytes(h.rights, QByteArray("(C)\r2001"));
    // An info code of four characters whose fifth byte is not zero.
    std::memcpy(h.infoCode, "WXYZ\x55", 5);
    h.infoNumber1 = 65535;
    // The list's codes skip this number: item 18 is 111 and item 19 is 113.
    h.kind = 112;
    // Both counts read as unlimited without being 0xFFFF, the value that checking the box stores.
    // If loading were taken for a click on the check box, they would change.
    h.remaining = 0x8000;
    h.bestBefore = 0xFFFE;
    h.calories = 0xFFFFFFFF;
    // The year alone decides between opened and unopened. With 0 the month, weekday and time below
    // stay set although the controls hide them, and they too must survive a save.
    h.openedYear = opened ? 2001 : 0;
    h.openedMonth = 13;
    h.openedDay = 0;
    h.openedHour = 99;
    h.openedMinute = 0;
    h.openedSecond = 65535;
    h.openedWeekday = 9;
    h.sound = 7;
    return doc;
}

// Runs Button1A's dialog, with the dialog driven once it is up. The dialog is closed whatever the
// driver did, so no test is ever left waiting on it.
void RunNameDialog(Program &p, const std::function<void(TFOyatsuName &)> &drive, bool *leftOpen = nullptr) {
    // The driver is queued before the click because the click does not return until the dialog has
    // closed. leftOpen is only ever set to true, so the caller has to start it at false.
    TFOyatsuName &dialog = p.name();
    // A timer of 0 fires once the event loop runs, which here is the loop the open dialog spins.
    // The captures by reference stay valid because this function is still waiting in the click at
    // that time.
    QTimer::singleShot(0, &dialog, [&] {
        drive(dialog);
        // A driver that pressed a working OK or Cancel button has already hidden the dialog, so
        // this branch is reached only when the dialog is still up.
        if (dialog.isVisible()) {
            if (leftOpen)
                *leftOpen = true;
            dialog.done(QDialog::Rejected);
        }
    });
    // Blocks until the dialog is closed; what follows the call to RunNameDialog sees the finished
    // result.
    QTest::mouseClick(Control<QPushButton>(p, QStringLiteral("Button1A")), Qt::LeftButton);
}

// What an input method sends to the focused control: the reading being composed (the preedit,
// underlined, the cursor at its end) and the text that goes in (the commit), which may replace
// replaceLength characters from replaceFrom, counted from the cursor. An event with neither is what
// fcitx5 and IBus send when the input method is switched on or off, or a composition is cancelled.
void SendInputMethod(QWidget *control, const QString &preedit, const QString &commit = QString(),
                     int replaceFrom = 0, int replaceLength = 0) {
    // Qt's input method events carry the look of the composition as attributes, so underline and
    // cursor are passed along with the text. The cursor position equals the length of the reading,
    // which puts it at the end.
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QList<QInputMethodEvent::Attribute> attributes = {
        QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1)};
    // The format covers the whole reading, so with an empty reading there is no range for it and
    // it is left out.
    if (!preedit.isEmpty())
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                                   static_cast<int>(preedit.size()), underline);
    QInputMethodEvent event(preedit, attributes);
    // Without a commit and without a range to replace, the event stays empty. An empty commit is
    // therefore the same event as a cancelled composition. With replaceFrom -3 and replaceLength
    // 3, the three characters before the cursor are replaced.
    if (!commit.isEmpty() || replaceLength > 0)
        event.setCommitString(commit, replaceFrom, replaceLength);
    // A combo box has the focus itself and hands the event to its edit field.
    QApplication::sendEvent(control, &event);
}

// The text a field shows, memo or edit.
QString FieldText(Program &p, const QString &name) {
    // The memo has to be tried first, because EditField aborts on a name that is neither a combo
    // box nor a line edit.
    if (auto *memo = p.main().findChild<QPlainTextEdit *>(name))
        return memo->toPlainText();
    return EditField(p, name)->text();
}

// Puts the cursor at the end of a field's text.
void ToEnd(QWidget *control) {
    // In a memo End alone goes to the end of the line, so Ctrl is needed to reach the end of a
    // text with several lines.
    QTest::keyClick(control, Qt::Key_End,
                    qobject_cast<QPlainTextEdit *>(control) ? Qt::ControlModifier : Qt::NoModifier);
}

// Steps of an input method's work on a field, one a string: "on" and "off" switch the input method,
// "p:TEXT" shows a preedit, "x" cancels it (Escape), "c:TEXT" commits TEXT, "r:TEXT" commits TEXT over
// the whole field (as a reconversion does) and "r1:TEXT" over the character before the cursor, "s"
// selects the whole field, "e" puts the cursor at its end, "f" moves the focus into the field and "o"
// out of it.
void RunInputMethod(Program &p, const QString &field, const QStringList &steps) {
    // For a combo box the events go to the box itself, which is what holds the focus, and not to
    // its inner edit. Any other name is looked up as a plain widget, and a name that matches
    // nothing aborts.
    QWidget *control = p.main().findChild<QComboBox *>(field);
    if (!control)
        control = Control<QWidget>(p, field);
    // Any control that is not under test would do; it only gives the focus somewhere to go.
    QWidget *outside = Control<QWidget>(p, QStringLiteral("Button8"));
    for (const QString &step : steps) {
        // The three steps send the same empty event. They have different names so that a row reads
        // like what the user does.
        if (step == QLatin1String("on") || step == QLatin1String("off") || step == QLatin1String("x"))
            SendInputMethod(control, QString());
        else if (step.startsWith(QLatin1String("p:")))
            SendInputMethod(control, step.mid(2));
        else if (step.startsWith(QLatin1String("c:")))
            SendInputMethod(control, QString(), step.mid(2));
        else if (step.startsWith(QLatin1String("r:"))) {
            // The replaced range counts from the cursor, so the cursor has to stand at the end
            // first. For a field of 3 characters the range is then -3 with length 3, the whole
            // text.
            ToEnd(control);
            const int length = static_cast<int>(FieldText(p, field).size());
            SendInputMethod(control, QString(), step.mid(2), -length, length);
        } else if (step.startsWith(QLatin1String("r1:"))) {
            // Does not move the cursor, so a row puts an "e" step before it: in "ABあ" it then
            // replaces the あ.
            SendInputMethod(control, QString(), step.mid(3), -1, 1);
        } else if (step == QLatin1String("e"))
            ToEnd(control);
        else if (step == QLatin1String("s"))
            SelectAll(control);
        else if (step == QLatin1String("f"))
            control->setFocus(Qt::MouseFocusReason);
        else if (step == QLatin1String("o"))
            outside->setFocus(Qt::TabFocusReason);
        else
            qFatal("unknown step %s", qPrintable(step));
    }
}
} // namespace

// Qt Test runs the private slots as tests and takes a slot whose name ends in _data as the source
// of rows for the test it is named after. A new test must be declared here to run. The clipboard
// and the tool tip belong to the whole process, so a test that depends on them sets or clears them
// itself.
class TestProperties : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void showProperties_data();
    void showProperties();
    void reopenShowsOwnValues_data();
    void reopenShowsOwnValues();
    void openAndSaveKeepsEveryHeaderByte_data();
    void openAndSaveKeepsEveryHeaderByte();
    void markModified_data();
    void markModified();
    void numbers_data();
    void numbers();
    void kindCodes_data();
    void kindCodes();
    void pickShownItemAfterTyping();
    void calories_data();
    void calories();
    void dateAndTime_data();
    void dateAndTime();
    void countCheckBoxes_data();
    void countCheckBoxes();
    void typedMinusOneIsNoLimit();
    void unopened();
    void weekdayWhileUnopened();
    void timeWhileUnopened();
    void editRefusesUncodedCharacters();
    void memoTexts_data();
    void memoTexts();
    void pasteLongText_data();
    void pasteLongText();
    void typingStopsAtMemoLimit();
    void infoCode_data();
    void infoCode();
    void nameDialogFrame();
    void nameDialogThreeLines();
    void nameDialogCancel();
    void nameDialogOkWithoutChange();
    void nameDialogKeys();
    void wheelReachesFocusedBoxOnly_data();
    void wheelReachesFocusedBoxOnly();
    void inputMethodWithoutChange_data();
    void inputMethodWithoutChange();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void nameDialogRefusesLongConversion();
    void commitRepeatedAfterFocusChange_data();
    void commitRepeatedAfterFocusChange();
};

// Checks the length limits against typing and pasting, then shows that they do not cut texts
// loaded from a file, and last compares the lists and captions of the controls.
void TestProperties::controls() {
    Program p;
    Open(p, QStringLiteral("c.pac"), OpenedSnack());
    // The maximum lengths count stored bytes and limit only what the user types or pastes.
    const std::pair<const char *, int> maxLengths[] = {
        {"Edit1D", 4},     {"Edit1E", 3},     {"Edit1F", 5},    {"Edit1G", 3}, {"Edit1H", 3},
        {"Edit2A", 5},     {"Edit3B", 10},    {"Edit4B", 10},   {"Edit4D", 8}, {"Edit5A", 5},
        {"ComboBox3A", 3}, {"ComboBox3C", 3}, {"ComboBox4C", 2}};
    // Twelve digits are more than the largest limit, 10, so each field in the table has to cut
    // them: Edit1D keeps "1234" and ComboBox4C keeps "12".
    const QString digits = QStringLiteral("123456789012");
    for (const auto &[name, maxLength] : maxLengths) {
        QLineEdit *edit = EditField(p, QLatin1String(name));
        SelectAll(edit);
        Type(edit, digits);
        QCOMPARE(edit->text(), digits.left(maxLength));
    }
    QLineEdit *code = EditField(p, QStringLiteral("Edit1D"));
    SelectAll(code);
    // The limit of 4 counts bytes: a takes one and あ two, which makes 3, and い would make 5. It is
    // refused although only three characters would show.
    Type(code, QStringLiteral("aあい"));
    QCOMPARE(code->text(), QStringLiteral("aあ"));
    QLineEdit *number = EditField(p, QStringLiteral("Edit1F"));
    SelectAll(number);
    // Pasting takes the first five digits of the seven. The stored field has 16 bits, so 98765 is
    // kept as 98765 - 65536 = 33229 while the edit still shows the whole number.
    QGuiApplication::clipboard()->setText(QStringLiteral("9876543"));
    QTest::keyClick(number, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("98765"));
    QCOMPARE(U16(p, 12), uint16_t(98765 - 65536));

    // Texts the program puts in are shown whole.
    Open(p, QStringLiteral("long.pac"), Snack([](SnackHeader &h) {
             h.infoNumber1 = 65535;
             h.kind = 126;
         }));
    // Five digits, although typing into this field stops at three.
    QCOMPARE(EditField(p, QStringLiteral("Edit1E"))->text(), QStringLiteral("65535"));
    QCOMPARE(EditField(p, QStringLiteral("ComboBox3A"))->text(), QStringLiteral("穴掘り（ウサギ）"));

    const QComboBox *kinds = Control<QComboBox>(p, QStringLiteral("ComboBox3A"));
    // The order has to match kKindTable exactly, because a picked position is turned into a code
    // through the table. The position is not the code: item 8 stands for 101.
    QCOMPARE(kinds->count(), 37);
    for (int i = 0; i < kKindCount; ++i)
        QCOMPARE(kinds->itemText(i), QString::fromUtf8(kKindTable[static_cast<size_t>(i)].text));
    const QComboBox *sounds = Control<QComboBox>(p, QStringLiteral("ComboBox3C"));
    QCOMPARE(sounds->count(), 2);
    QCOMPARE(sounds->itemText(1), QStringLiteral("バリバリ"));
    const QComboBox *weekdays = Control<QComboBox>(p, QStringLiteral("ComboBox4C"));
    // The position in this list is the stored weekday, so 日 must stay at 0 and 土 at 6.
    QCOMPARE(weekdays->count(), 7);
    QCOMPARE(weekdays->itemText(0), QStringLiteral("日"));
    QCOMPARE(weekdays->itemText(6), QStringLiteral("土"));
    QCOMPARE(Control<QCheckBox>(p, QStringLiteral("CheckBox2B"))->text(), QStringLiteral("∞（無限）"));
    QCOMPARE(Control<QPlainTextEdit>(p, QStringLiteral("Memo1A"))->font().pixelSize(), 10);
}

void TestProperties::showProperties_data() {
    // The expected column holds strings in the form that Shown builds, and a row may list only
    // some of the controls.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("template") << fixture::NewDocument()
                              << QStringList{QStringLiteral("Memo1A=<新規おやつ>"),
                                             QStringLiteral("Memo1B=<こにコメントを書いてね>"),
                                             QStringLiteral("Memo1C=<こに著作権情報を書いてね>"),
                                             QStringLiteral("Edit1D=NONE"),
                                             QStringLiteral("Edit1E=1"),
                                             QStringLiteral("Edit1F=0"),
                                             QStringLiteral("Edit1G=1"),
                                             QStringLiteral("Edit1H=1"),
                                             QStringLiteral("Edit2A=4"),
                                             QStringLiteral("CheckBox2B=unchecked"),
                                             QStringLiteral("ComboBox3A=子供もの#0"),
                                             QStringLiteral("Edit3B=0"),
                                             QStringLiteral("ComboBox3C=ジュル#0"),
                                             QStringLiteral("CheckBox4A=checked"),
                                             QStringLiteral("Edit4B="),
                                             QStringLiteral("ComboBox4C=#-1"),
                                             QStringLiteral("Edit4D="),
                                             QStringLiteral("Edit5A=90"),
                                             QStringLiteral("CheckBox5B=unchecked")};
    // Covers the edges of each form: 0x7FFF still shows as the count 32767 while 0xFFFF is
    // unlimited, and calories read as unsigned. Date and time show without leading zeros, as
    // 1999/1/5 and 9:5:0, and the CR LF of the name becomes one line break.
    QTest::newRow("listed values") << Snack([](SnackHeader &h) {
        StoreBytes(h.name, ToCp932(QStringLiteral("いちご\r\nみかん")));
        h.kind = 130;
        h.sound = 1;
        h.remaining = 0x7FFF;
        h.bestBefore = 0xFFFF;
        h.calories = 4294967291u;
        h.openedYear = 1999;
        h.openedMonth = 1;
        h.openedDay = 5;
        h.openedHour = 9;
        h.openedMinute = 5;
        h.openedSecond = 0;
        h.openedWeekday = 6;
    })
                                   << QStringList{QStringLiteral("Memo1A=いちご\nみかん"),
                                                  QStringLiteral("Edit2A=32767"),
                                                  QStringLiteral("CheckBox2B=unchecked"),
                                                  QStringLiteral("ComboBox3A=持つ#35"),
                                                  QStringLiteral("Edit3B=4294967291"),
                                                  QStringLiteral("ComboBox3C=バリバリ#1"),
                                                  QStringLiteral("CheckBox4A=unchecked"),
                                                  QStringLiteral("Edit4B=1999/1/5"),
                                                  QStringLiteral("ComboBox4C=土#6"),
                                                  QStringLiteral("Edit4D=9:5:0"),
                                                  QStringLiteral("Edit5A="),
                                                  QStringLiteral("CheckBox5B=checked")};
    // A code without a list item shows as its number with index -1, and an impossible date or time
    // shows as it is stored. Replacing either with a valid default would misreport the file.
    QTest::newRow("values without an item") << UnusualSnack(true)
                                            << QStringList{QStringLiteral("Memo1A=いちご"),
                                                           QStringLiteral("Edit1D=WXYZ"),
                                                           QStringLiteral("Edit1E=65535"),
                                                           QStringLiteral("Edit2A="),
                                                           QStringLiteral("CheckBox2B=checked"),
                                                           QStringLiteral("ComboBox3A=112#-1"),
                                                           QStringLiteral("ComboBox3C=7#-1"),
                                                           QStringLiteral("Edit4B=2001/13/0"),
                                                           QStringLiteral("ComboBox4C=9#-1"),
                                                           QStringLiteral("Edit4D=99:0:65535"),
                                                           QStringLiteral("Edit5A="),
                                                           QStringLiteral("CheckBox5B=checked")};
    // The same month, day and time as in the row above, but with year 0, which is enough to blank
    // the three controls.
    QTest::newRow("unopened with a date and time set")
        << UnusualSnack(false)
        << QStringList{QStringLiteral("CheckBox4A=checked"), QStringLiteral("Edit4B="),
                       QStringLiteral("ComboBox4C=#-1"), QStringLiteral("Edit4D=")};
}

void TestProperties::showProperties() {
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    Program p;
    // Loads a new document first, so that the controls already hold other values when the file
    // comes in.
    p.main().OpenSnack(QByteArray());
    Open(p, QStringLiteral("shown.pac"), document);
    Contains(Shown(p), expected);
    // Filling the controls fires the same kind of changes as typing does. The unchanged bytes, the
    // clear modified flag and the absence of messages together show that none of it was taken for
    // an edit.
    QCOMPARE(HeaderBytes(p), document.left(kHeaderSize));
    QVERIFY(!p.main().modified());
    QVERIFY(p.messages().entries().isEmpty());
}

void TestProperties::reopenShowsOwnValues_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("expected");
    // These are the controls that depend on each other, a count on its check box and a date on the
    // unopened box, where a value left from the snack before is most likely to show.
    const QStringList finite = {QStringLiteral("Edit2A=9"),        QStringLiteral("CheckBox2B=unchecked"),
                                QStringLiteral("Edit5A=30"),       QStringLiteral("CheckBox5B=unchecked"),
                                QStringLiteral("Edit4B=2001/2/3"), QStringLiteral("Edit4D=4:5:6"),
                                QStringLiteral("ComboBox4C=火#2"), QStringLiteral("CheckBox4A=unchecked")};
    const QStringList unlimited = {QStringLiteral("Edit2A="),        QStringLiteral("CheckBox2B=checked"),
                                   QStringLiteral("Edit5A="),        QStringLiteral("CheckBox5B=checked"),
                                   QStringLiteral("Edit4B="),        QStringLiteral("Edit4D="),
                                   QStringLiteral("ComboBox4C=#-1"), QStringLiteral("CheckBox4A=checked")};
    QTest::newRow("finite after unlimited") << UnlimitedSnack() << OpenedSnack() << finite;
    QTest::newRow("unlimited after finite") << OpenedSnack() << UnlimitedSnack() << unlimited;
}

void TestProperties::reopenShowsOwnValues() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, expected);
    Program p;
    Open(p, QStringLiteral("first.pac"), first);
    Open(p, QStringLiteral("second.pac"), second);
    Contains(Shown(p), expected);
    // The header is compared before saving and the file after it, which tells a load that altered
    // the bytes from a save that did.
    QCOMPARE(HeaderBytes(p), second.left(kHeaderSize));
    QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("saved.pac"))));
    QCOMPARE(fixture::ReadFile(p.path(QStringLiteral("saved.pac"))), second);
}

void TestProperties::openAndSaveKeepsEveryHeaderByte_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("document");
    // The first snack sets the state the controls are in when the second loads. After an opened
    // snack, loading the unopened one has to check several boxes; taken for clicks, those changes
    // would zero the hidden date and store 0xFFFF over the count 0x8000.
    QTest::newRow("opened, after a new document") << fixture::NewDocument() << UnusualSnack(true);
    QTest::newRow("unopened, after a new document") << fixture::NewDocument() << UnusualSnack(false);
    QTest::newRow("opened, after an unlimited snack") << UnlimitedSnack() << UnusualSnack(true);
    QTest::newRow("unopened, after an opened snack") << OpenedSnack() << UnusualSnack(false);
    QTest::newRow("template after an unusual snack") << UnusualSnack(true) << fixture::NewDocument();
}

void TestProperties::openAndSaveKeepsEveryHeaderByte() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, document);
    Program p;
    Open(p, QStringLiteral("before.pac"), before);
    Open(p, QStringLiteral("odd.pac"), document);
    QVERIFY(!p.main().modified());
    const QString saved = p.path(QStringLiteral("saved.pac"));
    QVERIFY(p.main().WriteSnackFile(saved));
    const QByteArray written = fixture::ReadFile(saved);
    QCOMPARE(written.size(), document.size());
    // Goes byte by byte before the comparison of the whole files, so that a failure names the
    // offset in the header. The size check above keeps the index within the written file.
    for (int i = 0; i < kHeaderSize; ++i)
        QVERIFY2(written.at(i) == document.at(i),
                 qPrintable(QStringLiteral("header byte %1 changed").arg(i)));
    QCOMPARE(written, document);
}

void TestProperties::markModified_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("new document") << false;
    QTest::newRow("file") << true;
}

void TestProperties::markModified() {
    QFETCH(bool, fromFile);
    Program p;
    if (fromFile)
        Open(p, QStringLiteral("a.pac"), fixture::NewDocument());
    else
        p.main().OpenSnack(QByteArray());
    QPushButton *update = Control<QPushButton>(p, QStringLiteral("Button1"));
    QVERIFY(!update->isEnabled());
    // One key is enough, with nothing selected or cleared first.
    Type(EditField(p, QStringLiteral("Edit1G")), QStringLiteral("5"));
    QVERIFY(p.main().modified());
    // Both kinds of document become modified, but the button is enabled only for one that came
    // from a file. A new document leaves it disabled.
    QCOMPARE(update->isEnabled(), fromFile);
}

void TestProperties::numbers_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expected");
    // A text that is no number is not refused: the field takes its own default, 1 for three of
    // these fields and 0 for Edit1F. The offsets 8, 12, 24 and 28 are where the four numbers are
    // stored.
    QTest::newRow("Edit1E abc gives 1") << QStringLiteral("Edit1E") << QStringLiteral("abc") << 8 << 1;
    QTest::newRow("Edit1F abc gives 0") << QStringLiteral("Edit1F") << QStringLiteral("abc") << 12 << 0;
    QTest::newRow("Edit1G abc gives 1") << QStringLiteral("Edit1G") << QStringLiteral("abc") << 24 << 1;
    QTest::newRow("Edit1H abc gives 1") << QStringLiteral("Edit1H") << QStringLiteral("abc") << 28 << 1;
    QTest::newRow("Edit1E number") << QStringLiteral("Edit1E") << QStringLiteral("12") << 8 << 12;
    // A negative number is stored by its low 16 bits, so -1 becomes 0xFFFF.
    QTest::newRow("Edit1F minus one") << QStringLiteral("Edit1F") << QStringLiteral("-1") << 12 << 0xFFFF;
    QTest::newRow("Edit2A number") << QStringLiteral("Edit2A") << QStringLiteral("123") << kRemaining << 123;
    // Stored as typed, although it is more than 32767, the largest count that the display rows
    // show as a number.
    QTest::newRow("Edit2A above 32767")
        << QStringLiteral("Edit2A") << QStringLiteral("40000") << kRemaining << 40000;
    // The defaults here, 4 and 7, are the same that countCheckBoxes expects when "no limit" is
    // unchecked with an empty edit.
    QTest::newRow("Edit2A text gives 4")
        << QStringLiteral("Edit2A") << QStringLiteral("x") << kRemaining << 4;
    QTest::newRow("Edit5A text gives 7")
        << QStringLiteral("Edit5A") << QStringLiteral("x") << kBestBefore << 7;
    QTest::newRow("Edit5A number") << QStringLiteral("Edit5A") << QStringLiteral("14") << kBestBefore << 14;
    QTest::newRow("sound typed") << QStringLiteral("ComboBox3C") << QStringLiteral("7") << kSound << 7;
    // The sound is one byte: 258 is 0x102, and its low byte is 2.
    QTest::newRow("sound typed over 8 bits")
        << QStringLiteral("ComboBox3C") << QStringLiteral("258") << kSound << 2;
    QTest::newRow("sound text gives 0")
        << QStringLiteral("ComboBox3C") << QStringLiteral("ab") << kSound << 0;
    QTest::newRow("weekday typed") << QStringLiteral("ComboBox4C") << QStringLiteral("9") << kWeekday << 9;
}

void TestProperties::numbers() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(int, offset);
    QFETCH(int, expected);
    Program p;
    Open(p, QStringLiteral("n.pac"), OpenedSnack());
    QLineEdit *edit = EditField(p, control);
    SelectAll(edit);
    Type(edit, typed);
    // Makes sure that the length limit did not cut the input; otherwise the stored value below
    // would belong to another text.
    QCOMPARE(edit->text(), typed);
    // Sound and weekday are single bytes. A 16-bit read at the weekday would take in byte 902,
    // which is not part of it.
    const int value = offset == kSound || offset == kWeekday ? p.main().buffer()[offset] : U16(p, offset);
    QCOMPARE(value, expected);
    // The fallbacks are silent here, unlike the calories field, which reports a text that is no
    // number.
    QVERIFY(p.messages().entries().isEmpty());
}

void TestProperties::kindCodes_data() {
    // A position of 0 or more is picked with the mouse; -1 means that the text in the second
    // column is typed instead.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::newRow("pick 子供もの") << 0 << QString() << 0;
    QTest::newRow("pick 便秘に有効") << 7 << QString() << 7;
    // The codes leave the positions behind at item 8, which is 101, and have gaps after that: 18
    // and 19 are 111 and 113, 34 and 35 are 128 and 130. The rows stand on both sides of these
    // jumps.
    QTest::newRow("pick 歩く") << 8 << QString() << 101;
    QTest::newRow("pick 暴れる") << 18 << QString() << 111;
    QTest::newRow("pick 暴れ寝る") << 19 << QString() << 113;
    QTest::newRow("pick ？？？") << 34 << QString() << 128;
    QTest::newRow("pick 持つ") << 35 << QString() << 130;
    QTest::newRow("pick いやいや") << 36 << QString() << 131;
    QTest::newRow("type 112") << -1 << QStringLiteral("112") << 112;
    // The kind is one byte: 300 - 256 = 44, and -1 becomes 255.
    QTest::newRow("type 300") << -1 << QStringLiteral("300") << 44;
    QTest::newRow("type -1") << -1 << QStringLiteral("-1") << 255;
    QTest::newRow("type a text") << -1 << QStringLiteral("abc") << 0;
}

void TestProperties::kindCodes() {
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(int, expected);
    Program p;
    // Starts from code 5, which no row expects, so that each row has to change the stored byte,
    // even those that end at 0.
    Open(p, QStringLiteral("k.pac"), Snack([](SnackHeader &h) { h.kind = 5; }));
    QComboBox *box = Control<QComboBox>(p, QStringLiteral("ComboBox3A"));
    if (item >= 0) {
        Pick(box, item);
        // The list closes only when the click was taken as a choice, so this shows that Pick hit
        // an item.
        QVERIFY(!box->view()->isVisible());
        QCOMPARE(box->currentIndex(), item);
    } else {
        SelectAll(box->lineEdit());
        Type(box->lineEdit(), typed);
        QCOMPARE(box->currentText(), typed);
    }
    QCOMPARE(int(p.main().header().kind), expected);
    QVERIFY(p.main().modified());
}

void TestProperties::pickShownItemAfterTyping() {
    Program p;
    Open(p, QStringLiteral("k.pac"), Snack([](SnackHeader &h) { h.kind = 5; }));
    // Typing in an editable QComboBox does not by itself move its current index. Picking the item
    // that was current before may therefore bring no index change, and storing the code must not
    // depend on one.
    QComboBox *box = Control<QComboBox>(p, QStringLiteral("ComboBox3A"));
    SelectAll(box->lineEdit());
    Type(box->lineEdit(), QStringLiteral("300"));
    QCOMPARE(int(p.main().header().kind), 44);
    // Picking the item that was shown before the typing stores its code again.
    Pick(box, 5);
    QCOMPARE(box->currentText(), QStringLiteral("移動性能アップ"));
    QCOMPARE(int(p.main().header().kind), 5);
}

void TestProperties::calories_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<QStringList>("errors");
    const QString notANumber = QStringLiteral("'%1' は浮動小数点数ではありません.");
    // The message names the whole text of the field at that moment, not just the last key.
    QTest::newRow("fraction") << QStringLiteral("12.9") << 12u << QStringList();
    // The first key leaves a lone "-", which is reported and stores nothing. The second makes -5,
    // stored in 32 bits as 4294967296 - 5 = 4294967291.
    QTest::newRow("negative: the lone minus is no number")
        << QStringLiteral("-5") << 4294967291u << QStringList{notANumber.arg(QLatin1Char('-'))};
    // An empty field counts as 0 and is not an error, unlike a lone minus.
    QTest::newRow("empty") << QString() << 0u << QStringList();
    // The 77 comes from OpenedSnack: a text that cannot be read leaves the last good value in the
    // header.
    QTest::newRow("lone minus keeps the value")
        << QStringLiteral("-") << 77u << QStringList{notANumber.arg(QLatin1Char('-'))};
    // "1" is stored, then "1," and "1,5" each bring a message of their own, so the header keeps
    // the 1.
    QTest::newRow("comma") << QStringLiteral("1,5") << 1u
                           << QStringList{notANumber.arg(QStringLiteral("1,")),
                                          notANumber.arg(QStringLiteral("1,5"))};
}

void TestProperties::calories() {
    QFETCH(QString, typed);
    QFETCH(uint, expected);
    QFETCH(QStringList, errors);
    Program p;
    // Set before any message can appear, because the captions are compared with it below.
    SetApplicationTitle(QStringLiteral("Tastrell２．０"));
    Open(p, QStringLiteral("c.pac"), OpenedSnack());
    QLineEdit *edit = Control<QLineEdit>(p, QStringLiteral("Edit3B"));
    QCOMPARE(edit->text(), QStringLiteral("77"));
    if (typed.isEmpty()) {
        Clear(edit);
    } else {
        SelectAll(edit);
        Type(edit, typed);
    }
    QCOMPARE(U32(p, kCalories), expected);
    // Compares the full list in order, so a message too many or one reported twice fails as well.
    QCOMPARE(p.messages().texts(), errors);
    for (const MessageRecorder::Entry &e : p.messages().entries()) {
        QCOMPARE(e.caption, QStringLiteral("Tastrell２．０"));
        QCOMPARE(e.icon, MsgIcon::Error);
    }
}

void TestProperties::dateAndTime_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Three>("date");
    QTest::addColumn<Three>("time");
    const QString date = QStringLiteral("Edit4B");
    const QString time = QStringLiteral("Edit4D");
    // Each row changes one of the two groups and expects the other to keep the values of
    // OpenedSnack, which catches a date that is stored over the time or the other way round.
    const Three shownTime = {4, 5, 6};
    const Three shownDate = {2001, 2, 3};
    QTest::newRow("1999/12/28") << date << QStringLiteral("1999/12/28") << Three{1999, 12, 28} << shownTime;
    // A part that is missing or empty is stored as 0 and does not move the others: "2000//5" keeps
    // 5 as the day.
    QTest::newRow("2000/1") << date << QStringLiteral("2000/1") << Three{2000, 1, 0} << shownTime;
    QTest::newRow("2000//5") << date << QStringLiteral("2000//5") << Three{2000, 0, 5} << shownTime;
    QTest::newRow("/12/28") << date << QStringLiteral("/12/28") << Three{0, 12, 28} << shownTime;
    QTest::newRow("1999/12/") << date << QStringLiteral("1999/12/") << Three{1999, 12, 0} << shownTime;
    QTest::newRow("1999/") << date << QStringLiteral("1999/") << Three{1999, 0, 0} << shownTime;
    // The edit takes ten characters, so the typed text ends as "1999/12/28" and the last "/7" does
    // not arrive.
    QTest::newRow("1999/12/28/7 (cut at 10)")
        << date << QStringLiteral("1999/12/28/7") << Three{1999, 12, 28} << shownTime;
    // Short enough to fit whole, so here it is the parsing that drops the fourth part.
    QTest::newRow("1/2/3/4") << date << QStringLiteral("1/2/3/4") << Three{1, 2, 3} << shownTime;
    QTest::newRow("cleared date") << date << QString() << Three{0, 0, 0} << shownTime;
    QTest::newRow("23:59:59") << time << QStringLiteral("23:59:59") << shownDate << Three{23, 59, 59};
    QTest::newRow("12:30:") << time << QStringLiteral("12:30:") << shownDate << Three{12, 30, 0};
    QTest::newRow("7") << time << QStringLiteral("7") << shownDate << Three{7, 0, 0};
    QTest::newRow("cleared time") << time << QString() << shownDate << Three{0, 0, 0};
}

void TestProperties::dateAndTime() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(Three, date);
    QFETCH(Three, time);
    Program p;
    Open(p, QStringLiteral("d.pac"), OpenedSnack());
    QLineEdit *edit = Control<QLineEdit>(p, control);
    if (typed.isEmpty()) {
        Clear(edit);
    } else {
        SelectAll(edit);
        Type(edit, typed);
    }
    QCOMPARE(ThreeAt(p, kOpenedYear), date);
    QCOMPARE(ThreeAt(p, kOpenedHour), time);
    // The weekday is not worked out from the date; it keeps its 2 whatever date is typed.
    QCOMPARE(int(p.main().header().openedWeekday), 2);
    // A cleared date reads as unopened only the next time: the check box stays as it was.
    QVERIFY(!Control<QCheckBox>(p, QStringLiteral("CheckBox4A"))->isChecked());
}

void TestProperties::countCheckBoxes_data() {
    QTest::addColumn<QString>("editName");
    QTest::addColumn<QString>("checkName");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("remaining") << QStringLiteral("Edit2A") << QStringLiteral("CheckBox2B") << kRemaining
                               << QStringLiteral("4");
    QTest::newRow("best-before") << QStringLiteral("Edit5A") << QStringLiteral("CheckBox5B") << kBestBefore
                                 << QStringLiteral("7");
}

void TestProperties::countCheckBoxes() {
    QFETCH(QString, editName);
    QFETCH(QString, checkName);
    QFETCH(int, offset);
    QFETCH(QString, fallback);
    // One snack goes through the whole cycle, so each step starts from the state the one before it
    // left: emptied, unchecked, checked, typed.
    Program p;
    Open(p, QStringLiteral("c.pac"), OpenedSnack());
    QLineEdit *edit = Control<QLineEdit>(p, editName);
    QCheckBox *noLimit = Control<QCheckBox>(p, checkName);
    QVERIFY(!noLimit->isChecked());

    // Clearing the count makes it unlimited.
    Clear(edit);
    QVERIFY(noLimit->isChecked());
    QCOMPARE(U16(p, offset), uint16_t(0xFFFF));

    // Unchecking with no count fills in the default.
    QTest::mouseClick(noLimit, Qt::LeftButton);
    QVERIFY(!noLimit->isChecked());
    QCOMPARE(edit->text(), fallback);
    // The text is put in by the program, and the cursor is expected at its start, as for the date
    // that unopened checks.
    QCOMPARE(edit->cursorPosition(), 0);
    QCOMPARE(U16(p, offset), uint16_t(fallback.toInt()));

    // Checking empties the count.
    QTest::mouseClick(noLimit, Qt::LeftButton);
    QVERIFY(noLimit->isChecked());
    QCOMPARE(edit->text(), QString());
    QCOMPARE(U16(p, offset), uint16_t(0xFFFF));

    // Typing a count unchecks it again, storing each intermediate count.
    Type(edit, QStringLiteral("1"));
    QVERIFY(!noLimit->isChecked());
    QCOMPARE(U16(p, offset), uint16_t(1));
    // The second key lands behind the first, so the count goes from 1 to 12.
    Type(edit, QStringLiteral("2"));
    QCOMPARE(U16(p, offset), uint16_t(12));
}

void TestProperties::typedMinusOneIsNoLimit() {
    Program p;
    Open(p, QStringLiteral("m.pac"), OpenedSnack());
    QLineEdit *edit = Control<QLineEdit>(p, QStringLiteral("Edit2A"));
    SelectAll(edit);
    Type(edit, QStringLiteral("-1"));
    QCOMPARE(U16(p, kRemaining), uint16_t(0xFFFF));
    // The stored value is the same 0xFFFF that the check box would give, but the box follows the
    // edit's text, which is not empty. While the user is typing, shown state and stored value may
    // differ in this way.
    QVERIFY(!Control<QCheckBox>(p, QStringLiteral("CheckBox2B"))->isChecked());
    // Shown again, the count reads as unlimited.
    QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("m.pac"))));
    // Reads the file just written, so the controls are filled from the stored value and no longer
    // from what was typed.
    p.main().OpenSnack(QByteArrayLiteral("m.pac"));
    Contains(Shown(p), {QStringLiteral("Edit2A="), QStringLiteral("CheckBox2B=checked")});
}

void TestProperties::unopened() {
    Program p;
    Open(p, QStringLiteral("u.pac"), OpenedSnack());
    QCheckBox *unopened = Control<QCheckBox>(p, QStringLiteral("CheckBox4A"));
    QVERIFY(!unopened->isChecked());
    // Byte 902 lies between the weekday at 901 and the sound at 903. It is kept here to show that
    // clearing the date stops before it.
    const uint8_t reserved = p.main().buffer()[902];

    QTest::mouseClick(unopened, Qt::LeftButton);
    QVERIFY(unopened->isChecked());
    Contains(Shown(p), {QStringLiteral("Edit4B="), QStringLiteral("Edit4D=")});
    QCOMPARE(Control<QComboBox>(p, QStringLiteral("ComboBox4C"))->currentText(), QString());
    // Covers the six 16-bit values and the weekday byte, 13 bytes from 889 to 901 inclusive.
    for (int i = kOpenedYear; i <= kWeekday; ++i)
        QCOMPARE(int(p.main().buffer()[i]), 0);
    QCOMPARE(p.main().buffer()[902], reserved);

    // Unchecking does not bring the old date back; it was zeroed above, so a default goes in. That
    // default shows with leading zeros, while a stored date is shown without them.
    QTest::mouseClick(unopened, Qt::LeftButton);
    QVERIFY(!unopened->isChecked());
    QCOMPARE(Control<QLineEdit>(p, QStringLiteral("Edit4B"))->text(), QStringLiteral("1999/01/01"));
    // The narrow edit shows the date from its start.
    QCOMPARE(Control<QLineEdit>(p, QStringLiteral("Edit4B"))->cursorPosition(), 0);
    QCOMPARE(ThreeAt(p, kOpenedYear), (Three{1999, 1, 1}));
    QCOMPARE(ThreeAt(p, kOpenedHour), (Three{0, 0, 0}));
}

void TestProperties::weekdayWhileUnopened() {
    Program p;
    Open(p, QStringLiteral("w.pac"), UnlimitedSnack());
    QCheckBox *unopened = Control<QCheckBox>(p, QStringLiteral("CheckBox4A"));
    QVERIFY(unopened->isChecked());
    // The weekday box shows only its edit field: the user steps through the list with the arrow keys.
    QComboBox *weekday = Control<QComboBox>(p, QStringLiteral("ComboBox4C"));
    // The box starts with no item, index -1, so four presses lead through 0, 1 and 2 to 3, which
    // is 水. The first press already makes the snack opened and brings in the default date; the
    // later ones must not disturb it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(weekday, Qt::Key_Down);
    QCOMPARE(weekday->currentText(), QStringLiteral("水"));
    QVERIFY(!unopened->isChecked());
    QCOMPARE(Control<QLineEdit>(p, QStringLiteral("Edit4B"))->text(), QStringLiteral("1999/01/01"));
    QCOMPARE(ThreeAt(p, kOpenedYear), (Three{1999, 1, 1}));
    QCOMPARE(int(p.main().header().openedWeekday), 3);
}

void TestProperties::timeWhileUnopened() {
    Program p;
    Open(p, QStringLiteral("t.pac"), UnlimitedSnack());
    // The first "1" already clears the check box and fills in the default date. The rest of the
    // time is typed after that, so filling in the date must not reset the time edit, or 12:30:05
    // would not arrive whole.
    Type(Control<QLineEdit>(p, QStringLiteral("Edit4D")), QStringLiteral("12:30:05"));
    QVERIFY(!Control<QCheckBox>(p, QStringLiteral("CheckBox4A"))->isChecked());
    QCOMPARE(Control<QLineEdit>(p, QStringLiteral("Edit4B"))->text(), QStringLiteral("1999/01/01"));
    QCOMPARE(ThreeAt(p, kOpenedYear), (Three{1999, 1, 1}));
    QCOMPARE(ThreeAt(p, kOpenedHour), (Three{12, 30, 5}));
}

void TestProperties::editRefusesUncodedCharacters() {
    Program p;
    Open(p, QStringLiteral("t.pac"), fixture::NewDocument());
    QLineEdit *edit = EditField(p, QStringLiteral("Edit1D"));
    SelectAll(edit);
    // The é has no code in code page 932 and is left out, while U+301C is taken and stored as 81
    // 60. The text ends at 3 of the 4 bytes, so it is not the length limit that refuses the é.
    Type(edit, QStringLiteral("A\u00E9\u301C"));
    QCOMPARE(edit->text(), QStringLiteral("A\u301C"));
    // The length is given because the code is padded with zero bytes, at which a plain C string
    // would end.
    QCOMPARE(QByteArray(p.main().header().infoCode, 5), QByteArray("A\x81\x60\0\0", 5));
    QVERIFY(QToolTip::text().endsWith(QStringLiteral("\u00E9")));
}

void TestProperties::memoTexts_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("name") << QStringLiteral("Memo1A") << QStringLiteral("ｹｰｷ ケーキ")
                          << QByteArray("\xB9\xB0\xB7 \x83\x50\x81\x5B\x83\x4C");
    // The memo works with a single line feed, and the header stores CR LF for it.
    QTest::newRow("comment of two lines") << QStringLiteral("Memo1B") << QStringLiteral("おいしい\nよ")
                                          << ToCp932(QStringLiteral("おいしい\r\nよ"));
    // The ① is one of the extension characters of code page 932, outside plain JIS X 0208, so an
    // encoder for the plain standard would refuse it.
    QTest::newRow("rights") << QStringLiteral("Memo1C") << QStringLiteral("(C) 2001 ①")
                            << QByteArray("(C) 2001 \x87\x40");
    QTest::newRow("empty") << QStringLiteral("Memo1B") << QString() << QByteArray();
    // The Unicode forms of marks that Linux input methods and clipboards give, stored as Windows does.
    const struct {
        const char *row;
        char16_t mark;
        const char *bytes;
    } marks[] = {{"wave dash U+301C", 0x301C, "\x81\x60"}, {"minus sign U+2212", 0x2212, "\x81\x7C"},
                 {"em dash U+2014", 0x2014, "\x81\x5C"},   {"double bar U+2016", 0x2016, "\x81\x61"},
                 {"cent sign U+00A2", 0x00A2, "\x81\x91"}, {"pound sign U+00A3", 0x00A3, "\x81\x92"},
                 {"not sign U+00AC", 0x00AC, "\x81\xCA"},  {"yen sign U+00A5", 0x00A5, "\x5C"}};
    // Each mark stands between a and b, so that a byte lost or added by the conversion also shifts
    // the b. The yen sign is the only one of them that becomes a single byte.
    for (const auto &m : marks)
        QTest::newRow(m.row) << QStringLiteral("Memo1A")
                             << QStringLiteral("a") + QChar(m.mark) + QStringLiteral("b")
                             << QByteArray("a") + QByteArray(m.bytes) + QByteArray("b");
    // Characters with no code at all do not go in.
    QTest::newRow("e acute: no code")
        << QStringLiteral("Memo1B") << QStringLiteral("caf\u00E9!") << QByteArray("caf!");
    QTest::newRow("hangul: no code") << QStringLiteral("Memo1C") << QStringLiteral("\uAC00x")
                                     << QByteArray("x");
}

void TestProperties::memoTexts() {
    QFETCH(QString, memo);
    QFETCH(QString, typed);
    QFETCH(QByteArray, expected);
    Program p;
    Open(p, QStringLiteral("t.pac"), fixture::NewDocument());
    QPlainTextEdit *edit = Control<QPlainTextEdit>(p, memo);
    // Without this the typed text would be added to the template's own, and in the row with the
    // empty text this is the only edit.
    Clear(edit);
    Type(edit, typed);
    const SnackHeader &h = p.main().header();
    const LengthText &field = memo == QStringLiteral("Memo1A")   ? h.name
                              : memo == QStringLiteral("Memo1B") ? h.comment
                                                                 : h.rights;
    QCOMPARE(Stored(field), expected);
    // Checks the rest of the 255-byte area, which has to be zero: a new text shorter than the old
    // one must not leave the old one's end behind it.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(field.area) + field.length, 255 - field.length),
             QByteArray(255 - field.length, '\0'));
    // What shows is what is stored; a refused character is named beside the memo.
    QCOMPARE(ToCp932(edit->toPlainText()).replace('\n', "\r\n"), expected);
    // Comparing with a QByteArray compares the characters; two plain char pointers would compare
    // as addresses.
    if (QTest::currentDataTag() == QByteArray("e acute: no code"))
        QVERIFY(QToolTip::text().endsWith(QStringLiteral("\u00E9")));
}

void TestProperties::pasteLongText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("expected");
    const QChar a(0x3042); // あ
    // 130 double-byte characters are 260 bytes: 127 of them fit, the 128th would be cut in half.
    QTest::newRow("into an empty memo") << QString() << QString(130, a) << ToCp932(QString(127, a));
    // One byte more before the paste and still 127 characters fit: 1 + 254 = 255 fills the area
    // exactly.
    QTest::newRow("after a one-byte text")
        << QStringLiteral("x") << QString(130, a) << ToCp932(QStringLiteral("x") + QString(127, a));
    // 126 characters take 252 bytes and the first line break brings them to 254. The second would
    // need 256, so it is dropped; counted as single bytes, both would have fitted.
    QTest::newRow("lines count CR LF") << QString() << QString(126, a) + QStringLiteral("\n\n")
                                       << ToCp932(QString(126, a) + QStringLiteral("\r\n"));
}

void TestProperties::pasteLongText() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QByteArray, expected);
    Program p;
    Open(p, QStringLiteral("p.pac"), fixture::NewDocument());
    QPlainTextEdit *memo = Control<QPlainTextEdit>(p, QStringLiteral("Memo1C"));
    Clear(memo);
    Type(memo, before);
    QGuiApplication::clipboard()->setText(pasted);
    // A paste is cut at the last whole character that fits. A commit from an input method is
    // treated differently and refused whole, as inputMethodCommit shows.
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    const QByteArray stored = Stored(p.main().header().rights);
    QCOMPARE(stored.size(), expected.size());
    QCOMPARE(stored, expected);
    QCOMPARE(ToCp932(memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))), expected);
}

void TestProperties::typingStopsAtMemoLimit() {
    Program p;
    Open(p, QStringLiteral("l.pac"), fixture::NewDocument());
    QPlainTextEdit *memo = Control<QPlainTextEdit>(p, QStringLiteral("Memo1B"));
    Clear(memo);
    // Leaves exactly one of the 255 bytes free. Pasting gets there in one step, without 254 key
    // presses.
    QGuiApplication::clipboard()->setText(QString(254, QLatin1Char('x')));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // A double-byte character does not fit in the last byte; a line break (CR LF) neither.
    Type(memo, QStringLiteral("あ\n"));
    QCOMPARE(memo->toPlainText(), QString(254, QLatin1Char('x')));
    // The y takes the last byte and the z finds none left. It also shows that the two refusals
    // before did not block the memo for a character that fits.
    Type(memo, QStringLiteral("yz"));
    QCOMPARE(memo->toPlainText(), QString(254, QLatin1Char('x')) + QLatin1Char('y'));
    QCOMPARE(Stored(p.main().header().comment), QByteArray(254, 'x') + 'y');
}

void TestProperties::infoCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("AB") << QStringLiteral("AB") << QByteArray("AB\0\0\0", 5);
    QTest::newRow("four letters") << QStringLiteral("ABCD") << QByteArray("ABCD\0", 5);
    // The a and あ take 3 bytes, and い would need bytes 4 and 5. The expected value is those 3
    // bytes and two zeros, 5 in all.
    QTest::newRow("no half character")
        << QStringLiteral("aあい") << ToCp932(QStringLiteral("aあ")) + QByteArray(2, '\0');
    QTest::newRow("cleared") << QString() << QByteArray(5, '\0');
}

void TestProperties::infoCode() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, expected);
    Program p;
    // Starts with a fifth byte that is not zero. An edit has to clear it, which is why the
    // expected codes end in zero, whereas opening and saving without an edit keeps it.
    Open(p, QStringLiteral("i.pac"), Snack([](SnackHeader &h) { std::memcpy(h.infoCode, "WXYZ\x55", 5); }));
    QLineEdit *edit = Control<QLineEdit>(p, QStringLiteral("Edit1D"));
    Clear(edit);
    Type(edit, typed);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.main().buffer()) + kInfoCode, 5), expected);
}

void TestProperties::nameDialogFrame() {
    Program p;
    TFOyatsuName &dialog = p.name();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("おやつ"));
    QCOMPARE(dialog.size(), QSize(366, 229));
    // Equal limits are what keep the user from resizing the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // This flag tells Qt to drop its default title bar parts; only with it does the absence of the
    // buttons tested next have an effect.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(dialog.font().pixelSize(), 10);
    QCOMPARE(Control<QPushButton>(dialog, QStringLiteral("ButtonOk"))->font().pixelSize(), 11);
    QCOMPARE(Control<QPushButton>(dialog, QStringLiteral("ButtonCancel"))->font().pixelSize(), 11);
    QCOMPARE(Control<QPushButton>(dialog, QStringLiteral("ButtonCancel"))->text(),
             QStringLiteral("キャンセル"));

    p.main().OpenSnack(QByteArray());
    QPoint centre;
    // The position is read while the dialog is up, because it is placed when it is shown. Cancel
    // then ends the dialog, so the driver leaves nothing for RunNameDialog to close.
    RunNameDialog(p, [&](TFOyatsuName &shown) {
        centre = shown.frameGeometry().center();
        QTest::mouseClick(Control<QPushButton>(shown, QStringLiteral("ButtonCancel")), Qt::LeftButton);
    });
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    // The length is the horizontal plus the vertical distance, and 2 leaves room for halves that
    // were rounded.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "the dialog is centred on the screen");
}

void TestProperties::nameDialogThreeLines() {
    Program p;
    Open(p, QStringLiteral("n.pac"), fixture::NewDocument());
    QString opened;
    bool leftOpen = false;
    RunNameDialog(
        p,
        [&](TFOyatsuName &dialog) {
            QPlainTextEdit *memo = Control<QPlainTextEdit>(dialog, QStringLiteral("Memo1A"));
            // Kept for a check after the dialog has closed. It shows that the dialog starts with
            // the name the main window holds and not with an older text.
            opened = memo->toPlainText();
            Clear(memo);
            Type(memo, QStringLiteral("いちご\nみかん\nぶどう"));
            QTest::mouseClick(Control<QPushButton>(dialog, QStringLiteral("ButtonOk")), Qt::LeftButton);
        },
        &leftOpen);
    QVERIFY(!leftOpen);
    QCOMPARE(opened, QStringLiteral("<新規おやつ>"));
    // Return in the dialog's memo ends up as CR LF in the header, the same as in the memo of the
    // main window.
    const QByteArray expected = ToCp932(QStringLiteral("いちご\r\nみかん\r\nぶどう"));
    QCOMPARE(Stored(p.main().header().name), expected);
    QPlainTextEdit *memo = Control<QPlainTextEdit>(p, QStringLiteral("Memo1A"));
    QCOMPARE(memo->blockCount(), 3);
    QVERIFY(p.main().modified());
    QVERIFY(Control<QPushButton>(p, QStringLiteral("Button1"))->isEnabled());

    // Saved and opened again, the name shows as three lines.
    QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("n.pac"))));
    // Puts another document in between, so that the three lines seen afterwards must come from the
    // file and cannot be left over in the memo.
    p.main().OpenSnack(QByteArray());
    p.main().OpenSnack(QByteArrayLiteral("n.pac"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("いちご\nみかん\nぶどう"));
    QCOMPARE(memo->blockCount(), 3);
    QCOMPARE(Stored(p.main().header().name), expected);
}

void TestProperties::nameDialogCancel() {
    Program p;
    Open(p, QStringLiteral("c.pac"), fixture::Named(QStringLiteral("ケーキ")));
    const QByteArray header = HeaderBytes(p);
    bool leftOpen = false;
    RunNameDialog(
        p,
        [&](TFOyatsuName &dialog) {
            // The text really changes inside the dialog; otherwise the checks below would pass
            // even if Cancel copied it back.
            Type(Control<QPlainTextEdit>(dialog, QStringLiteral("Memo1A")), QStringLiteral("とプリン"));
            QTest::mouseClick(Control<QPushButton>(dialog, QStringLiteral("ButtonCancel")), Qt::LeftButton);
        },
        &leftOpen);
    QVERIFY(!leftOpen);
    QCOMPARE(Control<QPlainTextEdit>(p, QStringLiteral("Memo1A"))->toPlainText(), QStringLiteral("ケーキ"));
    // Cancel must leave no trace: neither the bytes nor the modified flag nor the button may
    // change.
    QCOMPARE(HeaderBytes(p), header);
    QVERIFY(!p.main().modified());
    QVERIFY(!Control<QPushButton>(p, QStringLiteral("Button1"))->isEnabled());
}

void TestProperties::nameDialogOkWithoutChange() {
    Program p;
    Open(p, QStringLiteral("o.pac"), fixture::Named(QStringLiteral("ケーキ")));
    const QByteArray header = HeaderBytes(p);
    bool leftOpen = false;
    RunNameDialog(
        p,
        [&](TFOyatsuName &dialog) {
            QTest::mouseClick(Control<QPushButton>(dialog, QStringLiteral("ButtonOk")), Qt::LeftButton);
        },
        &leftOpen);
    QVERIFY(!leftOpen);
    // OK counts as an edit even when the name is the same: the bytes are equal, yet the document
    // is marked as modified and the button is enabled.
    QCOMPARE(HeaderBytes(p), header);
    QVERIFY(p.main().modified());
    QVERIFY(Control<QPushButton>(p, QStringLiteral("Button1"))->isEnabled());
}

void TestProperties::nameDialogKeys() {
    Program p;
    Open(p, QStringLiteral("k.pac"), fixture::Named(QStringLiteral("ab")));
    bool openAfterKeys = false;
    QString memoText;
    RunNameDialog(p, [&](TFOyatsuName &dialog) {
        QPlainTextEdit *memo = Control<QPlainTextEdit>(dialog, QStringLiteral("Memo1A"));
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Return);
        // Escape and Return would normally end a dialog. Here Return in the memo is a line break,
        // and neither Escape nor a Return sent to the dialog itself may close it, so that a typed
        // name is not lost by a stray key.
        QTest::keyClick(memo, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Copied out and checked after the dialog has closed, because a failed QVERIFY in this
        // callback would return from the callback alone and the click on OK would be skipped.
        openAfterKeys = dialog.isVisible();
        memoText = memo->toPlainText();
        QTest::mouseClick(Control<QPushButton>(dialog, QStringLiteral("ButtonOk")), Qt::LeftButton);
    });
    QVERIFY(openAfterKeys);
    QCOMPARE(memoText, QStringLiteral("ab\n"));
    QCOMPARE(Stored(p.main().header().name), QByteArray("ab\r\n"));
}

void TestProperties::wheelReachesFocusedBoxOnly_data() {
    QTest::addColumn<QString>("boxName");
    QTest::newRow("kind") << QStringLiteral("ComboBox3A");
    QTest::newRow("sound") << QStringLiteral("ComboBox3C");
    QTest::newRow("weekday of an unopened snack") << QStringLiteral("ComboBox4C");
}

void TestProperties::wheelReachesFocusedBoxOnly() {
    QFETCH(QString, boxName);
    Program p;
    p.main().SetRunModes(true, false);
    p.main().show();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // mean nothing before this point.
    QVERIFY(QTest::qWaitForWindowActive(&p.main()));
    Open(p, QStringLiteral("w.pac"), UnlimitedSnack());
    QWidget *outside = Control<QWidget>(p, QStringLiteral("Button8"));
    outside->setFocus();
    QComboBox *box = Control<QComboBox>(p, boxName);
    // Taken after the snack is loaded and used for both halves: the first turn must leave it
    // equal, the second must not.
    const QByteArray before = HeaderBytes(p);
    const auto wheel = [box] {
        const QPoint centre = box->rect().center();
        // An angle of -120 is one notch of a common mouse wheel, turned down, which moves a combo
        // box to its next item. The event goes straight to the box, wherever the real pointer is.
        QWheelEvent event(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    };

    // Over a box without the focus the wheel changes nothing and takes no focus.
    wheel();
    QCOMPARE(HeaderBytes(p), before);
    QVERIFY(!p.main().modified());
    QVERIFY(Control<QCheckBox>(p, QStringLiteral("CheckBox4A"))->isChecked());
    QVERIFY(outside->hasFocus());

    // The focused box takes it, as the user's pick.
    box->setFocus();
    wheel();
    // Kind and sound start at item 0 and have a next item to move to. The weekday starts without
    // an item, and its first one has code 0, but choosing a weekday also fills in a date, so the
    // header changes there too.
    QVERIFY(HeaderBytes(p) != before);
    QVERIFY(p.main().modified());
}

// Every field the user types into, with a text an input method may commit there.
const std::pair<const char *, const char *> kTypedFields[] = {
    {"Memo1A", "おやつ"},   {"Memo1B", "おやつ"}, {"Memo1C", "おやつ"}, {"Edit1D", "あ"},
    {"Edit1E", "2"},        {"Edit1F", "2"},      {"Edit1G", "2"},      {"Edit1H", "2"},
    {"Edit2A", "2"},        {"ComboBox3A", "12"}, {"Edit3B", "2"},      {"ComboBox3C", "7"},
    {"Edit4B", "2000/1/2"}, {"ComboBox4C", "9"},  {"Edit4D", "1:2:3"},  {"Edit5A", "2"}};

void TestProperties::inputMethodWithoutChange_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("setUp");
    QTest::addColumn<QStringList>("steps");
    for (const auto &[field, commit] : kTypedFields) {
        const QString name = QLatin1String(field);
        // The steps of RunInputMethod, written "a|b|c"; %1 is a text the field takes.
        const auto steps = [text = QString::fromUtf8(commit)](const char *written) {
            // The field's text is put in before the split, so it must not contain a "|" itself.
            return QString::fromUtf8(written).arg(text).split(QLatin1Char('|'));
        };
        // The name is copied in the capture because C++17 does not let a lambda capture a
        // structured binding directly. The return type is spelled out so that the caller gets the
        // row itself and not a copy of it.
        const auto row = [field = field](const char *what) -> QTestData & {
            return QTest::addRow("%s %s", field, what);
        };
        row("focus in and out") << name << QStringList() << steps("f|o|f");
        row("input method on and off") << name << QStringList() << steps("f|on|off|on");
        // Several readings follow one another as the user goes on typing and converting; none of
        // them may reach the header, and the final cancel has to leave the old text.
        row("composition cancelled") << name << QStringList()
                                     << steps("f|on|p:o|p:お|p:おや|p:おやつ|p:お八つ|x|off");
        row("composition left by the focus") << name << QStringList() << steps("f|on|p:おや|o|x|f");
        row("empty commit") << name << QStringList() << steps("f|on|p:%1|c:");
        // The field holds the text first (committed, saved and opened again).
        row("commit over its own text") << name << steps("f|s|c:%1") << steps("f|s|p:%1|c:%1");
        // The range that is replaced is the whole field and the new text equals it, so an event
        // that brings a commit is still no edit when the outcome is the same.
        row("reconversion to the same text") << name << steps("f|s|c:%1") << steps("f|r:%1");
    }
}

// Input methods show the reading being composed in the field, and switch on, off and away with the
// focus; none of that is an edit. Only a committed text that changes the field is.
void TestProperties::inputMethodWithoutChange() {
    QFETCH(QString, field);
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, steps);
    Program p;
    p.main().SetRunModes(true, false);
    p.main().show();
    QVERIFY(QTest::qWaitForWindowActive(&p.main()));
    Open(p, QStringLiteral("ime.pac"), OpenedSnack());
    // The set-up is itself an edit. Saving and opening again gives a document that holds the text
    // but counts as unmodified, which the final checks rely on.
    if (!setUp.isEmpty()) {
        RunInputMethod(p, field, setUp);
        QVERIFY(p.main().modified());
        QVERIFY(p.main().WriteSnackFile(p.path(QStringLiteral("ime.pac"))));
        QVERIFY(p.main().OpenSnack(QByteArrayLiteral("ime.pac")));
        // The last set-up step is "c:TEXT", and cutting its first two characters gives the text
        // that the field must show now.
        QCOMPARE(FieldText(p, field), setUp.last().mid(2));
    }
    // Taken after the set-up, so that only the steps under test are measured.
    const QByteArray header = HeaderBytes(p);
    const QString shown = FieldText(p, field);
    RunInputMethod(p, field, steps);
    QCOMPARE(FieldText(p, field), shown);
    QCOMPARE(HeaderBytes(p), header);
    QVERIFY(!p.main().modified());
    QVERIFY(!Control<QPushButton>(p, QStringLiteral("Button1"))->isEnabled());
}
void TestProperties::inputMethodCommit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("snack");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("tip");
    // 252 of the 255 bytes are in use. おやつ needs 6 and is refused, while a single お needs 2 and
    // brings the name to 254.
    const QByteArray nearlyFull = Snack([](SnackHeader &h) { StoreBytes(h.name, QByteArray(252, 'x')); });
    const QString full = QString(252, QLatin1Char('x'));
    // Two of the four bytes are free: おや needs 4 and is refused, while お fits exactly.
    const QByteArray codeAB = Snack([](SnackHeader &h) { std::memcpy(h.infoCode, "AB\0\0\0", 5); });
    // The same code with あ, stored as 82 A0, which fills all four bytes. Replacing the あ with 亜い
    // would make 2 + 4 = 6, and the refusal must leave the あ in place and not remove it first.
    const QByteArray codeABa = Snack([](SnackHeader &h) { std::memcpy(h.infoCode, "AB\x82\xA0\0", 5); });
    const QString tooLong = QStringLiteral("この欄に入りきらない文字です：%1");
    const QByteArray plain = OpenedSnack();

    QTest::newRow("name converted") << QStringLiteral("Memo1A") << plain
                                    << QStringLiteral("f|s|on|p:おやつ|p:お八つ|c:お八つ|off")
                                    << QStringLiteral("お八つ") << true << QString();
    // The reading is full-width and the commit is plain digits; only the commit counts, and it is
    // stored as if it had been typed.
    QTest::newRow("kind typed in the combo box")
        << QStringLiteral("ComboBox3A") << plain << QStringLiteral("f|s|p:１２|c:12") << QStringLiteral("12")
        << true << QString();
    // Qt takes the selected text away as the reading shows; cancelled, the composition leaves it gone.
    QTest::newRow("selection gone with a cancelled composition")
        << QStringLiteral("Memo1B") << plain << QStringLiteral("f|s|p:おや|x") << QString() << true
        << QString();
    // Leaving the field ends the composition in the same way as cancelling it. The selected text
    // was already gone by then, so this is an edit although nothing was committed.
    QTest::newRow("selection gone when the focus leaves")
        << QStringLiteral("Edit1E") << plain << QStringLiteral("f|s|p:に|o") << QString() << true
        << QString();

    // At the byte limit a conversion goes in whole or not at all, with a tip beside the field.
    QTest::newRow("name: a conversion over the limit")
        << QStringLiteral("Memo1A") << nearlyFull << QStringLiteral("f|e|p:おやつ|c:おやつ") << full << false
        << tooLong.arg(QStringLiteral("おやつ"));
    QTest::newRow("name: a conversion that fits")
        << QStringLiteral("Memo1A") << nearlyFull << QStringLiteral("f|e|p:お|c:お")
        << full + QStringLiteral("お") << true << QString();
    QTest::newRow("info code: a conversion over the limit")
        << QStringLiteral("Edit1D") << codeAB << QStringLiteral("f|e|p:おや|c:おや") << QStringLiteral("AB")
        << false << tooLong.arg(QStringLiteral("おや"));
    QTest::newRow("info code: a conversion that fits")
        << QStringLiteral("Edit1D") << codeAB << QStringLiteral("f|e|p:お|c:お") << QStringLiteral("ABお")
        << true << QString();
    QTest::newRow("info code: a reconversion over the limit")
        << QStringLiteral("Edit1D") << codeABa << QStringLiteral("f|e|r1:亜い") << QStringLiteral("ABあ")
        << false << tooLong.arg(QStringLiteral("亜い"));
    // The limit is 3 and two full-width digits take 4 bytes. The refusal comes after the
    // composition has already removed the selected number, so the field stays empty and the
    // document is modified.
    QTest::newRow("info number: full-width digits over the limit")
        << QStringLiteral("Edit1E") << plain << QStringLiteral("f|s|p:１２|c:１２") << QString() << true
        << tooLong.arg(QStringLiteral("１２"));
    // 火 already takes the 2 bytes the field allows. Nothing was selected, so the refused commit
    // leaves the document untouched.
    QTest::newRow("weekday: over the limit")
        << QStringLiteral("ComboBox4C") << plain << QStringLiteral("f|e|p:げつ|c:月曜")
        << QStringLiteral("火") << false << tooLong.arg(QStringLiteral("月曜"));
    // A character with no Shift-JIS code is left out of a commit, as out of typed text.
    QTest::newRow("comment: a commit with no code")
        << QStringLiteral("Memo1B") << plain << QStringLiteral("f|s|c:caf\u00E9") << QStringLiteral("caf")
        << true << QStringLiteral("おやつﾌｧｲﾙに保存できない文字です：\u00E9");
}

// Only a committed text that changes a field is an edit; one that does not fit is refused whole.
void TestProperties::inputMethodCommit() {
    QFETCH(QString, field);
    QFETCH(QByteArray, snack);
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QFETCH(bool, modified);
    QFETCH(QString, tip);
    Program p;
    p.main().SetRunModes(true, false);
    p.main().show();
    QVERIFY(QTest::qWaitForWindowActive(&p.main()));
    Open(p, QStringLiteral("ime.pac"), snack);
    // The tip is shared by the whole application; one left over from an earlier row would break
    // the check for an empty tip at the end.
    QToolTip::hideText();
    const QByteArray header = HeaderBytes(p);
    RunInputMethod(p, field, steps.split(QLatin1Char('|')));
    QCOMPARE(FieldText(p, field), shown);
    QCOMPARE(p.main().modified(), modified);
    QCOMPARE(Control<QPushButton>(p, QStringLiteral("Button1"))->isEnabled(), modified);
    // Unmodified has to mean more than a clear flag: a refused commit must not have changed a
    // single header byte.
    if (!modified)
        QCOMPARE(HeaderBytes(p), header);
    if (field == QLatin1String("Memo1A"))
        QCOMPARE(FromCp932(Stored(p.main().header().name)), shown);
    // The comparison takes the full five bytes, padding included, so what a longer code left
    // behind would show.
    if (field == QLatin1String("Edit1D"))
        QCOMPARE(QByteArray(p.main().header().infoCode, 5), QByteArray(InfoCodeBytes(shown).data(), 5));
    if (!tip.isEmpty())
        QCOMPARE(QToolTip::text(), tip);
    else
        QVERIFY2(QToolTip::text().isEmpty(), qPrintable(QToolTip::text()));
}

void TestProperties::commitRepeatedAfterFocusChange_data() {
    QTest::addColumn<QString>("between");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("added");
    // What Qt's IBus module and mozc send when "おやつ" is being composed in the name and the user
    // clicks the comment: the module commits it into the name, the input method commits it once more.
    QTest::newRow("the same text again, nothing between: dropped")
        << QString() << QStringLiteral("おやつ") << QString();
    // Only a repeat of the same text is dropped; a different one that arrives just after the focus
    // change is the user's and goes in.
    QTest::newRow("another text") << QString() << QStringLiteral("あめ") << QStringLiteral("あめ");
    // A key press in between shows that the user has acted in the new field, so the same text is
    // taken as meant. The key is Ctrl+End, which moves the cursor and alters no text.
    QTest::newRow("after a key: the user's own")
        << QStringLiteral("key") << QStringLiteral("おやつ") << QStringLiteral("おやつ");
    // Composing the text again in the new field counts as the user's act in the same way.
    QTest::newRow("after a new composition")
        << QStringLiteral("preedit") << QStringLiteral("おやつ") << QStringLiteral("おやつ");
}

void TestProperties::commitRepeatedAfterFocusChange() {
    QFETCH(QString, between);
    QFETCH(QString, again);
    QFETCH(QString, added);
    Program p;
    p.main().SetRunModes(true, false);
    p.main().show();
    QVERIFY(QTest::qWaitForWindowActive(&p.main()));
    QByteArray snack = fixture::Named(QStringLiteral("あめ"));
    Open(p, QStringLiteral("ime.pac"), snack);
    auto *name = Control<QPlainTextEdit>(p, QStringLiteral("Memo1A"));
    auto *memo = Control<QPlainTextEdit>(p, QStringLiteral("Memo1B"));
    // Worked out before any event is sent, so it is the original comment plus what should be
    // added, whatever the memo does later.
    const QString comment = memo->toPlainText() + added;
    // The dropped case is compared with the stored text as it was. In the other cases the memo's
    // text is used, which matches only for a comment of one line, since the header writes line
    // breaks as CR LF.
    const QString stored = FromCp932(Stored(p.main().header().comment));
    name->setFocus(Qt::MouseFocusReason);
    ToEnd(name);
    SendInputMethod(name, QStringLiteral("おやつ"));
    // The click on the comment: the commit into the name comes as the focus moves, before it leaves.
    SendInputMethod(name, QString(), QStringLiteral("おやつ"));
    memo->setFocus(Qt::MouseFocusReason);
    // The cursor is moved by a call and not with ToEnd, because a key press between the two
    // commits is exactly what makes the second one count as the user's own.
    memo->moveCursor(QTextCursor::End);
    if (between == QLatin1String("key"))
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    // The reading is the same text that is committed next, as when the user simply accepts it.
    if (between == QLatin1String("preedit"))
        SendInputMethod(memo, again);
    SendInputMethod(memo, QString(), again);
    QCOMPARE(name->toPlainText(), QStringLiteral("あめおやつ"));
    QCOMPARE(memo->toPlainText(), comment);
    QCOMPARE(FromCp932(Stored(p.main().header().comment)), added.isEmpty() ? stored : comment);
    QVERIFY(p.main().modified());
}

// The name dialog's memo takes the same limit: a conversion that does not fit is refused whole.
void TestProperties::nameDialogRefusesLongConversion() {
    Program p;
    // 126 double-byte characters take 252 bytes. いい needs 4 more, 256 in all, and is refused; the
    // x sent later makes 253 and goes in.
    Open(p, QStringLiteral("n.pac"), fixture::Named(QString(126, QChar(0x3042))));
    QString shown;
    QString tip;
    RunNameDialog(p, [&](TFOyatsuName &dialog) {
        auto *memo = Control<QPlainTextEdit>(dialog, QStringLiteral("Memo1A"));
        memo->moveCursor(QTextCursor::End);
        SendInputMethod(memo, QStringLiteral("いい"));
        SendInputMethod(memo, QString(), QStringLiteral("いい"));
        // Text and tip are read at once, before the next composition can change either, and are
        // compared after the dialog has closed.
        shown = memo->toPlainText();
        tip = QToolTip::text();
        // A second, fitting commit shows that the refusal left the memo ready for input and the
        // cursor at the end of the name.
        SendInputMethod(memo, QStringLiteral("x"));
        SendInputMethod(memo, QString(), QStringLiteral("x"));
        QTest::mouseClick(Control<QPushButton>(dialog, QStringLiteral("ButtonOk")), Qt::LeftButton);
    });
    QCOMPARE(shown, QString(126, QChar(0x3042)));
    QCOMPARE(tip, QStringLiteral("この欄に入りきらない文字です：いい"));
    QCOMPARE(FromCp932(Stored(p.main().header().name)), QString(126, QChar(0x3042)) + QLatin1Char('x'));
}
// Supplies main() and creates the application object before any test runs. The include after it is
// needed because a class with Q_OBJECT that is defined in a .cpp file must have its moc output
// compiled in the same file.
QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
