#include "properties/inputlimits.h"

#include "properties/propertyconversions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>

#include <algorithm>

namespace {
// Tells the user, beside the control, why the characters they typed, pasted or converted did not go in.
void ShowTip(QWidget *control, const QString &text) {
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), text, control);
}

void ShowRefusedCharacters(QWidget *control, const QString &characters) {
    ShowTip(control, QStringLiteral("おやつﾌｧｲﾙに保存できない文字です：%1").arg(characters));
}

// Takes an input method's commit out of its event when the committed text does not fit whole into the
// control's text, and says so beside the control. text, selection and cursor are the control's before
// the event: Qt replaces the selection with the commit, after the characters the event asks to replace
// around the cursor.
void RefuseCommitThatDoesNotFit(QInputMethodEvent *event, QWidget *control, QString text, int selectionStart,
                                int selectionLength, int cursor, int maxBytes) {
    const QString commit = event->commitString();
    if (commit.isEmpty())
        return;
    if (selectionLength > 0) {
        text.remove(selectionStart, selectionLength);
        cursor = selectionStart;
    }
    const int from = std::clamp(cursor + event->replacementStart(), 0, static_cast<int>(text.size()));
    const int replaced = std::clamp(event->replacementLength(), 0, static_cast<int>(text.size()) - from);
    text.replace(from, replaced, commit);
    if (InsertionFits(text, {from, static_cast<int>(commit.size())}, maxBytes))
        return;
    // The preedit the event carries, if any, still shows; the text replaced stays as it was.
    event->setCommitString(QString());
    ShowTip(control, QStringLiteral("この欄に入りきらない文字です：%1").arg(commit));
}
} // namespace

bool CompositionHold::Filter(QObject *watched, QEvent *event, const std::function<void()> &ended) {
    switch (event->type()) {
    case QEvent::InputMethod: {
        if (m_delivering)
            return false;
        const bool composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        if (!composing && !m_composing)
            return false;
        // Delivered here, so that the composition's end is known once the control has taken it.
        m_composing = true;
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        if (!composing) {
            m_composing = false;
            ended();
        }
        return true;
    }
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Drop:
        if (m_composing) {
            m_composing = false;
            ended();
        }
        return false;
    default:
        return false;
    }
}

MemoByteLimit::MemoByteLimit(QPlainTextEdit *memo, int maxBytes)
    : QObject(memo), m_memo(memo), m_maxBytes(maxBytes), m_previous(memo->toPlainText()) {
    connect(memo, &QPlainTextEdit::textChanged, this, &MemoByteLimit::TextChanged);
    memo->installEventFilter(this);
}

bool MemoByteLimit::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_memo)
        return false;
    if (event->type() == QEvent::InputMethod && !m_hold.delivering()) {
        const QTextCursor cursor = m_memo->textCursor();
        RefuseCommitThatDoesNotFit(static_cast<QInputMethodEvent *>(event), m_memo, m_memo->toPlainText(),
                                   cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                                   cursor.position(), m_maxBytes);
    }
    return m_hold.Filter(watched, event, [this] { TextChanged(); });
}

void MemoByteLimit::SetText(QPlainTextEdit *memo, const QString &text) {
    if (memo->toPlainText() == text)
        return;
    auto *limit = memo->findChild<MemoByteLimit *>(QString(), Qt::FindDirectChildrenOnly);
    if (limit)
        limit->m_programSetting = true;
    memo->setPlainText(text);
    if (limit)
        limit->m_programSetting = false;
}

