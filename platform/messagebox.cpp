/*
 * Shows the program's modal message boxes, or hands them to a recorder when one is alive.
 * ShowMessage looks at the current recorder first: with one, the box is noted and answered at once
 * from its queue; without one, a real box runs its own event loop until the user is done. Both
 * ways share one rule for a box left without a button, so a recorded dismissal answers as a real
 * one would.
 */
#include "platform/messagebox.h"

#include "platform/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
MessageRecorder *g_recorder = nullptr;

// QMessageBox makes Escape and the close button of a Yes/No box its No button, and No may be the answer
// that drops the user's work. Here they choose no button: the box closes and answers that it was
// dismissed.
class QuestionBox : public QMessageBox {
public:
    bool dismissed() const { return m_dismissed; }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->matches(QKeySequence::Cancel)) {
            m_dismissed = true;
            close();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        // A button already clicked keeps its answer; only a close without one counts as dismissed.
        if (!clickedButton())
            m_dismissed = true;
        QMessageBox::closeEvent(event);
    }

private:
    bool m_dismissed = false;
};
} // namespace

MsgAnswer DismissedAnswer(MsgButtons buttons) {
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

// Recorders nest: each remembers the one before it and puts it back when destroyed, so they must
// be destroyed in the reverse order of their making.
MessageRecorder::MessageRecorder() : m_previous(g_recorder) {
    g_recorder = this;
}

MessageRecorder::~MessageRecorder() {
    g_recorder = m_previous;
}

QStringList MessageRecorder::texts() const {
    QStringList list;
    for (const Entry &e : m_entries)
        list << e.text;
    return list;
}

MsgAnswer ShowMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons,
                      MsgAnswer defaultAnswer) {
    // The parameter's default is Yes, which a box with only OK cannot answer.
    if (buttons == MsgButtons::Ok)
        defaultAnswer = MsgAnswer::Ok;
    if (g_recorder) {
        g_recorder->m_entries.append({text, caption, icon, buttons, defaultAnswer});
        // Runs before the queue is looked at, so the callback can still queue the answer to this
        // very box.
        if (g_recorder->m_look)
            g_recorder->m_look(g_recorder->m_entries.last());
        if (g_recorder->m_answers.isEmpty())
            return defaultAnswer;
        // With No and then a dismissal queued, two Yes/No boxes answer No and Cancel, and a third
        // its default.
        return g_recorder->m_answers.takeFirst().value_or(DismissedAnswer(buttons));
    }
    QuestionBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        // Escape and the box's close box answer Cancel.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Must follow setStandardButtons: a default button is picked from those the box already has.
    if (buttons != MsgButtons::Ok)
        box.setDefaultButton(defaultAnswer == MsgAnswer::No       ? QMessageBox::No
                             : defaultAnswer == MsgAnswer::Cancel ? QMessageBox::Cancel
                                                                  : QMessageBox::Yes);
    // Application-modal and without an owner: no window of the program takes input while it is up.
    box.setWindowModality(Qt::ApplicationModal);
    const int result = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    // Checked before the result, which can read as No after a Yes/No box was closed without a
    // choice.
    if (box.dismissed())
        return DismissedAnswer(buttons);
    return result == QMessageBox::Yes  ? MsgAnswer::Yes
           : result == QMessageBox::No ? MsgAnswer::No
                                       : MsgAnswer::Cancel;
}

void ShowApplicationError(const QString &text) {
    ShowMessage(text, ApplicationTitle(), MsgIcon::Error);
}
