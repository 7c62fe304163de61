#include "platform/wheelfocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace platform {
namespace {

// Swallows the wheel turns of an unfocused control, so that they neither change it nor scroll a parent.
class WheelFocusFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        if (static_cast<QWidget *>(watched)->hasFocus())
            return false;
        event->accept();
        return true;
    }
};

} // namespace

void KeepWheelToFocusedControls(QWidget *window) {
    auto *filter = new WheelFocusFilter(window);
    const auto changedByWheel = [](const QWidget *w) {
        return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
               qobject_cast<const QAbstractSpinBox *>(w);
    };
    QList<QWidget *> controls = window->findChildren<QWidget *>();
    controls.removeIf([&](const QWidget *w) { return !changedByWheel(w); });
    for (QWidget *control : controls) {
        // Controls that never take the focus (a memo's scroll bars) and those of child dialogs stay Qt's.
        if (control->focusPolicy() == Qt::NoFocus || control->window() != window)
            continue;
        // Qt gives a combo box the focus on a wheel turn; the focus comes from a click or a key only.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    }
}

} // namespace platform
