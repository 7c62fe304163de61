// A drag source for the end-to-end journeys, as a file manager is one: a small window that, when the
// mouse is pressed on it, drags the one file URL it was given (percent-encoded bytes, so that a name
// that is not UTF-8 goes as it is), then ends with status 0 two seconds after the drag is over. The
// target asks the source for the dropped data only after the drop: a source that ended at once would
// leave it nothing to read.
//   e2e_dragsource URL
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {
class DragSource : public QWidget {
public:
    explicit DragSource(const QByteArray &url) : m_url(url) {}

protected:
    void mousePressEvent(QMouseEvent *) override {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromEncoded(m_url)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        QTimer::singleShot(2000, qApp, &QApplication::quit);
    }

private:
    QByteArray m_url;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DragSource source{QByteArray(argv[1])};
    source.setWindowTitle(QStringLiteral("dragsource"));
    source.setGeometry(850, 600, 100, 100);
    source.show();
    return QApplication::exec();
}
