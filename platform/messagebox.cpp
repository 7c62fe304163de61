#include "platform/messagebox.h"

#include "platform/application.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageRecorder *g_recorder = nullptr;
}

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
    if (buttons == MsgButtons::Ok)
        defaultAnswer = MsgAnswer::Ok;
    if (g_recorder) {
        g_recorder->m_entries.append({text, caption, icon, buttons, defaultAnswer});
        if (!g_recorder->m_answers.isEmpty())
            return g_recorder->m_answers.takeFirst();
        return defaultAnswer;
    }
    QMessageBox box;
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
    if (buttons != MsgButtons::Ok)
        box.setDefaultButton(defaultAnswer == MsgAnswer::No       ? QMessageBox::No
                             : defaultAnswer == MsgAnswer::Cancel ? QMessageBox::Cancel
                                                                  : QMessageBox::Yes);
    // Application-modal and without an owner: no window of the program takes input while it is up.
    box.setWindowModality(Qt::ApplicationModal);
    const int result = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    if (result == QMessageBox::Yes)
        return MsgAnswer::Yes;
    // A Yes/No box closed any other way answers No; a box with Cancel answers Cancel.
    return result == QMessageBox::No || buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
}

void ShowApplicationError(const QString &text) {
    ShowMessage(text, ApplicationTitle(), MsgIcon::Error);
}
