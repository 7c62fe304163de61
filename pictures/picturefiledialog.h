#pragma once

#include "platform/checkedfiledialog.h"

class QLabel;

// A picture open or save dialog of the picture editor: Qt's own file dialog for bitmaps, or for images
// with transparency, with a preview of the selected picture beside the file list. It has room for the
// preview on every platform.
class PictureFileDialog : public CheckedFileDialog {
    Q_OBJECT
public:
    // Bitmap: BMP files as the pictures load them. Image: any image Qt reads to open, PNG to save.
    enum class Content { Bitmap, Image };
    PictureFileDialog(QWidget *parent, const QString &objectName, const QString &title, AcceptMode mode,
                      Content content = Content::Bitmap);

    // Opens next in the folder (the current one when it is empty) with the file name (bare, or
    // empty) proposed.
    void prepare(const QString &folder, const QString &fileName);
    QString proposedName() const { return m_proposedName; }
    // Runs the dialog modally: the chosen full file name, or empty when the user cancelled.
    QString run();

    // A save dialog refuses a read-only file, and a file in a folder that does not exist, before it
    // gives the name out.
    void accept() override;

private:
    void showPreview(const QString &path);

    Content m_content = Content::Bitmap;
    QLabel *m_preview = nullptr;
    QLabel *m_previewSize = nullptr;
    QString m_proposedName;
};
