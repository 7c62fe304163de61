#include "browse/tfgallery.h"

#include "browse/galleryhost.h"
#include "browse/gallerymodel.h"
#include "browse/snackfolder.h"
#include "pictures/thumbnail.h"
#include "platform/accessibility.h"
#include "platform/pathtext.h"
#include "platform/sjis.h"
#include "platform/wheelfocus.h"
#include "snackfile/snackheader.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {
// Picture sizes in steps of 16 pixels, so that 16 x 16 pictures fill their square by whole factors.
constexpr int kSizeStep = 16;
constexpr int kSmallestSize = 16;
constexpr int kLargestSize = 128;
constexpr int kFirstSize = 64;
// Room around a cell's picture and text, and the narrowest cell, so that a short name shows whole.
constexpr int kCellMargin = 4;
constexpr int kNarrowestCell = 96;
// How often the disk is looked at while the gallery is shown, where the folder's changes are notified
// (a look then costs a look at the notifications).
constexpr int kPollMs = 1000;
// Pictures decoded at a time while idle, near the screen: about a millisecond's work.
constexpr int kPrefetchAtOnce = 16;
// Texts folded for the search at a time while idle, so that a search finds them folded: well under a
// millisecond's work, so that a key pressed meanwhile waits for little (1,000 at a time took 3 to 16 ms
// on a loaded machine).
constexpr int kFoldsAtOnce = 250;
// Files searched at a time, once the first screen of a search is shown, until the rest is found: about
// a millisecond's work, where every text is still to fold.
constexpr int kSearchesAtOnce = 4000;

// Whether a key pressed in the search moves in the grid instead: the vertical moves always, and where the
// search holds no text to move in, also Home, End, Left and Right. Ctrl+Home and Ctrl+End too.
bool MovesInGrid(const QKeyEvent &key, bool emptySearch) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return mods == Qt::NoModifier;
    case Qt::Key_Home:
    case Qt::Key_End:
        return mods == Qt::ControlModifier || (emptySearch && mods == Qt::NoModifier);
    case Qt::Key_Left:
    case Qt::Key_Right:
        return emptySearch && mods == Qt::NoModifier;
    default:
        return false;
    }
}
} // namespace

// The gallery's grid: Enter and a click open, typed text goes to the search field, Ctrl and the wheel
// change the size.
class GalleryView : public QListView {
    Q_OBJECT
public:
    explicit GalleryView(QWidget *parent) : QListView(parent) {}

signals:
    void openRequested(const QModelIndex &index);
    void typed(const QString &text);
    void erased();
    void zoomed(int steps);
    // A key other than typing is about to move in the grid.
    void moving();

protected:
    void keyPressEvent(QKeyEvent *event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit openRequested(currentIndex());
            return;
        }
        if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
            emit erased();
            return;
        }
        const QString text = event->text();
        if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint()) {
            emit typed(text);
            return;
        }
        emit moving();
        QListView::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent *event) override {
        if (event->modifiers() & Qt::ControlModifier) {
            const int steps = event->angleDelta().y() / 120;
            if (steps != 0)
                emit zoomed(steps);
            event->accept();
            return;
        }
        QListView::wheelEvent(event);
    }
};

// Draws a cell: the picture enlarged by whole factors without smoothing, its transparent pixels showing
// the cell, and the caption under it; the snack open in the main window on the list's highlight colour.
class GalleryDelegate : public QAbstractItemDelegate {
public:
    GalleryDelegate(QObject *parent, QRgb openColour)
        : QAbstractItemDelegate(parent), m_openColour(openColour) {}

