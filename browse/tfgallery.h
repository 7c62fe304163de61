#pragma once

#include "browse/gallerymodel.h"

#include <QByteArray>
#include <QRect>
#include <QTimer>
#include <QWidget>

class GalleryView;
class GalleryDelegate;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QSlider;
class GalleryHost;

// What the gallery keeps from one run to the next.
struct GalleryLayout {
    // The window's top-left corner (of its frame, as QWidget::pos) and its size; empty: where the
    // system puts it, at its first size.
    QRect geometry;
    // The pictures' square in pixels; a size the gallery does not offer gives its first size.
    int pictureSize = 0;
    GalleryModel::Sort sort = GalleryModel::Sort::FileName;
    bool descending = false;
    GalleryModel::Caption caption = GalleryModel::Caption::Name;
};

// The gallery "ギャラリー": every snack file of the list's folder as its picture, searchable and sorted,
// over the list's own cache. A pick opens the snack in the main window as a move in the list does; the
// gallery follows the list. Made by the main window when first opened; lives as long as it.
class TFGallery : public QWidget {
    Q_OBJECT
public:
    explicit TFGallery(GalleryHost &host);
    ~TFGallery() override;

    // The list has scanned: once its scans are over, the gallery looks again, while it is shown.
    void ListScanned();

    GalleryModel &model() { return *m_model; }
    // Shows what the list's cache holds of the folder, its files read where it has no summary of them;
    // checkDisk: checked against the disk first, as a step of the list checks it.
    void Refresh(bool checkDisk);
    // The size of the pictures' square, in pixels.
    int pictureSize() const;
    // The picture size, the order and the captions as shown, and the window's place; the picture size,
    // the order and the captions taken from a layout (the window's place is its owner's to set).
    GalleryLayout Kept() const;
    void Restore(const GalleryLayout &layout);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The main window's open snack becomes the gallery's cursor when it has changed since the last look,
    // or always with force.
    void FollowList(bool force);
    void OpenItem(const QModelIndex &index);
    // Runs a change of the model's rows, keeping the cursor on its file where it is still shown, else
    // putting it on the first row; scrolled to it with reveal, else the view keeps its place.
    template <typename Change> void ChangeRows(Change change, bool reveal);
    void EditFilterChange(const QString &text);
    void ComboKindChange();
    void ComboSortChange();
    void ComboCaptionChange();
    void SliderSizeChange(int size);
    void TypeIntoFilter(const QString &text);
    void PrefetchPictures();
    // Finds at once the rest of a search that found its first screen alone.
    void FinishSearch();
    // How many rows the grid shows at most, and a line more.
    int FirstScreenRows() const;
    void ShowCount();
    void ShowStatus(const QString &text);

    GalleryHost &m_main; // the main window, through what the gallery needs of it
    GalleryModel *m_model = nullptr;
    GalleryView *m_view = nullptr;
    GalleryDelegate *m_delegate = nullptr;
    QLineEdit *m_filter = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_sort = nullptr;
    QCheckBox *m_descending = nullptr;
    QComboBox *m_caption = nullptr;
    QSlider *m_size = nullptr;
    QLabel *m_sizeText = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_status = nullptr;
    QTimer m_sync;     // the list has scanned: look again once its scans are over
    QTimer m_poll;     // while shown where the folder's changes are notified: the disk's changes
    QTimer m_prefetch; // the pictures near the screen, decoded a few at a time when idle
    QTimer m_fold;     // the texts, folded for the search a few hundred at a time when idle
    QTimer m_search;   // the rest of a search that found the rows of the first screen alone
    // The main window's open file at the last look, and whether there was one.
    QByteArray m_followed;
    bool m_hasFollowed = false;
};
