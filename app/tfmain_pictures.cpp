/*
 * Moves a snack's two pictures between the document, the picture editor and the image controls.
 * ExtractPicture, which the list rows use, and TakePictures both read from m_document, so the
 * file's data has to be there before either runs. An accepted edit goes into the document first
 * and is then drawn from it. Damage found on reading is told only in debug mode, while a failure
 * to store is told in every mode.
 */
#include "app/tfmain.h"

#include "pictures/compose.h"
#include "pictures/tfpicture.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "ui_FMain.h"

#include <cerrno>

namespace {
// The messages name the temporary bitmap file the pictures once went through, as they always did.
QString PictureDetails(const QString &name, int number) {
    return QStringLiteral("\nfname=%1\ntmpfile=$$$.bmp\nbmp_no=%2").arg(name, QString::number(number));
}
} // namespace

void TFMain::SetUpPictures() {
    ui->ImageA->setStretch(true);
    connect(ui->Button8, &QPushButton::clicked, this, &TFMain::Button8Click);
}

void TFMain::Button8Click() {
    TFPicture &editor = pictureWindow();
    editor.SetSnack(m_document.picture1(), m_document.picture2(), ui->Memo1A->toPlainText());
    // The picture files it offers are named after the snack's own file name: an archive's entry in a
    // sub-folder offers them without the archive's folders.
    const QByteArray fileName = currentFileName();
    // With no slash lastIndexOf gives -1, so mid(0) keeps the whole name; "a/b.pac" becomes
    // "b.pac".
    editor.SnackFileName = ShownFileName(fileName.mid(fileName.lastIndexOf('/') + 1));
    editor.PictureFolder = m_pictureFolder;
    // Any result but 1 leaves the document, its modified state and the remembered picture folder
    // untouched.
    if (editor.exec() != 1)
        return;
    m_pictureFolder = editor.PictureFolder;
    m_document.setPictures(editor.picture(), editor.mask());
    ShowDocumentPictures();
    MarkModified();
}

// On failure the target keeps its earlier bitmap, so the caller must go by the result, as LoadRow
// does when it drops the entry.
bool TFMain::ExtractPicture(int offset, int length, int number, const QString &name, ImageControl *target) {
    const Bitmap picture = m_document.pictureAt(offset, length);
    if (!picture.isNull())
        target->setBitmap(picture);
    else if (m_debug)
        ShowMessage(QStringLiteral("絵のデータが壊れています") + PictureDetails(name, number),
                    QStringLiteral("絵のデータエラー"), MsgIcon::Error);
    return !picture.isNull();
}

bool TFMain::TakePictures(const QString &name) {
    const SnackPictures::Problem problem = m_document.takePictures();
    if ((problem == SnackPictures::Picture1Broken || problem == SnackPictures::Picture2Broken) && m_debug)
        ShowMessage(QStringLiteral("絵のデータが壊れています") +
                        PictureDetails(name, problem == SnackPictures::Picture1Broken ? 0 : 1),
                    QStringLiteral("絵のデータエラー"), MsgIcon::Error);
    // Every problem counts as failure, also one that is neither broken picture and so shows no
    // message even in debug mode.
    return problem == SnackPictures::None;
}

void TFMain::ShowDocumentPictures() {
    // A picture never taken leaves its image as it is.
    if (!m_document.picture1().isNull())
        ui->ImageB->setBitmap(m_document.picture1());
    if (!m_document.picture2().isNull())
        ui->ImageC->setBitmap(m_document.picture2());
    // Composed from what the controls hold, so a picture skipped above enters with its earlier
    // image.
    ComposePreview(ui->ImageB, ui->ImageC, ui->ImageA, palette().color(QPalette::Button).rgb());
}

bool TFMain::StorePictures(const QString &name) {
    const SnackDocument::Stored stored = m_document.storePictures();
    switch (stored.problem) {
    case SnackDocument::Stored::None:
        return true;
    case SnackDocument::Stored::NoPicture:
        ShowMessage(QStringLiteral("保存する絵がありません\nfname=%1\nbmp_no=%2")
                        .arg(name, QString::number(stored.picture)),
                    QStringLiteral("セーブエラー"), MsgIcon::Error);
        return false;
    case SnackDocument::Stored::TooLarge:
        ShowMessage(QStringLiteral("サイズオーバー") + PictureDetails(name, stored.picture) +
                        QStringLiteral("\nerr=%1").arg(errno),
                    QStringLiteral("絵のデータエラー"), MsgIcon::Error);
        return false;
    }
    return false;
}

void TFMain::ComposePreview(ImageControl *picture, ImageControl *mask, ImageControl *target,
                            QRgb background) {
    // The target may be the picture's own control, as for the list rows: the result is complete
    // before setBitmap replaces the source.
    target->setBitmap(::ComposePreview(picture->bitmap(), mask->bitmap(), background));
}
