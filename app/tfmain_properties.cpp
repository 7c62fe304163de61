/*
 * Keeps the main window's property controls and the document's SnackHeader in step, in both
 * directions. SetUpProperties puts a byte limit on the text controls and ties change reports to
 * the handlers; ShowProperties fills the controls from the header while m_showingProperties mutes
 * those handlers. A user's edit marks the document modified and is then converted and written
 * straight into its header field. The count edits and the opened date share their field with a
 * check box, and each control of such a pair sets the other, so one handler can run inside another
 * and the order of their steps matters.
 */
#include "app/tfmain.h"

#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "properties/inputlimits.h"
#include "properties/propertyconversions.h"
#include "properties/tfoyatsuname.h"
#include "ui_FMain.h"
#include "ui_FOyatsuName.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionFrame>

#include <cstddef>
#include <cstring>
#include <tuple>

namespace {
// These counts fill an empty edit when its no-limit box is unticked, and are the fallback passed
// to IntOrDefault for typed text.
constexpr int kRemainingDefault = 4;
constexpr int kBestBeforeDefault = 7;
const QString kUnopenedDate = QStringLiteral("1999/01/01");

// The item the combo box shows (picked from the list), or -1 when the user typed a text of their own.
// Typing keeps Qt's current index, so the index alone does not tell.
int SelectedItem(const QComboBox *box) {
    // With item 2 picked and "7" then typed, the index is still 2 but the text differs from item
    // 2's, so the result is -1. Typing the current item's exact text counts as that item.
    const int index = box->currentIndex();
    return index >= 0 && box->currentText() == box->itemText(index) ? index : -1;
}

// A combo box's change handler runs only when the user types or picks, never when the program sets
// its text or selection.
template <typename Handler>
void ConnectUserChange(QComboBox *box, EditByteLimit *limit, TFMain *window, Handler handler) {
    // A classic combo box completes nothing: what the user types is what is stored.
    box->setCompleter(nullptr);
    // The signal's index argument is dropped, since the handlers take none and ask SelectedItem
    // instead. Qt sends activated even when the same item is picked again, so that too counts as
    // an edit.
    QObject::connect(box, &QComboBox::activated, window, handler);
    QObject::connect(limit, &EditByteLimit::Edited, window, handler);
}

// A simple combo box: only its edit field is in view, drawn as an edit; the user steps through the
// list with the arrow keys.
class EditFieldOnlyStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override {
        // An empty rectangle leaves the arrow no area to draw in or to click.
        if (control == CC_ComboBox && sub == SC_ComboBoxArrow)
            return {};
        // The edit field gets the whole control less its frame: with a frame of 2, a 100 by 24 box
        // leaves 96 by 20 for the text.
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField) {
            const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
            return option->rect.adjusted(frame, frame, -frame, -frame);
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override {
        if (control != CC_ComboBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionFrame frame;
        // The base class's assignment is named explicitly because the source is a combo box
        // option, not a frame option. It copies the shared part, such as rectangle, state and
        // palette; the frame's own members are set below.
        frame.QStyleOption::operator=(*option);
        frame.lineWidth = pixelMetric(PM_DefaultFrameWidth, option, widget);
        frame.midLineWidth = 0;
        frame.state |= State_Sunken;
        drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
    }
};

// Texts the program puts into an edit show from their start, as they would after typing Home.
void ShowText(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

// "No limit" shows as a ticked box over an empty edit, so the marker value itself never appears as
// a number.
void ShowCount(QLineEdit *edit, QCheckBox *noLimit, uint16_t value) {
    noLimit->setChecked(IsNoLimit(value));
    ShowText(edit, IsNoLimit(value) ? QString() : QString::number(value));
}

// A negative item means the stored value has no list entry, so its number is shown instead of
// being lost from view. The index is set first because deselecting clears the edit text. The box
// must be editable, or lineEdit() is null.
void ShowItemOrNumber(QComboBox *box, int item, int value) {
    box->setCurrentIndex(item);
    if (item < 0)
        box->setEditText(QString::number(value));
    box->lineEdit()->setCursorPosition(0);
}
} // namespace

void TFMain::SetUpProperties() {
    // The maximum lengths, in stored bytes. The change handlers hear of a change through the limits,
    // which report real changes only, with the text already cut.
    const std::pair<QPlainTextEdit *, void (TFMain::*)()> memos[] = {{ui->Memo1A, &TFMain::Memo1AChange},
                                                                     {ui->Memo1B, &TFMain::Memo1BChange},
                                                                     {ui->Memo1C, &TFMain::Memo1CChange}};
    for (const auto &[memo, handler] : memos)
        connect(new MemoByteLimit(memo, kTextAreaBytes), &MemoByteLimit::Changed, this, handler);
    // The numbers are byte limits, so Edit1F with 5 can hold 65535, the largest 16-bit value,
    // while a limit of 3 stops at 999.
    const std::tuple<QLineEdit *, int, void (TFMain::*)()> edits[] = {
        {ui->Edit1D, 4, &TFMain::Edit1DChange},  {ui->Edit1E, 3, &TFMain::Edit1EChange},
        {ui->Edit1F, 5, &TFMain::Edit1FChange},  {ui->Edit1G, 3, &TFMain::Edit1GChange},
        {ui->Edit1H, 3, &TFMain::Edit1HChange},  {ui->Edit2A, 5, &TFMain::Edit2AChange},
        {ui->Edit3B, 10, &TFMain::Edit3BChange}, {ui->Edit4B, 10, &TFMain::Edit4BChange},
        {ui->Edit4D, 8, &TFMain::Edit4DChange},  {ui->Edit5A, 5, &TFMain::Edit5AChange}};
    for (const auto &[edit, maxBytes, handler] : edits)
        connect(new EditByteLimit(edit, maxBytes), &EditByteLimit::Changed, this, handler);
    const std::tuple<QComboBox *, int, void (TFMain::*)()> boxes[] = {
        {ui->ComboBox3A, 3, &TFMain::ComboBox3AChange},
        {ui->ComboBox3C, 3, &TFMain::ComboBox3CChange},
        {ui->ComboBox4C, 2, &TFMain::ComboBox4CChange}};
    for (const auto &[box, maxBytes, handler] : boxes)
        ConnectUserChange(box, new EditByteLimit(box->lineEdit(), maxBytes), this, handler);

    // toggled also fires when the program changes the tick, unlike clicked. The paired handlers
    // depend on this: setChecked in one runs the other before it returns.
    connect(ui->CheckBox2B, &QCheckBox::toggled, this, &TFMain::CheckBox2BClick);
    connect(ui->CheckBox4A, &QCheckBox::toggled, this, &TFMain::CheckBox4AClick);
    connect(ui->CheckBox5B, &QCheckBox::toggled, this, &TFMain::CheckBox5BClick);
    connect(ui->Button1A, &QPushButton::clicked, this, &TFMain::Button1AClick);
    auto *simpleStyle = new EditFieldOnlyStyle;
    // setStyle does not take ownership, so the combo box is made the parent and the style is freed
    // with it.
    simpleStyle->setParent(ui->ComboBox4C);
    ui->ComboBox4C->setStyle(simpleStyle);
}

// The flag must be cleared again on the way out, or later edits would be ignored; an early return
// added here would have to clear it too.
void TFMain::ShowProperties() {
    // The handlers store nothing while the controls are filled: showing a document leaves its bytes alone.
    m_showingProperties = true;
    const SnackHeader &h = header();
    MemoByteLimit::SetText(ui->Memo1A, BytesToMemoText(ShownBytes(h.name)));
    MemoByteLimit::SetText(ui->Memo1B, BytesToMemoText(ShownBytes(h.comment)));
    MemoByteLimit::SetText(ui->Memo1C, BytesToMemoText(ShownBytes(h.rights)));
    ShowText(ui->Edit1D, InfoCodeText(h));
    ShowText(ui->Edit1E, QString::number(h.infoNumber1));
    ShowText(ui->Edit1F, QString::number(h.infoNumber2));
    ShowText(ui->Edit1G, QString::number(h.infoNumber3));
    ShowText(ui->Edit1H, QString::number(h.infoNumber4));
    ShowCount(ui->Edit2A, ui->CheckBox2B, h.remaining);
    // The kind's code is translated to a list position here and back in ComboBox3AChange. Sound
    // and weekday below need no such step, as their stored value is the list position itself.
    ShowItemOrNumber(ui->ComboBox3A, KindItemOfCode(h.kind), h.kind);
    ShowText(ui->Edit3B, QString::number(h.calories));
    ShowItemOrNumber(ui->ComboBox3C, h.sound < kSoundNames.size() ? h.sound : -1, h.sound);
    // The year alone decides: with year 0 the other opened fields are not looked at.
    const bool unopened = h.openedYear == 0;
    ui->CheckBox4A->setChecked(unopened);
    if (unopened) {
        ui->Edit4B->clear();
        ui->ComboBox4C->setCurrentIndex(-1);
        ui->ComboBox4C->setEditText(QString());
        ui->Edit4D->clear();
    } else {
        ShowText(ui->Edit4B, OpenedDateText(h));
        ShowItemOrNumber(ui->ComboBox4C, h.openedWeekday < kWeekdayNames.size() ? h.openedWeekday : -1,
                         h.openedWeekday);
        ShowText(ui->Edit4D, OpenedTimeText(h));
    }
    ShowCount(ui->Edit5A, ui->CheckBox5B, h.bestBefore);
    m_showingProperties = false;
}

// Button1 is enabled only for a document that has a file name. The handlers call this before they
// store, so text that Edit3BChange then refuses still counts as an edit.
void TFMain::MarkModified() {
    m_document.setModified(true);
    if (!currentFileName().isEmpty())
        ui->Button1->setEnabled(true);
}

void TFMain::Memo1AChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    StoreBytes(header().name, MemoTextToBytes(ui->Memo1A->toPlainText()));
}

void TFMain::Memo1BChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    StoreBytes(header().comment, MemoTextToBytes(ui->Memo1B->toPlainText()));
}

