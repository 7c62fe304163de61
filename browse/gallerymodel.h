#pragma once

#include "browse/snackfolder.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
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

    // The files of folder as the list's cache has them, the cache's own list, which the model reads and
    // keeps. False, and the rows untouched, when they are the same files with the same reads as before.
    bool setEntries(const QString &folder, std::shared_ptr<const SnackFolderCache::Entries> entries);
    // What the user typed into the search field. A search over many files may, with firstRows, find only
    // the rows a first screen shows, folding the texts it reads alone (a search typed soon after the
    // model was made would first fold every text): at least firstRows of them, and the row of the file
    // keep where it matches. searchMore then finds the rest. Without firstRows every row is found at
    // once.
    void setFilterText(const QString &typed, int firstRows = -1, const QByteArray &keep = QByteArray());
    // Whether a search found only its first rows so far.
    bool searchPending() const { return m_candidateAt < m_candidates.size(); }
    // Goes on with a search that found only its first rows, through up to limit more files; once every
    // file is searched, the rows found meanwhile are added after the first ones (rowsInserted). False
    // once the search is whole.
    bool searchMore(int limit);
    // A kind or action code, kAnyKind or kOtherKinds.
    void setKindFilter(int kind);
    void setSort(Sort sort, bool descending);
    void setCaption(Caption caption);
    // The file of the snack open in the main window, empty for none.
    void setOpenFile(const QByteArray &name);

    QString folder() const { return m_folder; }
    int fileCount() const { return static_cast<int>(m_entries->size()); }
    // The row of a file, -1 when it is not shown.
    int rowOf(const QByteArray &name) const;
    QByteArray fileNameAt(int row) const;
    State stateAt(int row) const;
    QString filterText() const { return m_filterTyped; }

    // Folds the texts of up to limit items for the search and the name sort, which otherwise fold them
    // all at their first use; false once every item is folded.
    bool foldSome(int limit);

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
    using Entry = SnackFolderCache::Entry;
    // An entry's texts folded for the search, made when first needed: the name, the comment and the
    // file name on a line each, for the read of the given serial, a piece of m_foldedTexts.
    struct Folded {
        uint32_t at = 0;
        uint32_t length = 0;
        int nameLength = -1; // -1: not folded yet
        uint32_t serial = 0;
    };
    struct Picture {
        uint32_t serial = 0; // the read the picture was decoded after
        QImage image;        // null when the pictures do not decode
    };

    const Entry &entryAt(int i) const { return (*m_entries)[size_t(i)]; }
    // The folded texts of entry i, folded now if they are not yet.
    QStringView foldedText(int i);
    QStringView foldedName(int i) const;
    bool isFolded(size_t i) const;
    // About what folding entry i adds to m_foldedTexts, 0 when it is folded.
    qsizetype foldRoom(int i) const;
    // Folds every entry not folded yet, or those of the given indexes, on both processors when there are
    // many.
    void foldAll();
    void foldEntries(const std::vector<int> &indexes);
    // Packs the folded texts once half of m_foldedTexts is waste.
    void packFoldedIfWasteful();
    // Orders every entry by the sort, then narrows them to the rows shown.
    void sortEntries();
    // Narrows the entries to the rows shown: every row at once, or with firstRows the first of them and
    // the row of entry keep (see setFilterText).
    void filterRows(bool withinShown, int firstRows = -1, int keep = -1);
    bool accepted(int i);
    const Picture *picture(const Entry &entry) const;
    QString nameText(const Entry &entry) const;
    QString toolTip(const Entry &entry) const;

    QString m_folder;
    // The cache's list of the folder's files, in the order of their names' bytes, and the serial of each
    // one's read as the rows were last made from it: the cache may learn more of its entries in place.
    std::shared_ptr<const SnackFolderCache::Entries> m_entries;
    std::vector<uint32_t> m_serials;
    std::vector<Folded> m_folded; // beside the entries, made at the first need
    // Every folded text one after another, in one allocation rather than one an entry: an entry folded
    // again gets a new piece at the end, and setEntries packs them again.
    QString m_foldedTexts;
    qsizetype m_foldedWaste = 0; // characters of m_foldedTexts no entry refers to any more
    size_t m_foldedUpTo = 0;     // every entry before this one is folded
    std::vector<int> m_order;    // every entry, sorted
    std::vector<int> m_rows;     // the entries shown, sorted
    // A search that found its first rows alone: the entries it may still show, sorted, of which those
    // from m_candidateAt on are not searched yet, and those found after the rows shown.
    std::vector<int> m_candidates;
    size_t m_candidateAt = 0;
    std::vector<int> m_found;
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
