#pragma once

#include "platform/bitmap.h"

#include <QImage>
#include <QWidget>

// An image control: shows one picture (usually an 8-bit bitmap) at its natural size or stretched to
// the control, and reports the mouse in control coordinates.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    // The picture as an 8-bit bitmap (null when the picture is not one).
    Bitmap bitmap() const;
    void setBitmap(const Bitmap &bitmap) { setImage(bitmap.image()); }

    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);

signals:
    void mousePressed(QPoint pos, Qt::MouseButton button);
    void mouseMoved(QPoint pos, Qt::MouseButtons buttons);
    void mouseReleased(QPoint pos, Qt::MouseButton button);
    void doubleClicked(QPoint pos, Qt::MouseButton button);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    // A picture larger than the control, sampled down to the control's pixels for painting.
    QImage m_shrunk;
    bool m_stretch = false;
};
