#include "platform/imagecontrol.h"

#include <QMouseEvent>
#include <QPainter>

ImageControl::ImageControl(QWidget *parent) : QWidget(parent) {}

void ImageControl::setImage(const QImage &image) {
    m_image = image;
    m_shrunk = QImage();
    update();
}

Bitmap ImageControl::bitmap() const {
    return m_image.format() == QImage::Format_Indexed8 ? Bitmap(m_image) : Bitmap();
}

void ImageControl::setStretch(bool stretch) {
    m_stretch = stretch;
    update();
}

void ImageControl::paintEvent(QPaintEvent *) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    // Pixels stay square blocks when magnified: no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_stretch) {
        // Drawing a large picture stretched converts every one of its pixels at each repaint; the
        // control shows no more than its own pixels, taken once from the picture (no smoothing either).
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        if (m_image.width() > pixels.width() || m_image.height() > pixels.height()) {
            if (m_shrunk.size() != pixels)
                m_shrunk = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            painter.drawImage(rect(), m_shrunk);
        } else {
            painter.drawImage(rect(), m_image);
        }
    } else
        painter.drawImage(QPoint(0, 0), m_image);
}

void ImageControl::mousePressEvent(QMouseEvent *event) {
    emit mousePressed(event->position().toPoint(), event->button());
}

void ImageControl::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved(event->position().toPoint(), event->buttons());
}

void ImageControl::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    emit mouseReleased(pos, event->button());
    if (rect().contains(pos))
        emit clicked();
}

void ImageControl::mouseDoubleClickEvent(QMouseEvent *event) {
    emit doubleClicked(event->position().toPoint(), event->button());
}