    void setPictureSize(int size) { m_size = size; }
    int pictureSize() const { return m_size; }
    QSize cellSize(const QFontMetrics &metrics) const {
        return QSize(std::max(m_size + 2 * kCellMargin, kNarrowestCell),
                     m_size + 3 * kCellMargin + metrics.height());
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return cellSize(option.fontMetrics);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        const QRect cell = option.rect.adjusted(1, 1, -1, -1);
        const QPalette &palette = option.palette;
        if (index.data(GalleryModel::OpenRole).toBool()) {
            painter->fillRect(cell, QColor::fromRgb(m_openColour));
            painter->setPen(palette.color(QPalette::WindowText));
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        if (option.state & QStyle::State_Selected) {
            const bool focused = option.state & QStyle::State_HasFocus;
            QPen pen(palette.color(focused ? QPalette::Highlight : QPalette::Mid), 2);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
        }

        const QRect square(cell.left() + (cell.width() - m_size) / 2, cell.top() + kCellMargin, m_size,
                           m_size);
        const auto state = static_cast<GalleryModel::State>(index.data(GalleryModel::StateRole).toInt());
        if (state == GalleryModel::State::Picture) {
            const QImage image = index.data(Qt::DecorationRole).value<QImage>();
            QSize shown = ThumbnailSize(image.size(), m_size).expandedTo(QSize(1, 1));
            QRect target(QPoint(), shown);
            target.moveCenter(square.center());
            // Nearest pixel, as the picture editor shows them: no smoothing.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(target, image);
        } else if (state == GalleryModel::State::BrokenPicture) {
            // A crossed square: the snack reads, its pictures do not.
            const QRect box = square.adjusted(2, 2, -3, -3);
            painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::DashLine));
            painter->drawRect(box);
            painter->drawLine(box.topLeft(), box.bottomRight());
            painter->drawLine(box.topRight(), box.bottomLeft());
        } else {
            const int side = std::min(m_size, 32);
            QRect iconRect(0, 0, side, side);
            iconRect.moveCenter(square.center());
            const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            warning.paint(painter, iconRect);
        }

        const QRect textRect(cell.left() + 2, square.bottom() + kCellMargin, cell.width() - 4,
                             option.fontMetrics.height());
        painter->setPen(palette.color(state == GalleryModel::State::Unreadable ? QPalette::PlaceholderText
                                                                               : QPalette::WindowText));
        painter->setFont(option.font);
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    QRgb m_openColour;
    int m_size = kFirstSize;
};

