#pragma once

#include "app/options.h"
#include "browse/galleryhost.h"
#include "browse/snackfolder.h"
#include "browse/tfgallery.h"
#include "platform/savefile.h"
#include "snackfile/snackdocument.h"
#include "snackfile/snackheader.h"

#include <QColor>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class FMain;
}
class ImageControl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QFrame;
class QFileDialog;
class QTimer;
class TFDir;
namespace platform {
class AccessibleList;
class OpenFolder;
} // namespace platform
class TFPicture;
class TFOyatsuName;

// How ScanFolder lists the folder again.
enum class ScanMode {
    Redraw = 0,  // refill the rows, keep EntryCount
    Recount = 1, // refill the rows and count again, keep FirstEntry and CurrentRow
    Restart = 2, // back to the top of the list, count again
};

// How long a save or a deletion waits for another writer of the file (a tastrell-cli set, a second
// window).
constexpr int kLockWaitMs = 5000;

// The first line of the boxes about a file another program changed since the document was read.
QString OtherProgramChange(platform::FileChange change);

// The main window: owns the open document (the buffer holding the whole snack file and the sizes
// beside it), the snack list state, the picture folder and the run modes.
class TFMain : public QWidget, public GalleryHost {
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    // The other long-lived windows. Each is made, as a child of this window, when it is first needed,
    // unless one was given here first.
    void SetWindows(TFDir *dir, TFPicture *picture, TFOyatsuName *name);
    TFDir &dirWindow();
    TFPicture &pictureWindow();
    TFOyatsuName &nameWindow();
    void SetRunModes(bool noRegistry, bool debug);

    // name: a file of the list folder as the system gave it, empty for a new document.
    bool OpenSnack(const QByteArray &name);
    void FormShow();
    // The part of the first show that lists the folder: run once the window is on screen.
    void ListFirstFolder();
    // Whether the first show has listed the folder.
    bool firstListed() const { return m_firstListed; }
    void FormClose();

    // Document files.
    // stamp, when given, receives the file's stamp taken as it was read (size -1 when there is none);
    // folder, when given, is the list's folder held open, in which the file is opened by its name.
    // listed: the name is one the folder's listing gave as a regular file where the folder's changes are
    // notified; it is read in folder with no stamp and no look first (ReadListedSnackBytes).
    // tellOpenFailure: a file that cannot be opened is reported with a box; the list, which leaves
    // such a file out of its rows at every scan, reads quietly.
    bool ReadSnackFile(const QByteArray &name, int &fileSize, platform::FileStamp *stamp = nullptr,
                       const platform::OpenFolder *folder = nullptr, bool listed = false,
                       bool tellOpenFailure = true);
    // path: the system's bytes; a QString path is encoded for the system. expected: the file as the
    // document was read from it; anything else there is asked about before it is written over.
    bool WriteSnackFile(const QByteArray &path, const platform::FileState *expected = nullptr);
    bool WriteSnackFile(const QString &path);

    // Pictures.
    bool ExtractPicture(int offset, int length, int number, const QString &name, ImageControl *target);
    // Puts the document's pictures into its buffer for a save to the file of this name (shown in the
    // messages); false, after a message, when they cannot be stored.
    bool StorePictures(const QString &name);
    // Takes the pictures of the file just read into the document (name: the file's, for the messages);
    // false when they cannot be found or decoded, and the pictures not taken stay as they were.
    bool TakePictures(const QString &name);
    // Shows the document's pictures: ImageB and ImageC, and their preview in ImageA.
    void ShowDocumentPictures();
    static void ComposePreview(ImageControl *picture, ImageControl *mask, ImageControl *target,
                               QRgb background);

    // Properties.
    void ShowProperties();
    void MarkModified();

    // Snack list.
    void ScanFolder(ScanMode mode);
    bool LoadRow(const QByteArray &name, ImageControl *rowImage, QLabel *rowLabel, bool isCurrent,
                 platform::FileStamp *stamp = nullptr, const platform::OpenFolder *folder = nullptr,
                 bool listed = false);
    void SelectRow(int row);
    // Brings the list up to date with its folder when another program changed it since the last scan:
    // rows, count and scroll range, the highlight on the open document's entry wherever it went. The
    // open document stays as it is, edits and all; when its file is gone the user is told once. Waits
    // while a scan, a box or a dialog is running. FollowDiskSoon: from the event loop, a moment later.
    void FollowDisk();
    void FollowDiskSoon() override;

    // The gallery of the list's folder, made when first opened.
    TFGallery &galleryWindow();
    void ShowGallery();
    // Makes the list's entry of a file of its folder current and open, as a move in the list does: the
    // ask-to-save prompt first. False when the list stays (a save asked for did not happen) or holds no
    // entry of that file.
    bool SelectFile(const QByteArray &name) override;

