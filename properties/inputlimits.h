#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

// The maximum lengths of the property controls. As with the classic controls, a maximum length
// counts the bytes the text takes when stored (Shift-JIS, a line break as CR LF), limits only what
// the user types or pastes (an insertion that does not fit is cut at a character boundary) and never
// a text the program puts into the control. Characters that have no Shift-JIS code do not go in at
// all, and a tip beside the control names them.
//
// Input methods show the reading being composed (the preedit) inside the control, and Qt reports a
// change of the control whenever the preedit changes or the input method is switched on or off, with
// the text as it was. The limits pass on only real changes of the text (Changed, Edited), so that
// composing, cancelling a composition or committing the text that was already there is no edit.
// A committed conversion that does not fit within the limit is refused whole, with a tip beside the
// control naming it: cut, it would leave part of a word.

// Holds back the changes of a control's text while an input method composes in it. Qt takes a selected
// text away as the reading starts to show and puts the commit in at the end: the two are one edit,
// reported when the composition ends, so that a word converted again into itself is no edit at all.
class CompositionHold {
public:
    bool holding() const { return m_composing; }
    // True while Filter hands an event to the control: the event has been looked at already.
    bool delivering() const { return m_delivering; }
    // Called by an event filter on the control that takes the input method's events. Runs an event
    // that starts, goes on with or ends a composition through the control at once and returns true;
    // ended runs once the composition has ended. Focus leaving the control, and a key press, a mouse
    // press or a drop reaching it, end a composition too: the input method has let it go.
    bool Filter(QObject *watched, QEvent *event, const std::function<void()> &ended);

private:
    bool m_composing = false;
    bool m_delivering = false;
};

// The limit of a memo. Owned by the memo; texts the program sets go through SetText.
class MemoByteLimit : public QObject {
    Q_OBJECT
public:
    MemoByteLimit(QPlainTextEdit *memo, int maxBytes);

    // Sets a memo's text as the program does. An equal text is no change: the memo's change handler
    // runs only when the text differs.
    static void SetText(QPlainTextEdit *memo, const QString &text);

signals:
    // The memo's text differs from what it was, by the user or by the program; the memo's change
    // handler connects here, and sees the text already cut.
    void Changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TextChanged();

    QPlainTextEdit *m_memo;
    int m_maxBytes;
    QString m_previous;
    bool m_programSetting = false;
    CompositionHold m_hold;
};

// The limit of an edit or of a combo box's edit field, installed as its validator. It takes the place
// of QLineEdit's own maximum length, which counts characters and also cuts the texts the program sets.
class EditByteLimit : public QValidator {
    Q_OBJECT
public:
    EditByteLimit(QLineEdit *edit, int maxBytes);
    State validate(QString &input, int &pos) const override;

signals:
    // The edit's text differs from what it was: Changed by the user or the program, Edited by the
    // user only (a combo box's change handler runs on the user's typing alone).
    void Changed();
    void Edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    int m_maxBytes;
    QString m_previous;
    CompositionHold m_hold;
};