TFGallery::TFGallery(GalleryHost &host) : QWidget(&host.hostWindow(), Qt::Window), m_main(host) {
    setObjectName(QStringLiteral("FGallery"));
    setWindowTitle(QStringLiteral("ギャラリー"));
    m_model = new GalleryModel(this);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("EditFilter"));
    m_filter->setPlaceholderText(QStringLiteral("名前・コメント・ファイル名"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("絞り込み"));
    m_filter->installEventFilter(this);
    auto *filterLabel = new QLabel(QStringLiteral("絞り込み(&F)"), this);
    filterLabel->setBuddy(m_filter);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ComboKind"));
    m_kind->setAccessibleName(QStringLiteral("種類"));
    m_kind->addItem(QStringLiteral("すべての種類"), GalleryModel::kAnyKind);
    for (const KindEntry &kind : kKindTable)
        m_kind->addItem(QString::fromUtf8(kind.text), int(kind.code));
    m_kind->addItem(QStringLiteral("その他の種類"), GalleryModel::kOtherKinds);
    m_kind->setMaxVisibleItems(20);

    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("ComboSort"));
    m_sort->setAccessibleName(QStringLiteral("並べ方"));
    m_sort->addItem(QStringLiteral("ファイル名順"), int(GalleryModel::Sort::FileName));
    m_sort->addItem(QStringLiteral("名前順"), int(GalleryModel::Sort::Name));
    m_sort->addItem(QStringLiteral("種類順"), int(GalleryModel::Sort::Kind));
    m_sort->addItem(QStringLiteral("カロリー順"), int(GalleryModel::Sort::Calories));
    m_sort->addItem(QStringLiteral("開封日時順"), int(GalleryModel::Sort::Opened));
    m_descending = new QCheckBox(QStringLiteral("逆順"), this);
    m_descending->setObjectName(QStringLiteral("CheckDescending"));

    m_view = new GalleryView(this);
    m_view->setObjectName(QStringLiteral("ListGallery"));
    m_view->setAccessibleName(QStringLiteral("おやつの絵"));
    new platform::CurrentItemOnEntry(m_view);
    // A grid of same-sized cells laid out in rows: the list mode's static layout costs one position a
    // row of the grid, where the icon mode places and remembers every item.
    m_view->setViewMode(QListView::ListMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    m_view->setMovement(QListView::Static);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setMouseTracking(false);
    m_delegate = new GalleryDelegate(this, m_main.highlightColor());
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);

    m_caption = new QComboBox(this);
    m_caption->setObjectName(QStringLiteral("ComboCaption"));
    m_caption->setAccessibleName(QStringLiteral("絵の下"));
    m_caption->addItem(QStringLiteral("名前"), int(GalleryModel::Caption::Name));
    m_caption->addItem(QStringLiteral("ファイル名"), int(GalleryModel::Caption::FileName));
    m_size = new QSlider(Qt::Horizontal, this);
    m_size->setObjectName(QStringLiteral("SliderSize"));
    m_size->setAccessibleName(QStringLiteral("大きさ"));
    m_size->setRange(kSmallestSize / kSizeStep, kLargestSize / kSizeStep);
    m_size->setPageStep(1);
    m_size->setValue(kFirstSize / kSizeStep);
    m_size->setTickPosition(QSlider::TicksBelow);
    m_size->setFixedWidth(120);
    m_sizeText = new QLabel(this);
    m_sizeText->setMinimumWidth(m_sizeText->fontMetrics().horizontalAdvance(QStringLiteral("128 px")));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LabelCount"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));

    auto *top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(m_filter, 1);
    top->addWidget(new QLabel(QStringLiteral("種類"), this));
    top->addWidget(m_kind);
    top->addWidget(new QLabel(QStringLiteral("並べ方"), this));
    top->addWidget(m_sort);
    top->addWidget(m_descending);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_count);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(new QLabel(QStringLiteral("絵の下"), this));
    bottom->addWidget(m_caption);
    bottom->addWidget(new QLabel(QStringLiteral("大きさ"), this));
    bottom->addWidget(m_size);
    bottom->addWidget(m_sizeText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    setTabOrder(m_filter, m_kind);
    setTabOrder(m_kind, m_sort);
    setTabOrder(m_sort, m_descending);
    setTabOrder(m_descending, m_view);
    resize(720, 520);

    connect(m_filter, &QLineEdit::textChanged, this, &TFGallery::EditFilterChange);
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { OpenItem(m_view->currentIndex()); });
    connect(m_kind, qOverload<int>(&QComboBox::activated), this, &TFGallery::ComboKindChange);
    connect(m_sort, qOverload<int>(&QComboBox::activated), this, &TFGallery::ComboSortChange);
    connect(m_descending, &QCheckBox::toggled, this, &TFGallery::ComboSortChange);
    connect(m_caption, qOverload<int>(&QComboBox::activated), this, &TFGallery::ComboCaptionChange);
    connect(m_size, &QSlider::valueChanged, this, &TFGallery::SliderSizeChange);
    // A click only picks (and gives the grid the focus); a double click opens, as Enter does.
    connect(m_view, &QAbstractItemView::doubleClicked, this, &TFGallery::OpenItem);
    connect(m_view, &GalleryView::openRequested, this, &TFGallery::OpenItem);
    connect(m_view, &GalleryView::typed, this, &TFGallery::TypeIntoFilter);
    connect(m_view, &GalleryView::erased, this, [this] {
        m_filter->setFocus();
        m_filter->end(false);
        m_filter->backspace();
    });
    // End, Page Down and the others move among every row the search finds, not the first screen's.
    connect(m_view, &GalleryView::moving, this, &TFGallery::FinishSearch);
    connect(m_view, &GalleryView::zoomed, this,
            [this](int steps) { m_size->setValue(m_size->value() + steps); });
    for (const auto &[keys, steps] :
         {std::pair{QKeySequence::ZoomIn, 1}, std::pair{QKeySequence::ZoomOut, -1}}) {
        auto *zoom = new QShortcut(keys, this);
        connect(zoom, &QShortcut::activated, this,
                [this, steps = steps] { m_size->setValue(m_size->value() + steps); });
    }
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });

    m_sync.setSingleShot(true);
    m_sync.setInterval(0);
    connect(&m_sync, &QTimer::timeout, this, [this] { Refresh(false); });
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        SnackFolderCache &cache = m_main.snackFolder();
        if (cache.check() != SnackFolderCache::Check::Notifications)
            return;
        // The cache keeps its list while nothing is notified: then nothing is read or shown again.
        const auto before = cache.entries();
        cache.refresh(m_main.folderText());
        if (cache.entries() != before)
            Refresh(false);
    });
    m_fold.setSingleShot(true);
    m_fold.setInterval(0);
    connect(&m_fold, &QTimer::timeout, this, [this] {
        if (m_model->foldSome(kFoldsAtOnce))
            m_fold.start();
    });
    connect(m_model, &QAbstractItemModel::modelReset, &m_fold, qOverload<>(&QTimer::start));
    // A search typed before every text was folded showed its first screen; the rest comes when idle.
    m_search.setSingleShot(true);
    m_search.setInterval(0);
    connect(&m_search, &QTimer::timeout, this, [this] {
        if (m_model->searchMore(kSearchesAtOnce))
            m_search.start();
        else
            ShowCount();
    });
    m_prefetch.setSingleShot(true);
    m_prefetch.setInterval(0);
    connect(&m_prefetch, &QTimer::timeout, this, &TFGallery::PrefetchPictures);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, &m_prefetch, qOverload<>(&QTimer::start));
    connect(m_model, &QAbstractItemModel::modelReset, &m_prefetch, qOverload<>(&QTimer::start));
    // Closed with the main window; a window minimised is hidden too, but that hide comes from outside.
    m_main.hostWindow().installEventFilter(this);

    SliderSizeChange(m_size->value());
    // As in the main window, the wheel changes only the control that has the focus.
    platform::KeepWheelToFocusedControls(this);
}