    // Folder history and settings.
    void AddFolderToHistory(const QString &folder);
    // A snack file or folder from outside the window (the command line, a drop): its folder enters the
    // history as if picked in the folder chooser and is listed, with the file's entry current and open.
    // A path that does not exist, or a file the list does not hold, is reported in a box.
    void OpenPath(const QString &path);
    // path: the system's bytes, as the command line gives them, so that any file name opens.
    void OpenPath(const QByteArray &path);
    // The path given on the command line, opened by the first show after the settings are read.
    void SetStartPath(const QByteArray &path) { m_startPath = path; }
    void SetStartPath(const QString &path) { m_startPath = QFile::encodeName(path); }
    void TransferSettings(bool write);
    // Whether the list shows an archive's snack files (read-only) rather than a folder's.
    bool listsArchive() const;
    // Unpacks the archive the list shows into a folder chosen in the folder chooser ("展開...").
    void UnpackShownArchive();
    // Gives the gallery the layout the settings gave: its picture size, order and captions, and its
    // size and place, moved onto a screen.
    void RestoreGallery(TFGallery &gallery) const;
    // Puts a file opened from outside or saved under a new name on the desktop's recently used list.
    void NoteRecentlyUsed(const QByteArray &path);

    // Document commands.
    bool SaveSnackAs();
    // The full path chosen to save as, empty when cancelled: runs SaveDialog1 unless a test answers.
    std::function<QString()> ChooseSavePath;
    // The folder chosen to unpack the listed archive into, empty when cancelled.
    std::function<QString()> ChooseUnpackFolder;

    // State, for the other windows and for tests.
    SnackDocument &document() { return m_document; }
    const SnackDocument &document() const { return m_document; }
    uint8_t *buffer() { return m_document.buffer(); }
    const uint8_t *buffer() const { return m_document.buffer(); }
    SnackHeader &header() { return m_document.header(); }
    int fileSize() const { return m_document.fileSize(); }
    int picture1Size() const { return m_document.picture1Size(); }
    int picture2Size() const { return m_document.picture2Size(); }
    bool modified() const override { return m_document.modified(); }
    bool noRegistry() const { return m_noRegistry; }
    bool debugMode() const { return m_debug; }
    QString pictureFolder() const { return m_pictureFolder; }
    void setPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    // The folder of the snack list as a carrying text (platform/pathtext.h): the folder field's text, the
    // bytes of a history folder where the field shows that folder decoded.
    QString folderText() const override;
    // The folder of history item index as a carrying text (the field shows it decoded); "" past the end.
    QString historyFolder(int index) const;
    // The open document's file name as the system gave it, empty for a new document: the current row's
    // file, or a file of the list's folder that the list does not hold.
    QByteArray currentFileName() const override {
        return m_unlistedName.isEmpty() ? RowFileNames[static_cast<size_t>(CurrentRow)] : m_unlistedName;
    }
    // True while the open document is a file the list does not hold (a snack file handed over from
    // outside under a name the list leaves out): no row is highlighted until a step in the list.
    bool openUnlisted() const { return !m_unlistedName.isEmpty(); }
    // The save dialog, made when first asked for; it lives until the save that asked for it ends.
    QFileDialog *saveDialog();
    SnackFolderCache &snackFolder() override { return m_snackFolder; }
    QWidget &hostWindow() override { return *this; }
    QRgb highlightColor() const override { return HighlightColor; }

    int EntryCount = 0;
    int FirstEntry = 0;
    int CurrentRow = 0;
    std::array<QByteArray, 8> RowFileNames;
    const QRgb HighlightColor = qRgb(255, 176, 240);

signals:
    // A scan of the list has ended: the rows, the current row and the list's cache may have changed.
    void listScanned();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each area of the window wires its own controls.
    void SetUpProperties();
    void SetUpPictures();
    void SetUpList();
    void SetUpCommands();
    void SetUpHistory();
    void SetUpGallery();

    // Property handlers.
    void Memo1AChange();
    void Memo1BChange();
    void Memo1CChange();
    void Edit1DChange();
    void Edit1EChange();
    void Edit1FChange();
    void Edit1GChange();
    void Edit1HChange();
    void Edit2AChange();
    void CheckBox2BClick();
    void ComboBox3AChange();
    void Edit3BChange();
    void ComboBox3CChange();
    void CheckBox4AClick();
    void Edit4BChange();
    void ComboBox4CChange();
    void Edit4DChange();
    void Edit5AChange();
    void CheckBox5BClick();
    // The two count edits and their no-limit check boxes: an empty edit is "no limit".
    // Fields are named by their offset in the header (offsetof(SnackHeader, field)).
    void CountEditChange(QLineEdit *edit, QCheckBox *noLimit, std::size_t field, int defaultValue);
    // The opened date and time edits: three numbers between delimiters into three fields.
    void OpenedEditChange(QLineEdit *edit, QChar delimiter, const std::array<std::size_t, 3> &fields);
    void NoLimitClick(QLineEdit *edit, QCheckBox *noLimit, std::size_t field, int defaultValue);
    void Button1AClick();

    // Picture editor entry.
    void Button8Click();

