#include "app/tfmain.h"

#include "pictures/compose.h"
#include "pictures/tfpicture.h"
#include "platform/application.h"
#include "platform/fileio.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "ui_FMain.h"
#include "ui_FPicture.h"

#include <cerrno>
#include <cstring>

namespace {
const QString kTempName = QStringLiteral("$$$.bmp");

QString PictureDetails(const QString &name, int number) {
    return QStringLiteral("\nfname=%1\ntmpfile=%2\nbmp_no=%3").arg(name, kTempName).arg(number);
}
} // namespace

void TFMain::SetUpPictures() {
    ui->ImageA->setStretch(true);
    connect(ui->Button8, &QPushButton::clicked, this, &TFMain::Button8Click);
}

void TFMain::Button8Click() {
    TFPicture &editor = *m_picture;
    editor.ui->ImageB->setImage(ui->ImageB->image());
    editor.ui->ImageC->setImage(ui->ImageC->image());
    editor.ui->StaticText1->setText(ui->Memo1A->toPlainText());
    editor.SnackFileName = ShownFileName(currentFileName());
    editor.PictureFolder = m_pictureFolder;
    if (editor.exec() != 1)
        return;
    m_pictureFolder = editor.PictureFolder;
    ui->ImageB->setImage(editor.ui->ImageB->image());
    ui->ImageC->setImage(editor.ui->ImageC->image());
    ComposePreview(ui->ImageB, ui->ImageC, ui->ImageA, palette().color(QPalette::Button).rgb());
    MarkModified();
}

bool TFMain::ExtractPicture(int offset, int length, int number, const QString &name, ImageControl *target) {
    const QString caption = QStringLiteral("絵のデータエラー");
    const bool reportTempFile = m_debug && !m_tempFileFailed;
    {
        platform::PosixFile file;
        if (const platform::IoResult opened = file.openWrite(m_tempBitmapPath); !opened.ok) {
            if (reportTempFile)
                ShowMessage(QStringLiteral("ＴＭＰファイルが開けません") + PictureDetails(name, number) +
                                QStringLiteral("\nerr=%1").arg(opened.err),
                            caption, MsgIcon::Error);
            return false;
        }
        // Bounds of the buffer, whatever the sizes found in the file say.
        if (offset < 0 || length < 0 || offset > kDocumentBufferSize ||
            length > kDocumentBufferSize - offset) {
            file.close();
            platform::RemoveFile(m_tempBitmapPath);
            if (m_debug)
                ShowMessage(QStringLiteral("絵のデータが壊れています") + PictureDetails(name, number),
                            caption, MsgIcon::Error);
            return false;
        }
        if (const platform::IoResult written = file.writeAll(m_buffer.data() + offset, length); !written.ok) {
            if (reportTempFile)
                ShowMessage(QStringLiteral("ＴＭＰファイルへ書けません") + PictureDetails(name, number) +
                                QStringLiteral("\nerr=%1").arg(written.err),
                            caption, MsgIcon::Error);
            return false;
        }
    }
    Bitmap picture;
    const bool result = picture.loadFile(m_tempBitmapPath);
    if (result)
        target->setBitmap(picture);
    else if (m_debug)
        ShowMessage(QStringLiteral("絵のデータが壊れています") + PictureDetails(name, number), caption,
                    MsgIcon::Error);
    platform::RemoveFile(m_tempBitmapPath);
    return result;
}

bool TFMain::StorePictures(int offset, int &pictureSize, int number, const QString &name,
                           ImageControl *source) {
    const Bitmap picture = source->bitmap();
    if (picture.isNull() || !picture.saveFile(m_tempBitmapPath)) {
        ShowApplicationError(QStringLiteral("%1 を作成できません").arg(kTempName));
        return false;
    }
    bool result = false;
    platform::PosixFile file;
    if (const platform::IoResult opened = file.openRead(m_tempBitmapPath); !opened.ok) {
        ShowMessage(QStringLiteral("ＴＭＰファイルが開けません") + PictureDetails(name, number) +
                        QStringLiteral("\nerr=%1").arg(opened.err),
                    QStringLiteral("セーブエラー"), MsgIcon::Error);
    } else {
        int err = 0;
        const int64_t length = file.length(&err);
        if (length < 0 || length >= kDocumentBufferSize - offset) {
            ShowMessage(QStringLiteral("サイズオーバー") + PictureDetails(name, number) +
                            QStringLiteral("\nerr=%1").arg(errno),
                        QStringLiteral("絵のデータエラー"), MsgIcon::Error);
        } else {
            pictureSize = static_cast<int>(length);
            if (const platform::IoResult read = file.readAll(m_buffer.data() + offset, length); !read.ok) {
                ShowMessage(QStringLiteral("ＴＭＰファイルが読めません") + PictureDetails(name, number) +
                                QStringLiteral("\nerr=%1").arg(read.err),
                            QStringLiteral("絵のデータエラー"), MsgIcon::Error);
            } else {
                // The colours-used field of a stored picture is always 0.
                std::memset(m_buffer.data() + offset + kStoredColorsUsedOffset, 0, 4);
                result = true;
            }
        }
        file.close();
    }
    platform::RemoveFile(m_tempBitmapPath);
    return result;
}

void TFMain::ComposePreview(ImageControl *picture, ImageControl *mask, ImageControl *target,
                            QRgb background) {
    target->setBitmap(::ComposePreview(picture->bitmap(), mask->bitmap(), background));
}
