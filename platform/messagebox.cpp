#include "platform/messagebox.h"

#include "platform/application.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageRecorder *g_recorder = nullptr;
}

MessageRecorder::MessageRecorder() : m_previous(g_recorder) { g_recorder = this; }

MessageRecorder::~MessageRecorder() { g_recorder = m_previous; }

QStringList MessageRecorder::texts() const {
    QStringList list;
    for (const Entry &e : m_entries)
        list << e.text;
    return list;
}

MsgAnswer ShowMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) {
    if (g_recorder) {
        g_recorder->m_entries.append({text, caption, icon, buttons});
        if (!g_recorder->m_answers.isEmpty())
            return g_recorder->m_answers.takeFirst();
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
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
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Application-modal and without an owner: no window of the program takes input while it is up.
    box.setWindowModality(Qt::ApplicationModal);
    const int result = box.exec();
    if (buttons == MsgButtons::YesNo)
        return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

void ShowApplicationError(const QString &text) {
    ShowMessage(text, ApplicationTitle(), MsgIcon::Error);
}