    // List handlers.
    void ScrollBar0Change();
    void ScrollBar0KeyDown(int key);
    ImageControl *RowImage(int row) const;
    QLabel *RowLabel(int row) const;
    QFrame *RowPanel(int row) const;
    // The row whose panel, label or image control is, or -1.
    int RowOfControl(const QObject *control) const;
    // Whether the open document's file is one the user was told another program removed, and still gone.
    bool OpenFileGone() const;
    // Makes an entry current, the list scrolled as little as brings it onto the page.
    void ShowEntry(int entry);
    // A key the list moves by, after the list has caught up with the disk; true when it is done here.
    bool ListKey(int key);
    // A click on a row: the entry shown there when the click came, after the list has caught up.
    void RowClick(int row);

    // Command handlers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    // The deletion of 捨てる, checked against the file as the document read it: true when the file is
    // gone (deleted, or found gone, which is told), false when it could not be deleted (told), nullopt
    // when the user kept the version another program made.
    std::optional<bool> DiscardFile();
    // The update: writes the document to its file, or runs the save as of a new document; false when
    // nothing was saved (a failed write, a cancelled dialog).
    bool UpdateDocument();
    // The ask-to-save prompt; false when the user chose to save and nothing was saved, or dismissed the
    // question, so that the move into the list must not happen.
    bool GroupBox0Enter();
    // Asked before the window closes, with Cancel beside Yes and No; false when the window must stay:
    // Cancel, or a save the user chose that did not happen.
    bool MayClose();
    void FocusChanged(QWidget *old, QWidget *now);
    // Every change of this window's focus control, also while the window is not active, when Qt reports
    // no focus change: an entry into the list group then is left for FocusInList to ask.
    void FocusControlChanged(QObject *control);
    // True when this window's focus is in the list group: every move in the list checks it after
    // taking the focus, because the ask-to-save prompt may have sent the focus back. An entry made
    // while the window was not active is asked here.
    bool FocusInList();
    // The controls of the list group that take a press: the scroll bar, the folder field, its button.
    bool IsListControl(const QObject *control) const;

    // Archives shown as folders.
    void SetUpArchives();
    // An archive from outside the window: listed like a folder and entered in the history.
    void OpenArchive(const QByteArray &path);
    // Tells the user, in one box, that the archive the list shows did not read whole, or which of its
    // entries the list leaves out.
    void ReportArchiveProblems();
    // Refuses a change of the open document's own file while it is an archive's entry; true when refused.
    bool RefusedInArchive();
    // While an archive is listed: the save dialog opens in a real folder, offering the entry's name.
    void PointSaveDialogAtArchive(QFileDialog *dialog);

    // Folder history handlers.
    void ComboBox1Change();
    void ComboBox1Exit();
    void Button5Click();

    std::unique_ptr<Ui::FMain> ui;
    TFDir *m_dir = nullptr;
    TFPicture *m_picture = nullptr;
    TFOyatsuName *m_nameDialog = nullptr;
    TFGallery *m_gallery = nullptr;
    // The gallery's layout as the settings gave it; taken from the gallery itself once it is made.
    GalleryLayout m_galleryLayout;
    QFileDialog *SaveDialog1 = nullptr;
    // The folder the save dialog opens in.
    QString m_saveFolder;

    // The open snack; the list also reads each row's file through its buffer.
    SnackDocument m_document;
    // What the last scan learned of the list's folder.
    SnackFolderCache m_snackFolder;
    QString m_pictureFolder;
    bool m_noRegistry = false;
    bool m_debug = false;
    bool m_shown = false;
    bool m_firstListed = false;
    QByteArray m_startPath;
    // The open document's file name while it is a file of the list's folder that the list does not hold.
    QByteArray m_unlistedName;
    // While OpenPath lists a folder: the file name it looks for, and the entry the scan found it at.
    QByteArray m_wantedName;
    int m_wantedEntry = -1;
    // Set while ShowProperties fills the controls: their handlers store nothing then.
    bool m_showingProperties = false;
    // Set when the ask-to-save question was shown on the last entry into the list group.
    bool m_askedOnEntry = false;
    // What the last scan of the list showed: its folder, the cache's entries it went by, and whether the
    // folder could be listed and held any file. The list follows the disk when these no longer hold.
    QString m_listedFolder;
    std::shared_ptr<SnackFolderCache::Entries> m_listedEntries;
    bool m_listedOk = true;
    bool m_listedAnyFile = false;
    int m_scanDepth = 0;  // scans running, nested ones included
    unsigned m_scans = 0; // scans begun so far
    // Set while the list follows the disk: no scan opens an entry, the document waits in m_heldDocument.
    bool m_keepDocument = false;
    bool m_following = false;
    // The last scan listed the file that is open as one the list does not hold.
    bool m_unlistedListed = false;
    SnackDocument m_heldDocument;
    // The open file that the user was told is gone.
    QByteArray m_toldGone;
    QTimer *m_followTimer = nullptr;
    // Over the rows: why the folder lists nothing, when it cannot be listed.
    QLabel *m_listNotice = nullptr;
    // The snack list as screen readers see it.
    platform::AccessibleList *m_accessibleList = nullptr;
    QPointer<QWidget> m_focusControl;     // this window's focus control, active or not
    QPointer<QWidget> m_unaskedEntryFrom; // where an entry not yet asked came from
};
