#include "app/tfmain.h"
#include "browse/tfdir.h"
#include "pictures/tfpicture.h"
#include "properties/tfoyatsuname.h"

#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/closerequest.h"
#include "platform/dirsearch.h"
#include "platform/droppedfile.h"
#include "platform/fileio.h"
#include "platform/focuscommit.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "platform/wheelfocus.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>

TFMain::TFMain(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FMain>()) {
    // Font and window kind before the controls: the controls are made in the window's own font from the
    // start, and the system's default font (with its own Japanese fallbacks) is never looked up or measured.
    setFont(DesignFont(10));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    platform::InstallAccessibleInterfaces();
    ui->setupUi(this);
    setFixedSize(500, 260);
    setWindowTitle(QStringLiteral("Tastrell２．０"));
    // The form's own text until a document is open; a box shown before then must not show it.
    ui->StaticText0->clear();

    SetUpProperties();
    SetUpPictures();
    SetUpList();
    SetUpCommands();
    SetUpHistory();
    platform::NameEditFields(this);
    SetUpGallery();
    SetUpArchives();
    platform::KeepWheelToFocusedControls(this);
    platform::DropRepeatedFocusCommits();
    // Text dropped into a field is seen first (eventFilter).
    for (QWidget *control : findChildren<QWidget *>())
        if (control->acceptDrops() && control->window() == this)
            control->installEventFilter(this);
    platform::PassTooltipCloseRequestsTo(this);
    setAcceptDrops(true);
}

TFMain::~TFMain() {
    // The focus handlers read the controls, which go before the application does: a window destroyed
    // while shown would otherwise hear of the focus leaving its own dying controls.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (QWindow *window = windowHandle())
        disconnect(window, &QWindow::focusObjectChanged, this, nullptr);
}

void TFMain::SetWindows(TFDir *dir, TFPicture *picture, TFOyatsuName *name) {
    m_dir = dir;
    m_picture = picture;
    m_nameDialog = name;
}

// Made when first needed rather than at start-up: the main window maps sooner, and a hidden dialog
// shows nothing until it is opened.
TFDir &TFMain::dirWindow() {
    if (!m_dir)
        m_dir = new TFDir(this);
    return *m_dir;
}

TFPicture &TFMain::pictureWindow() {
    if (!m_picture)
        m_picture = new TFPicture(this);
    return *m_picture;
}

TFOyatsuName &TFMain::nameWindow() {
    if (!m_nameDialog)
        m_nameDialog = new TFOyatsuName(this);
    return *m_nameDialog;
}

void TFMain::SetRunModes(bool noRegistry, bool debug) {
    m_noRegistry = noRegistry;
    m_debug = debug;
}

bool TFMain::OpenSnack(const QByteArray &name) {
    bool success = true;
    if (name.isEmpty()) {
        m_document.startNew();
        ui->StaticText0->setText(QStringLiteral("<新規ファイル>"));
        ui->Button3->setEnabled(false);
    } else {
        // A save in place that a crash cut short is put back before the file is shown.
        platform::RecoverUnfinishedSave(platform::NativePath(folderText(), name));
        platform::FileStamp stamp;
        int size = m_document.fileSize();
        success = ReadSnackFile(name, size, &stamp);
        m_document.setFileSize(size);
        m_document.identifyAs(success ? stamp : platform::FileStamp());
        if (success)
            ui->StaticText0->setText(ShownFileName(name));
        ui->Button3->setEnabled(true);
    }
    if (success)
        ShowProperties();
    if (success)
        success = TakePictures(ShownFileName(name));
    ShowDocumentPictures();
    ui->ImageA->setStretch(true);
    ui->Button1->setEnabled(false);
    m_document.setModified(false);
    return success;
}

void TFMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        // The settings place the window before it maps. The folder is listed once the window is on
        // screen, so that a large folder does not hold the window back.
        TransferSettings(false);
        winId();
        windowHandle()->installEventFilter(this);
        connect(windowHandle(), &QWindow::focusObjectChanged, this, &TFMain::FocusControlChanged);
    }
}

void TFMain::FormShow() {
    TransferSettings(false);
    ListFirstFolder();
}

void TFMain::ListFirstFolder() {
    m_firstListed = true;
    // A path from the command line lists its own folder instead of the one from the settings.
    const bool startPathFound = platform::PathExists(m_startPath);
    if (startPathFound) {
        OpenPath(m_startPath);
    } else {
        ScanFolder(ScanMode::Restart);
        // A folder that lists nothing opens nothing: start from a new document all the same, so that the
        // commands always have a document to act on.
        if (EntryCount == 0)
            OpenSnack(QByteArray());
        ui->ScrollBar0->setFocus();
    }

    // A path that does not exist is reported once the window is ready; the program goes on without it.
    if (!m_startPath.isEmpty() && !startPathFound)
        OpenPath(m_startPath);
}

