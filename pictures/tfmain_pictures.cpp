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

// The temporary bitmap file lives in the program's private folder, which nothing else writes: it is
// written plainly, not through the crash-safe writer of the user's files.
bool WriteTemporaryBitmap(const QString &path, const Bitmap &picture) {
    const QByteArray bytes = picture.toBmp();
    platform::PosixFile file;
    return !bytes.isEmpty() && file.openWrite(path).ok && file.writeAll(bytes.constData(), bytes.size()).ok &&
           file.close().ok;
}

QString PictureDetails(const QString &name, int number) {
    return QStringLiteral("\nfname=%1\ntmpfile=%2\nbmp_no=%3").arg(name, kTempName).arg(number);
}
} // namespace

void TFMain::SetUpPictures() {
    ui->ImageA->setStretch(true);
    connect(ui->Button8, &QPushButton::clicked, this, &TFMain::Button8Click);
}

void TFMain::Button8Click() {
    TFPicture &editor = pictureWindow();
    editor.ui->ImageB->setImage(ui->ImageB->image());
    editor.ui->ImageC->setImage(ui->ImageC->image());
    editor.ui->StaticText1->setText(ui->Memo1A->toPlainText());
    // The picture files it offers are named after the snack's own file name: an archive's entry in a
    // sub-folder offers them without the archive's folders.
    const QByteArray fileName = currentFileName();
    editor.SnackFileName = ShownFileName(fileName.mid(fileName.lastIndexOf('/') + 1));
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
    // The picture is decoded straight from the document buffer: no temporary file is needed to read it,
    // so only the messages about its bytes can still arise.
    const QString caption = QStringLiteral("絵のデータエラー");
    // Bounds of the buffer, whatever the sizes found in the file say.
    Bitmap picture;
    const bool result = offset >= 0 && length >= 0 && offset <= kDocumentBufferSize &&
                        length <= kDocumentBufferSize - offset &&
                        picture.loadBmp(QByteArrayView(m_buffer.data() + offset, length));
    if (result)
        target->setBitmap(picture);
    else if (m_debug)
        ShowMessage(QStringLiteral("絵のデータが壊れています") + PictureDetails(name, number), caption,
                    MsgIcon::Error);
    return result;
}

bool TFMain::StorePictures(int offset, int &pictureSize, int number, const QString &name,
                           ImageControl *source) {
    const Bitmap picture = source->bitmap();
    if (picture.isNull() || !WriteTemporaryBitmap(m_tempBitmapPath, picture)) {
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
