#include "app/tfmain.h"

#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/savefile.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "snackfile/snackio.h"
#include "ui_FMain.h"

#include <QFile>

bool TFMain::ReadSnackFile(const QByteArray &name, int &fileSize, platform::FileStamp *stamp,
                           const platform::OpenFolder *folder, bool listed) {
    if (name.isEmpty())
        return true;
    const SnackReadResult read =
        folder && listed ? ReadListedSnackBytes(*folder, name, m_buffer.data(), kDocumentBufferSize)
        : folder         ? ReadSnackBytes(*folder, name, m_buffer.data(), kDocumentBufferSize,
                                          SnackBuffer::KeepOnRefusal, stamp)
                         : ReadSnackBytes(platform::NativePath(folderText(), name), m_buffer.data(),
                                          kDocumentBufferSize, SnackBuffer::KeepOnRefusal, stamp);
    const QString caption = QStringLiteral("オープンエラー");
    switch (read.status) {
    case SnackReadResult::OpenFailed:
        ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2")
                        .arg(ShownFileName(platform::NativePath(folderText(), name)))
                        .arg(read.err),
                    caption, MsgIcon::Error);
        return false;
    case SnackReadResult::Refused:
        fileSize = static_cast<int>(read.fileSize);
        return false;
    case SnackReadResult::ReadFailed:
        fileSize = static_cast<int>(read.fileSize);
        ShowMessage(
            QStringLiteral("ファイルが読めません\nfname=%1\nerr=%2").arg(ShownFileName(name)).arg(read.err),
            caption, MsgIcon::Error);
        return false;
    case SnackReadResult::Ok:
        break;
    }
    fileSize = static_cast<int>(read.fileSize);
    return true;
}

bool TFMain::WriteSnackFile(const QString &path) {
    return WriteSnackFile(QFile::encodeName(path));
}

bool TFMain::WriteSnackFile(const QByteArray &nativePath) {
    const QString path = ShownFileName(nativePath);
    if (!StorePictures(kHeaderSize, m_picture1Size, 0, path, ui->ImageB))
        return false;
    if (!StorePictures(kHeaderSize + m_picture1Size, m_picture2Size, 1, path, ui->ImageC))
        return false;
    m_fileSize = kHeaderSize + m_picture1Size + m_picture2Size;
    const platform::SaveResult saved = platform::SaveWholeFile(nativePath, m_buffer.data(), m_fileSize);
    const QString caption = QStringLiteral("セーブエラー");
    if (saved.failedAt == platform::SaveStage::Open) {
        ShowMessage(QStringLiteral("ファイルが開けません\nfname=%1\nerr=%2").arg(path).arg(saved.err),
                    caption, MsgIcon::Error);
        return false;
    }
    if (saved.failedAt == platform::SaveStage::Write) {
        ShowMessage(QStringLiteral("ファイルへ保存できません\nfname=%1\nerr=%2").arg(path).arg(saved.err),
                    caption, MsgIcon::Error);
        return false;
    }
    return true;
}
