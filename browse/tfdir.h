#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class FDir;
}
class ImageControl;
class QLabel;
namespace platform {
class AccessibleList;
}
class QListWidgetItem;
class ArchiveFolder;

// The folder chooser: picks the folder of the snack list and previews the folder's snack files with
// reading code of its own. It keeps its selected folder itself; the process's current directory never
// moves. Modal results: 1 for "ＯＫ", 2 for "キャンセル".
class TFDir : public QDialog {
    Q_OBJECT
public:
    explicit TFDir(QWidget *parent = nullptr);
    ~TFDir() override;

    // The selected folder, a full path as a carrying text (platform/pathtext.h).
    QString folder() const { return m_folder; }
    // Selects a folder (a relative text is taken from the current directory) and runs
    // DirectoryListBox1Change. A folder that cannot be entered is refused: false, and the selection stays.
    bool setFolder(const QString &folder);

    // The directory list's OnChange and the form's OnActivate: preview the folder, fit the scroll bar.
    void DirectoryListBox1Change();
    void ScrollBar0Change();
    // Fills the preview rows; full counts the entries and starts at the first, otherwise the rows start
    // at entry PreviewFirst and the count stays.
    void ScanPreview(bool full);
    // Checks one snack file and, for an entry inside the rows, shows its name and icon in them.
    bool PreviewRow(const QByteArray &name, ImageControl *rowImage, QLabel *rowLabel);
    // The same for a snack file of the archive selected in place of a folder.
    bool PreviewArchived(const QByteArray &bytes, ImageControl *rowImage, QLabel *rowLabel);

    int PreviewCount = 0;
    int PreviewFirst = 0;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static constexpr int kRowCount = 7;
    ImageControl *RowImage(int row) const;
    QLabel *RowLabel(int row) const;
    void FillVolumes();
    void ShowFolder();
    void DriveComboBox1Change(int index);
    void DirectoryListBox1Open(QListWidgetItem *item);
    // Fills the row of a file just read into PreviewBuffer.
    bool ShowPreview(int length, ImageControl *rowImage, QLabel *rowLabel);

    std::unique_ptr<Ui::FDir> ui;
    platform::AccessibleList *m_accessibleList = nullptr;
    std::unique_ptr<uint8_t[]> PreviewBuffer;
    QString m_folder;
    // The archive selected in place of a folder, read once while it stays the same file.
    std::shared_ptr<const ArchiveFolder> m_archive;
};