TFGallery::~TFGallery() = default;

void TFGallery::ListScanned() {
    if (isVisible())
        m_sync.start();
}

int TFGallery::pictureSize() const {
    return m_delegate->pictureSize();
}

GalleryLayout TFGallery::Kept() const {
    GalleryLayout layout;
    layout.geometry = QRect(pos(), size());
    layout.pictureSize = pictureSize();
    layout.sort = static_cast<GalleryModel::Sort>(m_sort->currentData().toInt());
    layout.descending = m_descending->isChecked();
    layout.caption = static_cast<GalleryModel::Caption>(m_caption->currentData().toInt());
    return layout;
}

void TFGallery::Restore(const GalleryLayout &layout) {
    const bool offered = layout.pictureSize >= kSmallestSize && layout.pictureSize <= kLargestSize &&
                         layout.pictureSize % kSizeStep == 0;
    m_size->setValue((offered ? layout.pictureSize : kFirstSize) / kSizeStep);
    m_sort->setCurrentIndex(std::max(0, m_sort->findData(int(layout.sort))));
    {
        // One new order, not one for the box and another for the order.
        const QSignalBlocker quiet(m_descending);
        m_descending->setChecked(layout.descending);
    }
    ComboSortChange();
    m_caption->setCurrentIndex(std::max(0, m_caption->findData(int(layout.caption))));
    ComboCaptionChange();
}

void TFGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_hasFollowed = false;
    Refresh(true);
    m_poll.start();
    m_fold.start();
}

void TFGallery::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_poll.stop();
    m_prefetch.stop();
    m_fold.stop();
    // What a hidden gallery would keep is decoded again when it shows.
    m_model->dropPictures();
}

void TFGallery::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Coming back to the gallery from elsewhere, where files may have changed: look at the disk, also
    // where no notification would tell.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        Refresh(true);
}

void TFGallery::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape empties the search, and closes the gallery once it is empty.
        if (!m_filter->text().isEmpty())
            m_filter->clear();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFGallery::eventFilter(QObject *watched, QEvent *event) {
    // The host window is the parent; asked by its pointer, not through the host, because it sends its
    // last events while it is being destroyed, when the host's own part is gone already.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            close();
        return false;
    }
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (MovesInGrid(*key, m_filter->text().isEmpty())) {
            // From the search to the pictures it found, moving there at once.
            m_view->setFocus(Qt::TabFocusReason);
            QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                            ushort(key->count()));
            QApplication::sendEvent(m_view, &again);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFGallery::Refresh(bool checkDisk) {
    SnackFolderCache &cache = m_main.snackFolder();
    if (checkDisk || cache.folder() != m_main.folderText())
        cache.refresh(m_main.folderText());
    cache.ReadUnsummarised();
    // Another folder starts at its top; the same one, changed, stays where it was.
    const int scrolled = cache.folder() == m_model->folder() ? m_view->verticalScrollBar()->value() : 0;
    bool changed = false;
    ChangeRows([&] { changed = m_model->setEntries(cache.folder(), cache.entries()); }, false);
    if (changed)
        m_view->verticalScrollBar()->setValue(scrolled);
    FollowList(false);
    ShowCount();
    // What the gallery found on the disk, the list shows too.
    if (changed)
        m_main.FollowDiskSoon();
}

template <typename Change> void TFGallery::ChangeRows(Change change, bool reveal) {
    const QByteArray cursor = m_model->fileNameAt(m_view->currentIndex().row());
    change();
    int row = m_model->rowOf(cursor);
    if (row < 0 && reveal && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0 && m_view->currentIndex().row() != row) {
        m_view->setCurrentIndex(m_model->index(row));
        if (!reveal)
            return;
    }
    if (reveal && row >= 0)
        m_view->scrollTo(m_model->index(row));
    else if (reveal)
        m_view->scrollToTop();
}

void TFGallery::FollowList(bool force) {
    const QByteArray current = m_main.currentFileName();
    m_model->setOpenFile(current);
    if (!force && m_hasFollowed && current == m_followed)
        return;
    m_followed = current;
    m_hasFollowed = true;
    const int row = m_model->rowOf(current);
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        m_view->setCurrentIndex(index);
        m_view->scrollTo(index);
    } else if (current.isEmpty()) {
        m_view->selectionModel()->clear();
    }
}

void TFGallery::OpenItem(const QModelIndex &index) {
    if (!index.isValid())
        return;
    ShowStatus(QString());
    const QByteArray name = m_model->fileNameAt(index.row());
    // What the list cannot hold, the gallery does not open: the list leaves out a file whose pictures
    // do not decode, as one that does not read.
    switch (m_model->stateAt(index.row())) {
    case GalleryModel::State::Unreadable:
        ShowStatus(QStringLiteral("%1 はおやつﾌｧｲﾙとして読めません").arg(ShownFileName(name)));
        return;
    case GalleryModel::State::BrokenPicture:
        ShowStatus(QStringLiteral("%1 は絵が読めないので開けません").arg(ShownFileName(name)));
        return;
    case GalleryModel::State::Picture:
        break;
    }
    // A save the user asked for and did not get keeps the document, and the list where it was.
    if (!m_main.SelectFile(name) && !m_main.modified())
        ShowStatus(QStringLiteral("%1 は一覧にありません").arg(ShownFileName(name)));
    FollowList(true);
}