void TFMain::Memo1CChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    StoreBytes(header().rights, MemoTextToBytes(ui->Memo1C->toPlainText()));
}

void TFMain::Edit1DChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    const std::array<char, 5> code = InfoCodeBytes(ui->Edit1D->text());
    // All five bytes are copied, one more than the edit's limit of 4, so infoCode must have room
    // for five.
    std::memcpy(header().infoCode, code.data(), code.size());
}

void TFMain::Edit1EChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    // The fallback is 1 here and for infoNumber3 and infoNumber4, but 0 for infoNumber2.
    header().infoNumber1 = Low16(IntOrDefault(ui->Edit1E->text(), 1));
}

void TFMain::Edit1FChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    header().infoNumber2 = Low16(IntOrDefault(ui->Edit1F->text(), 0));
}

void TFMain::Edit1GChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    header().infoNumber3 = Low16(IntOrDefault(ui->Edit1G->text(), 1));
}

void TFMain::Edit1HChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    header().infoNumber4 = Low16(IntOrDefault(ui->Edit1H->text(), 1));
}

// The count edits and their no-limit check boxes mirror one field: an empty edit is "no limit".
// Setting the other control runs its handler first, which finds the pair already consistent.
void TFMain::Edit2AChange() {
    CountEditChange(ui->Edit2A, ui->CheckBox2B, offsetof(SnackHeader, remaining), kRemainingDefault);
}

