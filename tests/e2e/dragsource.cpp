// A drag source for the end-to-end journeys, as a file manager is one: a small window that, when the
// mouse is pressed on it, drags the one file URL it was given (percent-encoded bytes, so that a name
// that is not UTF-8 goes as it is), or with --text a plain text, as from an editor or a browser; then
// it ends with status 0 two seconds after the drag is over. The target asks the source for the
// dropped data only after the drop: a source that ended at once would leave it nothing to read.
//   e2e_dragsource URL
//   e2e_dragsource --text TEXT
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
    DragSource(const QByteArray &url, const QString &text) : m_url(url), m_text(text) {}

protected:
    void mousePressEvent(QMouseEvent *) override {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        if (m_url.isEmpty())
            data->setText(m_text);
        else
            data->setUrls({QUrl::fromEncoded(m_url)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        QTimer::singleShot(2000, qApp, &QApplication::quit);
    }

private:
    QByteArray m_url;
    QString m_text;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const bool text = argc == 3 && qstrcmp(argv[1], "--text") == 0;
    if (argc != 2 && !text)
        return 2;
    DragSource source(text ? QByteArray() : QByteArray(argv[1]),
                      text ? QString::fromLocal8Bit(argv[2]) : QString());
    source.setWindowTitle(QStringLiteral("dragsource"));
    source.setGeometry(850, 600, 100, 100);
    source.show();
    return QApplication::exec();
}
