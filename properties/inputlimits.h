#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

// The maximum lengths of the property controls. As with the classic controls, a maximum length
// counts the bytes the text takes when stored (Shift-JIS, a line break as CR LF), limits only what
// the user types or pastes (an insertion that does not fit is cut at a character boundary) and never
// a text the program puts into the control. Characters that have no Shift-JIS code do not go in at
// all, and a tip beside the control names them.

// The limit of a memo. Owned by the memo; texts the program sets go through SetText.
class MemoByteLimit : public QObject {
    Q_OBJECT
public:
    // Construct before connecting the memo's own change handler, so that the handler sees the cut text.
    MemoByteLimit(QPlainTextEdit *memo, int maxBytes);

    // Sets a memo's text as the program does. An equal text is no change: the memo's change handler
    // runs only when the text differs.
    static void SetText(QPlainTextEdit *memo, const QString &text);

private:
    void TextChanged();

    QPlainTextEdit *m_memo;
    int m_maxBytes;
    QString m_previous;
    bool m_programSetting = false;
};

// The limit of an edit or of a combo box's edit field, installed as its validator. It takes the place
// of QLineEdit's own maximum length, which counts characters and also cuts the texts the program sets.
class EditByteLimit : public QValidator {
    Q_OBJECT
public:
    EditByteLimit(QLineEdit *edit, int maxBytes);
    State validate(QString &input, int &pos) const override;

private:
    QLineEdit *m_edit;
    int m_maxBytes;
    QString m_previous;
};