void TFMain::CheckBox2BClick() {
    NoLimitClick(ui->Edit2A, ui->CheckBox2B, offsetof(SnackHeader, remaining), kRemainingDefault);
}

void TFMain::Edit5AChange() {
    CountEditChange(ui->Edit5A, ui->CheckBox5B, offsetof(SnackHeader, bestBefore), kBestBeforeDefault);
}

void TFMain::CheckBox5BClick() {
    NoLimitClick(ui->Edit5A, ui->CheckBox5B, offsetof(SnackHeader, bestBefore), kBestBeforeDefault);
}

// The field is passed as a byte offset so that one routine serves both counts; it must name a
// 16-bit member, because StoreUint16At writes there.
void TFMain::CountEditChange(QLineEdit *edit, QCheckBox *noLimit, std::size_t field, int defaultValue) {
    if (m_showingProperties)
        return;
    MarkModified();
    if (edit->text().isEmpty()) {
        // Ticking the box runs NoLimitClick, which stores kNoLimit. If the box is already ticked,
        // NoLimitClick is what cleared the edit, and it stores the value itself after this
        // returns.
        noLimit->setChecked(true);
        return;
    }
    // Typing 5 over "no limit" unticks the box first; NoLimitClick then finds text in the edit and
    // leaves it alone, and 5 is stored below.
    noLimit->setChecked(false);
    StoreUint16At(header(), field, Low16(IntOrDefault(edit->text(), defaultValue)));
}

void TFMain::NoLimitClick(QLineEdit *edit, QCheckBox *noLimit, std::size_t field, int defaultValue) {
    if (m_showingProperties)
        return;
    MarkModified();
    if (noLimit->isChecked()) {
        // Clearing runs CountEditChange, which finds the box already ticked and returns without
        // storing, so the field is written on the next line.
        edit->clear();
        StoreUint16At(header(), field, kNoLimit);
    } else if (edit->text().isEmpty()) {
        // Nothing is stored directly here: the new text runs CountEditChange, which writes the
        // default, 4 for remaining or 7 for bestBefore. A non-empty edit means CountEditChange did
        // the unticking and is about to store its own number.
        ShowText(edit, QString::number(defaultValue));
    }
}

