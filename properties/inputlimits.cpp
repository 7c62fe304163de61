#include "properties/inputlimits.h"

#include "properties/propertyconversions.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>

namespace {
// Tells the user, beside the control, why the characters they typed or pasted did not go in.
void ShowRefusedCharacters(QWidget *control, const QString &characters) {
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())),
                       QStringLiteral("おやつﾌｧｲﾙに保存できない文字です：%1").arg(characters), control);
}
} // namespace

MemoByteLimit::MemoByteLimit(QPlainTextEdit *memo, int maxBytes)
    : QObject(memo), m_memo(memo), m_maxBytes(maxBytes), m_previous(memo->toPlainText()) {
    connect(memo, &QPlainTextEdit::textChanged, this, &MemoByteLimit::TextChanged);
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
    const QString current = m_memo->toPlainText();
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
}

EditByteLimit::EditByteLimit(QLineEdit *edit, int maxBytes)
    : QValidator(edit), m_edit(edit), m_maxBytes(maxBytes), m_previous(edit->text()) {
    edit->setMaxLength(32767); // QLineEdit's default: no limit of its own
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_previous = text; });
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
