/*
 * An application-wide event filter turns a window-system close of a tooltip into a queued close of
 * the target window.
 */
#include "platform/closerequest.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {

class TooltipCloseFilter : public QObject {
public:
    explicit TooltipCloseFilter(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        // A tooltip closed by the program's own code is not spontaneous and passes nothing on; the
        // widget check makes the cast below valid.
        if (event->type() != QEvent::Close || !event->spontaneous() || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (widget->windowType() == Qt::ToolTip && !QApplication::activeModalWidget())
            // After the tooltip's own close, as a request to the window would arrive.
            QMetaObject::invokeMethod(
                this,
                [window = m_window] {
                    // Checked again at delivery: by then the window may be destroyed, hidden or
                    // behind a modal one.
                    if (window && window->isVisible() && !QApplication::activeModalWidget())
                        window->close();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void PassTooltipCloseRequestsTo(QWidget *window) {
    // The window is the filter's parent, so destroying it also ends the filtering.
    qApp->installEventFilter(new TooltipCloseFilter(window));
}

} // namespace platform
