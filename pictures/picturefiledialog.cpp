/*
 * Shows a file dialog that previews the picture about to be chosen. The constructor sets the
 * filters and suffix from the mode and content and puts the preview beside the file list.
 * prepare() sets the folder and the proposed name, run() shows the dialog and returns the choice,
 * and accept() can hold a save back. Selection changes and typed names both lead to showPreview().
 */
#include "pictures/picturefiledialog.h"

#include "pictures/alphaimage.h"
#include "platform/bitmap.h"
#include "platform/messagebox.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int kPreviewSide = 96;

// The image files offered to open: those of the usual formats that this Qt reads.
QString ImageFilter() {
    // The formats Qt reads depend on its installed image plugins, so they are asked for at run
    // time. With just png and jpg there, the filter lists "*.png *.jpg".
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const char *format : {"png", "gif", "bmp", "jpg", "jpeg", "webp"})
        if (readable.contains(QByteArray(format)))
            patterns << QStringLiteral("*.") + QLatin1String(format);
    return QStringLiteral("画像ﾌｧｲﾙ (%1)").arg(patterns.join(QLatin1Char(' ')));
}
} // namespace

PictureFileDialog::PictureFileDialog(QWidget *parent, const QString &objectName, const QString &title,
                                     AcceptMode mode, Content content)
    : CheckedFileDialog(parent, title), m_content(content) {
    setObjectName(objectName);
    setAcceptMode(mode);
    setFileMode(mode == AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QString all = QStringLiteral("すべてのﾌｧｲﾙ (*)");
    if (content == Content::Bitmap) {
        setNameFilters({QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"), all});
        setDefaultSuffix(QStringLiteral("bmp"));
    } else {
        setNameFilters({mode == AcceptOpen ? ImageFilter() : QStringLiteral("PNGﾌｧｲﾙ (*.png)"), all});
        setDefaultSuffix(QStringLiteral("png"));
    }

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    // Four pixels more than the largest preview leave room for the frame: 96 + 4 = 100.
    m_preview->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setFrameShadow(QFrame::Sunken);
    m_preview->setAlignment(Qt::AlignCenter);
    m_previewSize = new QLabel(this);
    m_previewSize->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->addWidget(m_preview);
    column->addWidget(m_previewSize);
    column->addStretch();
    // The widget-based dialog lays its parts out on a grid: the preview takes a column of its own.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addLayout(column, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, this, &PictureFileDialog::showPreview);
    // A typed name selects the file without making it current: follow the name field as well.
    if (auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(nameField, &QLineEdit::textChanged, this, [this](const QString &text) {
            // filePath() resolves a bare name against the folder on show and returns an absolute
            // path unchanged. Half-typed names come through here too, and showPreview() clears the
            // preview when they match no file.
            showPreview(text.isEmpty() ? QString() : directory().filePath(text));
        });
}

void PictureFileDialog::prepare(const QString &folder, const QString &fileName) {
    m_proposedName = fileName;
    showPreview(QString());
    // The folder is set first so that the bare name is selected inside it.
    setDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!m_proposedName.isEmpty())
        selectFile(m_proposedName);
}

QString PictureFileDialog::run() {
    if (exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string if the list is empty.
    return selectedFiles().value(0);
}

void PictureFileDialog::accept() {
    if (acceptMode() == AcceptSave) {
        const QFileInfo chosen(selectedFiles().value(0));
        // A name that does not exist yet passes. For a read-only file the return skips the base
        // accept(), which keeps the dialog open for another name.
        if (chosen.isFile() && !chosen.isWritable()) {
            ShowMessage(chosen.fileName() + QStringLiteral("\nこのファイルは読み取り専用です。\n"
                                                           "別のファイル名を指定してください。"),
                        windowTitle(), MsgIcon::Warning);
            return;
        }
    }
    CheckedFileDialog::accept();
}

void PictureFileDialog::showPreview(const QString &path) {
    QImage shown;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        Bitmap picture;
        if (m_content == Content::Image)
            shown = ReadImageFile(path);
        else if (picture.loadFile(path))
            shown = picture.image();
    }
    if (shown.isNull()) {
        m_preview->clear();
        m_previewSize->clear();
        return;
    }
    // Taken before scaling, so the label gives the picture's real size.
    const QSize size = shown.size();
    // Small pictures are magnified by whole steps, large ones shrunk; pixels stay sharp.
    if (shown.width() <= kPreviewSide && shown.height() <= kPreviewSide) {
        // The smaller quotient keeps both sides within 96: 30 x 20 gives min(3, 4) = 3, so 90 x
        // 60. The null check above rules out a division by zero.
        const int factor = qMax(1, qMin(kPreviewSide / shown.width(), kPreviewSide / shown.height()));
        shown = shown.scaled(shown.width() * factor, shown.height() * factor);
    } else {
        // The longer side becomes 96: 200 x 100 is shown as 96 x 48.
        shown = shown.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio);
    }
    m_preview->setPixmap(QPixmap::fromImage(shown));
    m_previewSize->setText(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}