void MemoByteLimit::TextChanged() {
    if (m_hold.holding() && !m_programSetting)
        return;
    const QString current = m_memo->toPlainText();
    // A preedit shown or taken away, an input method switched on or off, or an edit that left the text
    // as it was: the memo reports a change all the same.
    if (current == m_previous)
        return;
    if (!m_programSetting) {
        const TextRange inserted = InsertedRange(m_previous, current);
        QString removed;
        const QString kept = WithoutUncodedCharacters(current, inserted, removed);
        if (!removed.isEmpty()) {
            // The insertion again without them; the nested run records it, one undo takes back both.
            QTextCursor cursor(m_memo->document());
            cursor.joinPreviousEditBlock();
            cursor.setPosition(inserted.position);
            cursor.setPosition(inserted.position + inserted.length, QTextCursor::KeepAnchor);
            cursor.insertText(kept);
            cursor.endEditBlock();
            ShowRefusedCharacters(m_memo, removed);
            return;
        }
    }
    if (!m_programSetting && StoredByteCount(current) > m_maxBytes) {
        const TextRange inserted = InsertedRange(m_previous, current);
        const int kept = FittingInsertionLength(current, inserted, m_maxBytes);
        if (kept < inserted.length) {
            // Removing the rest of the insertion changes the text again; that nested run records it.
            // Joined to the insertion's edit block, so that one undo takes back both.
            QTextCursor cursor(m_memo->document());
            cursor.joinPreviousEditBlock();
            cursor.setPosition(inserted.position + kept);
            cursor.setPosition(inserted.position + inserted.length, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.endEditBlock();
            return;
        }
    }
    m_previous = current;
    emit Changed();
}

EditByteLimit::EditByteLimit(QLineEdit *edit, int maxBytes)
    : QValidator(edit), m_edit(edit), m_maxBytes(maxBytes), m_previous(edit->text()) {
    edit->setMaxLength(32767); // QLineEdit's default: no limit of its own
    edit->setValidator(this);
    // QLineEdit reports the user's edits first, then every change; a commit of the text that was there
    // is reported too, with the text as it was.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_hold.holding() && text != m_previous)
            emit Edited();
    });
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A text the program sets (it clears the undo history) is never held back.
        if ((m_hold.holding() && m_edit->isUndoAvailable()) || text == m_previous)
            return;
        m_previous = text;
        emit Changed();
    });
    // A combo box takes the input method's events itself and hands them to its edit field directly.
    auto *box = qobject_cast<QComboBox *>(edit->parentWidget());
    (box && box->lineEdit() == edit ? static_cast<QWidget *>(box) : edit)->installEventFilter(this);
}

bool EditByteLimit::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::InputMethod && !m_hold.delivering()) {
        const int selectionLength = static_cast<int>(m_edit->selectedText().size());
        RefuseCommitThatDoesNotFit(static_cast<QInputMethodEvent *>(event), static_cast<QWidget *>(watched),
                                   m_edit->text(), m_edit->selectionStart(), selectionLength,
                                   m_edit->cursorPosition(), m_maxBytes);
    }
    return m_hold.Filter(watched, event, [this] {
        const QString text = m_edit->text();
        if (text == m_previous)
            return;
        emit Edited();
        m_previous = text;
        emit Changed();
    });
}

QValidator::State EditByteLimit::validate(QString &input, int &pos) const {
    // QLineEdit validates the texts the program sets as well; setText clears the undo history, a
    // user's edit never does. Those texts pass whole.
    if (!m_edit->isUndoAvailable())
        return Acceptable;
    if (const TextRange inserted = InsertedRange(m_previous, input); inserted.length > 0) {
        QString removed;
        const QString kept = WithoutUncodedCharacters(input, inserted, removed);
        if (!removed.isEmpty()) {
            input.replace(inserted.position, inserted.length, kept);
            pos = inserted.position + static_cast<int>(kept.size());
            ShowRefusedCharacters(m_edit, removed);
        }
    }
    if (StoredByteCount(input) <= m_maxBytes)
        return Acceptable;
    const TextRange inserted = InsertedRange(m_previous, input);
    const int kept = FittingInsertionLength(input, inserted, m_maxBytes);
    input.remove(inserted.position + kept, inserted.length - kept);
    pos = inserted.position + kept;
    return Acceptable;
}
