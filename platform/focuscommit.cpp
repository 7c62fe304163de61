#include "platform/focuscommit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {

const char kFilterName[] = "RepeatedFocusCommitFilter";

class RepeatedFocusCommitFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::InputMethod:
            return InputMethod(watched, static_cast<QInputMethodEvent *>(event));
        case QEvent::FocusOut:
            // A commit, then the focus gone with no key or press between: the commit came with the
            // focus change, and the input method may send it again.
            if (m_justCommitted && watched->isWidgetType()) {
                m_origin = static_cast<QWidget *>(watched);
                m_repeat = m_committed;
            }
            m_justCommitted = false;
            return false;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            // The user's own step: what the input method commits now is new. A press only ends the
            // wait for a focus change's commit, not the wait for its repeat, which may come after it.
            if (event->type() == QEvent::KeyPress)
                m_repeat.clear();
            m_justCommitted = false;
            return false;
        default:
            return false;
        }
    }

private:
    bool InputMethod(QObject *watched, QInputMethodEvent *event) {
        if (!event->preeditString().isEmpty()) {
            // A new composition: nothing repeats past it.
            m_repeat.clear();
            m_justCommitted = false;
            return false;
        }
        const QString commit = event->commitString();
        if (commit.isEmpty())
            return false;
        if (!m_repeat.isEmpty() && commit == m_repeat && event->replacementLength() == 0 &&
            watched->isWidgetType() && IsElsewhere(static_cast<QWidget *>(watched))) {
            m_repeat.clear();
            return true;
        }
        m_committed = commit;
        m_justCommitted = true;
        return false;
    }

    // Neither the control that lost the focus nor one of its parts (a combo box hands its commits to its
    // edit field).
    bool IsElsewhere(const QWidget *control) const {
        return !m_origin ||
               (control != m_origin && !m_origin->isAncestorOf(control) && !control->isAncestorOf(m_origin));
    }

    QString m_committed;
    bool m_justCommitted = false;
    QString m_repeat;
    QPointer<QWidget> m_origin;
};

} // namespace

void DropRepeatedFocusCommits() {
    if (!qApp || qApp->findChild<QObject *>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new RepeatedFocusCommitFilter(qApp);
    filter->setObjectName(QLatin1String(kFilterName));
    qApp->installEventFilter(filter);
}

} // namespace platform
