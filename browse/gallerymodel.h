#pragma once

#include "browse/snackfolder.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

// The gallery's items: every snack file of the list's folder, as the list's cache holds it, narrowed by a
// search and a kind and sorted. The texts, kinds, calories and dates come from the cache; a picture is
// read from its file and decoded only when a view asks for it, and kept while the file is unchanged.
class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Sort { FileName, Name, Kind, Calories, Opened };
    enum class Caption { Name, FileName };
    // What an item can show of its file.
    enum class State {
        Picture,       // the snack with its picture
        BrokenPicture, // the header reads, the pictures do not decode
        Unreadable,    // the file does not read as a snack file (or cannot be opened)
    };
    enum Role {
        FileNameRole = Qt::UserRole + 1, // QByteArray: the file name as the system gave it
        StateRole,                       // int: a State
        OpenRole,                        // bool: the snack open in the main window
    };
    // The kind filter's values besides a kind code.
    static constexpr int kAnyKind = -1;
    static constexpr int kOtherKinds = 256; // codes with no entry in the kind list
    // Pictures larger than this are kept shrunk to it: no cell shows them larger.
    static constexpr int kLargestShown = 256;

    explicit GalleryModel(QObject *parent = nullptr);

    // The files of folder as the list's cache has them. False, and the items untouched, when they are the
    // same files with the same reads as before.
    bool setEntries(const QString &folder, const SnackFolderCache::Entries &entries);
    // What the user typed into the search field.
    void setFilterText(const QString &typed);
    // A kind or action code, kAnyKind or kOtherKinds.
    void setKindFilter(int kind);
    void setSort(Sort sort, bool descending);
    void setCaption(Caption caption);
    // The file of the snack open in the main window, empty for none.
    void setOpenFile(const QByteArray &name);

    int fileCount() const { return static_cast<int>(m_items.size()); }
    // The row of a file, -1 when it is not shown.
    int rowOf(const QByteArray &name) const;
    QByteArray fileNameAt(int row) const;
    State stateAt(int row) const;
    QString filterText() const { return m_filterTyped; }

    // Decodes the pictures of rows first..last that are not decoded yet, at most limit of them; how many
    // it decoded.
    int preparePictures(int first, int last, int limit);
    // Forgets every decoded picture.
    void dropPictures();
    // How many pictures are decoded and kept.
    int picturesKept() const { return m_pictures.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Item {
        QByteArray fileName;
        SnackSummary summary; // not read when the file did not read
        // Folded for the search, made when first needed: the name, and the name, comment and file name.
        QString foldedName;
        QString foldedText;
        bool folded = false;
    };
    struct Picture {
        uint32_t serial = 0; // the read the picture was decoded after
        QImage image;        // null when the pictures do not decode
    };

    void fold(Item &item) const;
    void foldAll();
    // Orders every item by the sort, then narrows them to the rows shown.
    void sortItems();
    void filterRows(bool withinShown);
    bool accepted(const Item &item) const;
    const Picture *picture(const Item &item) const;
    QString nameText(const Item &item) const;
    QString toolTip(const Item &item) const;

    QString m_folder;
    std::vector<Item> m_items; // in the cache's order: by the bytes of the file names
    std::vector<int> m_order;  // every item, sorted
    std::vector<int> m_rows;   // the items shown, sorted
    QString m_filterTyped;
    QStringList m_filterWords;
    QString m_filterFolded; // the words as one text, to tell whether a new search narrows the last
    int m_kind = kAnyKind;
    Sort m_sort = Sort::FileName;
    bool m_descending = false;
    Caption m_caption = Caption::Name;
    QByteArray m_openFile;
    // Decoded pictures by file name, their memory as the cost.
    mutable QCache<QByteArray, Picture> m_pictures;
    mutable std::vector<uint8_t> m_buffer; // scratch for reading a file
};
