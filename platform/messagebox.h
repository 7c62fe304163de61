#pragma once

#include <QList>
#include <QString>

// Every message box of the program goes through ShowMessage, so that tests can answer them.
enum class MsgIcon { Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Shows a modal box owned by no window; the application's windows take no input while it is up.
// defaultAnswer: the button Enter presses in a question (Yes, or No where the cautious answer is No).
MsgAnswer ShowMessage(const QString &text, const QString &caption, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok, MsgAnswer defaultAnswer = MsgAnswer::Yes);

// The application's standard error box: caption the application title, error icon, OK.
void ShowApplicationError(const QString &text);

// While one exists, boxes are recorded instead of shown and answered from a queue (Ok, or the
// question's default answer, when empty).
class MessageRecorder {
public:
    struct Entry {
        QString text;
        QString caption;
        MsgIcon icon;
        MsgButtons buttons;
        MsgAnswer defaultAnswer;
    };
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void answerNext(MsgAnswer answer) { m_answers.append(answer); }
    const QList<Entry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    QStringList texts() const;

private:
    friend MsgAnswer ShowMessage(const QString &, const QString &, MsgIcon, MsgButtons, MsgAnswer);
    QList<Entry> m_entries;
    QList<MsgAnswer> m_answers;
    MessageRecorder *m_previous;
};