void TFMain::closeEvent(QCloseEvent *event) {
    if (!MayClose()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TFMain::FormClose() {
    TransferSettings(true);
}

namespace {

// A snack file, a folder or an archive; anything else the window does not take.
bool TakesDrop(const QByteArray &path) {
    bool isFolder = false;
    return (platform::PathExists(path, &isFolder) && isFolder) || IsSnackFile(path) || IsArchiveFile(path);
}

} // namespace

void TFMain::dragEnterEvent(QDragEnterEvent *event) {
    if (TakesDrop(platform::DroppedLocalPath(event->mimeData())))
        event->acceptProposedAction();
}

void TFMain::dropEvent(QDropEvent *event) {
    const QByteArray path = platform::DroppedLocalPath(event->mimeData());
    if (!TakesDrop(path))
        return;
    event->acceptProposedAction();
    // Opened once the drag has ended, so that the ask-to-save prompt and any other box do not run
    // inside the drag's own event loop.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            // Like a move in the list: the open document may be saved first, and stays when the
            // save the user asked for did not happen.
            if (GroupBox0Enter())
                OpenPath(path);
        },
        Qt::QueuedConnection);
}

QString TFMain::folderText() const {
    const QComboBox *box = ui->ComboBox1;
    const QString text = box->currentText();
    // The text as the history shows a folder stands for that folder's own bytes, the current item's
    // first; typed on past it, for a folder inside it.
    const int current = box->currentIndex();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < box->count(); ++i) {
            if ((i == current) != (pass == 0))
                continue;
            const QString shown = box->itemText(i);
            const QString folder = historyFolder(i);
            if (text == shown)
                return folder;
            if (pass == 0 && folder != shown && text.startsWith(shown + QLatin1Char('/')))
                return folder + text.mid(shown.size());
        }
    }
    return text;
}

QString TFMain::historyFolder(int index) const {
    const QVariant folder = ui->ComboBox1->itemData(index);
    return folder.isValid() ? folder.toString() : ui->ComboBox1->itemText(index);
}

bool TFMain::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        if (!m_firstListed && windowHandle()->isExposed()) {
            windowHandle()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &TFMain::ListFirstFolder, Qt::QueuedConnection);
        }
        return false;
    }
    if (event->type() == QEvent::Drop && watched->isWidgetType()) {
        // Text dropped into a field changes it as typing there does, so the field takes the focus first,
        // as a click there would: a later move into the list asks to save the edit, and a drop into the
        // folder field is itself a move into the list, which waits for the question.
        auto *field = static_cast<QWidget *>(watched);
        while (field != this && !(field->focusPolicy() & Qt::ClickFocus))
            field = field->parentWidget();
        if (field != this) {
            field->setFocus(Qt::MouseFocusReason);
            if (ui->GroupBox0->isAncestorOf(field) && !FocusInList()) {
                event->ignore();
                return true;
            }
        }
        return false;
    }
    // Qt gives the focus on a press before the control sees it; a press that the ask-to-save prompt
    // sent back out of the list moves nothing.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        IsListControl(watched) && !FocusInList())
        return true;
    if (event->type() == QEvent::MouseButtonPress && watched == ui->ScrollBar0 && m_askedOnEntry) {
        // The question was answered while this press was on its way, and its box took the release:
        // the scroll bar gets one after the press, so that an arrow steps once instead of repeating.
        m_askedOnEntry = false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QCoreApplication::postEvent(ui->ScrollBar0,
                                    new QMouseEvent(QEvent::MouseButtonRelease, mouse->position(),
                                                    mouse->scenePosition(), mouse->globalPosition(),
                                                    mouse->button(), Qt::NoButton, mouse->modifiers()));
    }
    if (watched == ui->ScrollBar0 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (ListKey(key))
            return true;
        // Qt's vertical scroll bar moves down on Left and up on Right; this list's moves as the arrow
        // it pairs with, Left as Up and Right as Down.
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            ui->ScrollBar0->triggerAction(key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                              : QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
        return false; // the scroll bar's own key handling runs after ours
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const int row = RowOfControl(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (row >= 0 && mouse->button() == Qt::LeftButton) {
            // A click is a release over the control the press went to; the row's panel, label and
            // image all select the row, once.
            if (static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()))
                RowClick(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