void TFGallery::EditFilterChange(const QString &text) {
    const QByteArray cursor = m_model->fileNameAt(m_view->currentIndex().row());
    ChangeRows([&] { m_model->setFilterText(text, FirstScreenRows(), cursor); }, true);
    if (m_model->searchPending())
        m_search.start();
    ShowCount();
}

void TFGallery::FinishSearch() {
    if (!m_model->searchPending())
        return;
    while (m_model->searchMore(std::numeric_limits<int>::max())) {
    }
    m_search.stop();
    ShowCount();
}

int TFGallery::FirstScreenRows() const {
    const QSize cell = m_view->gridSize().expandedTo(QSize(1, 1));
    const QSize area = m_view->viewport()->size();
    return std::max(1, area.width() / cell.width()) * (area.height() / cell.height() + 2);
}

void TFGallery::ComboKindChange() {
    ChangeRows([&] { m_model->setKindFilter(m_kind->currentData().toInt()); }, true);
    ShowCount();
}

void TFGallery::ComboSortChange() {
    ChangeRows(
        [&] {
            m_model->setSort(static_cast<GalleryModel::Sort>(m_sort->currentData().toInt()),
                             m_descending->isChecked());
        },
        true);
}

void TFGallery::ComboCaptionChange() {
    m_model->setCaption(static_cast<GalleryModel::Caption>(m_caption->currentData().toInt()));
}

void TFGallery::SliderSizeChange(int steps) {
    const int size = steps * kSizeStep;
    m_sizeText->setText(QStringLiteral("%1 px").arg(size));
    m_delegate->setPictureSize(size);
    m_view->setGridSize(m_delegate->cellSize(m_view->fontMetrics()));
    // Cells of another size: the grid is laid out again, the cursor kept in view.
    m_view->doItemsLayout();
    if (m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
    m_prefetch.start();
}

void TFGallery::TypeIntoFilter(const QString &text) {
    m_filter->setFocus(Qt::OtherFocusReason);
    m_filter->end(false);
    m_filter->insert(text);
}

void TFGallery::PrefetchPictures() {
    if (!isVisible() || m_model->rowCount() == 0)
        return;
    const QRect area = m_view->viewport()->rect();
    QModelIndex first = m_view->indexAt(area.topLeft() + QPoint(1, 1));
    QModelIndex last = m_view->indexAt(QPoint(area.left() + 1, area.bottom() - 1));
    const int firstRow = first.isValid() ? first.row() : 0;
    // The last row of the grid's bottom line: the line's first cell plus the cells of a line.
    const int perLine = std::max(1, area.width() / std::max(1, m_view->gridSize().width()));
    const int lastRow = last.isValid() ? last.row() + perLine - 1 : m_model->rowCount() - 1;
    const int screen = lastRow - firstRow + 1;
    // The screen itself first (the view asked for it already), then a screen below and one above.
    if (m_model->preparePictures(firstRow, lastRow + screen, kPrefetchAtOnce) +
            m_model->preparePictures(firstRow - screen, firstRow - 1, kPrefetchAtOnce) >
        0)
        m_prefetch.start();
}

void TFGallery::ShowCount() {
    // A folder that cannot be listed says why, not that it holds nothing.
    const SnackFolderCache &cache = m_main.snackFolder();
    const QString problem = cache.folder() == m_model->folder() ? cache.problem() : QString();
    if (!problem.isEmpty())
        m_count->setText(
            QStringLiteral("%1: %2").arg(QString(problem).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                         platform::ShownPath(cache.folder())));
    else if (!m_model->searchPending()) // else counted once the search is whole
        m_count->setText(QStringLiteral("%1 / %2 個").arg(m_model->rowCount()).arg(m_model->fileCount()));
}

void TFGallery::ShowStatus(const QString &text) {
    m_status->setText(text);
}

#include "tfgallery.moc"
