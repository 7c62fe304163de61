#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Every message box of the program goes through ShowMessage, so that tests can answer them.
enum class MsgIcon { Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
// Cancel is also the answer of a question the user dismissed (Escape, the box's close button) without
// choosing a button: the caller then does what keeps the user where they were.
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Shows a modal box owned by no window; the application's windows take no input while it is up.
// defaultAnswer: the button Enter presses in a question (Yes, or No where the cautious answer is No).
// Escape and the close button choose no button of a question: they answer DismissedAnswer(buttons).
MsgAnswer ShowMessage(const QString &text, const QString &caption, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok, MsgAnswer defaultAnswer = MsgAnswer::Yes);

// What a box answers when it is dismissed without a button: Ok for a message, Cancel for a question.
MsgAnswer DismissedAnswer(MsgButtons buttons);

// The application's standard error box: caption the application title, error icon, OK.
void ShowApplicationError(const QString &text);

// While one exists, boxes are recorded instead of shown and answered from a queue (Ok, or the
// question's default answer, when empty); dismissNext answers the next box as Escape or its close
// button would.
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
    void dismissNext() { m_answers.append(std::nullopt); }
    // Called with every box as it is recorded, while the program waits for its answer: what the user
    // would see behind it.
    void whileShown(std::function<void(const Entry &)> look) { m_look = std::move(look); }
    const QList<Entry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    QStringList texts() const;

private:
    friend MsgAnswer ShowMessage(const QString &, const QString &, MsgIcon, MsgButtons, MsgAnswer);
    QList<Entry> m_entries;
    QList<std::optional<MsgAnswer>> m_answers; // nullopt: dismissed
    std::function<void(const Entry &)> m_look;
    MessageRecorder *m_previous;
};