void TFMain::ComboBox3AChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    // A picked item is stored as its kind code, while a typed number is taken as the code itself,
    // which allows kinds the list does not name.
    const int item = SelectedItem(ui->ComboBox3A);
    header().kind =
        item >= 0 ? Low8(KindCodeOfItem(item)) : Low8(IntOrDefault(ui->ComboBox3A->currentText(), 0));
}

void TFMain::ComboBox3CChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    const int item = SelectedItem(ui->ComboBox3C);
    header().sound = item >= 0 ? Low8(item) : Low8(IntOrDefault(ui->ComboBox3C->currentText(), 0));
}

void TFMain::Edit3BChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    const QString text = ui->Edit3B->text();
    const CaloriesResult calories = CaloriesOf(text);
    // On refusal the header keeps its previous calories while the edit keeps the typed text, so
    // the two differ until a readable number is entered.
    if (!calories.ok) {
        ShowApplicationError(QStringLiteral("'%1' は浮動小数点数ではありません.").arg(text));
        return;
    }
    header().calories = calories.value;
}

// The opened date: "未開封" checked and an empty date are the unopened snack (year 0).
void TFMain::CheckBox4AClick() {
    if (m_showingProperties)
        return;
    MarkModified();
    if (ui->CheckBox4A->isChecked()) {
        // Clearing the two edits runs OpenedEditChange, which stores zeros and leaves the tick
        // alone because the text is empty. The weekday box reports user changes only, so its zero
        // has to be stored here.
        ui->Edit4B->clear();
        ui->ComboBox4C->setEditText(QString());
        ui->Edit4D->clear();
        SnackHeader &h = header();
        h.openedYear = h.openedMonth = h.openedDay = 0;
        h.openedHour = h.openedMinute = h.openedSecond = 0;
        h.openedWeekday = 0;
    } else if (ui->Edit4B->text().isEmpty()) {
        // The date reaches the header through Edit4BChange. It gives the snack a year other than
        // 0; with year 0, ShowProperties would tick the box again.
        ShowText(ui->Edit4B, kUnopenedDate);
    }
}

void TFMain::Edit4BChange() {
    OpenedEditChange(ui->Edit4B, QLatin1Char('/'),
                     {offsetof(SnackHeader, openedYear), offsetof(SnackHeader, openedMonth),
                      offsetof(SnackHeader, openedDay)});
}

void TFMain::Edit4DChange() {
    OpenedEditChange(ui->Edit4D, QLatin1Char(':'),
                     {offsetof(SnackHeader, openedHour), offsetof(SnackHeader, openedMinute),
                      offsetof(SnackHeader, openedSecond)});
}

// The offsets must follow the order of the numbers in the text, so "2001/02/03" puts 2001 in the
// year, 2 in the month and 3 in the day. Each must name a 16-bit member.
void TFMain::OpenedEditChange(QLineEdit *edit, QChar delimiter, const std::array<std::size_t, 3> &fields) {
    if (m_showingProperties)
        return;
    MarkModified();
    const QString text = edit->text();
    // Typing a time for an unopened snack unticks the box, whose handler fills the empty date with
    // 1999/01/01 and so stores it before the time is stored below. An emptied edit leaves the tick
    // as it is and stores three zeros.
    if (!text.isEmpty())
        ui->CheckBox4A->setChecked(false);
    const std::array<uint16_t, 3> parts =
        text.isEmpty() ? std::array<uint16_t, 3>{0, 0, 0} : SplitThreeNumbers(text, delimiter);
    for (size_t i = 0; i < fields.size(); ++i)
        StoreUint16At(header(), fields[i], parts[i]);
}

void TFMain::ComboBox4CChange() {
    if (m_showingProperties)
        return;
    MarkModified();
    // Choosing a weekday also makes the snack an opened one: unticking fills an empty date, and
    // that path leaves the weekday for the line below to store.
    ui->CheckBox4A->setChecked(false);
    const int item = SelectedItem(ui->ComboBox4C);
    header().openedWeekday = item >= 0 ? Low8(item) : Low8(IntOrDefault(ui->ComboBox4C->currentText(), 0));
}

void TFMain::Button1AClick() {
    // The dialog works on a copy of the memo's text, and cancelling leaves the document untouched.
    // An accepted name goes into the memo, whose change report stores it through Memo1AChange, so
    // the header is not written here.
    TFOyatsuName &dialog = nameWindow();
    dialog.SetName(ui->Memo1A->toPlainText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An equal text is no change; the OK still counts as an edit.
    MemoByteLimit::SetText(ui->Memo1A, dialog.name());
    MarkModified();
}
