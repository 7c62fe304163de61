/*
 * Drives the picture editor with synthesised mouse, key, drop and clipboard input, then compares
 * its picture, mask, canvas, palette, history and messages with expected values. The tests build a
 * fresh Program and either show the editor over small generated bitmaps with Open or run it
 * modally from the main window with RunEditor. Helpers turn cell numbers into canvas pixels and
 * read single pixels back from the controls. File and colour dialogs are answered by callbacks set
 * on the editor, so none waits for a person; a callback stays set until another replaces it.
 * Shortcuts need an active window, so tests that send them wait for that first.
 */
#include "app/tfmain.h"
#include "pictures/compose.h"
#include "pictures/picturefiledialog.h"
#include "pictures/tfpicture.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"
#include "tests/bmpfixture.h"
#include "tests/picturegrid.h"
#include "tests/testsupport.h"
#include "ui_FMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace {
// The five pure colours from here to green also serve as cell colours over the halftone table.
// They have to be entries of it, because Picture asserts on a colour its table lacks.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
// What the tests expect for the grid lines of the canvas, the outlines of palette cells and the
// diagonal of the transparent marker.
const QRgb kGray = qRgb(128, 128, 128);
// What the tests expect as the ground of a transparent cell, and as the colour a transparent
// swatch reports.
const QRgb kLightGrey = qRgb(224, 224, 224);
// Index 0 is opaque and index 1 is transparent. Bitmap fixtures over this table rely on that
// order: an index function returning x < 3 yields 1, hence white, hence transparent, for the first
// three columns.
const QVector<QRgb> kMaskTable = {kBlack, kWhite};

using ColourAt = std::function<QRgb(int x, int y)>;
using Transparent = std::function<bool(int x, int y)>;

// An 8-bit picture over the given table; every colour must be in it.
Bitmap Picture(int width, int height, const QVector<QRgb> &table, const ColourAt &colour) {
    // An indexed image stores table positions, not colours, so setPixel below takes an index and
    // the table has to be set before it.
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // indexOf gives the first match, so a colour that stands twice in the table is stored
            // under its lower index. A colour that is not in the table gives -1, which the
            // assertion stops.
            const int index = static_cast<int>(table.indexOf(colour(x, y)));
            Q_ASSERT(index >= 0);
            image.setPixel(x, y, uint(index));
        }
    // The Bitmap is made from the finished image, with the table exactly as given; tests later
    // compare colorTable() with it.
    return Bitmap(image);
}

// A 16 x 16 picture over the halftone table, like a new snack's.
Bitmap Halftone16(const ColourAt &colour) {
    return Picture(16, 16, Bitmap::halftoneTable(), colour);
}

// A mask has the size of its picture and holds two colours: white where the function says
// transparent, black elsewhere.
Bitmap Mask(int width, int height, const Transparent &transparent) {
    return Picture(width, height, kMaskTable,
                   [&](int x, int y) { return transparent(x, y) ? kWhite : kBlack; });
}

// The mask for tests that are not about transparency: all 256 cells black, so each canvas cell
// shows the picture's own colour.
Bitmap Opaque16() {
    return Mask(16, 16, [](int, int) { return false; });
}

// Cells are 12 pixels apart and start at the canvas's own origin, so cell (4, 5) has its centre at
// (54, 66). Adding 6 keeps the point well away from the grid lines, which lie on multiples of 12.
QPoint Centre(int cx, int cy) {
    return QPoint(cx * 12 + 6, cy * 12 + 6);
}
// The palette has eight columns of 10-pixel cells. Index 39 gives column 39 % 8 = 7 and row 39 / 8
// = 4, so its centre is (75, 45).
QPoint PaletteCentre(int index) {
    return QPoint(index % 8 * 10 + 5, index / 8 * 10 + 5);
}

// A mouse move with buttons held: QTest::mouseMove carries none.
void Drag(QWidget *widget, QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // A move is caused by no button, so the event's own button is NoButton while the held ones go
    // into the button state. sendEvent delivers at once, so the effect can be checked on the next
    // line.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, held, keys);
    QApplication::sendEvent(widget, &move);
}

// With no button in its state, this move is also how a test shows the editor that a press has
// ended somewhere else.
void Hover(QWidget *widget, QPoint pos) {
    Drag(widget, pos, Qt::NoButton);
}

// A real double click: press, release, the second press reported as a double click, release.
void DoubleClick(QWidget *widget, Qt::MouseButton button, QPoint pos) {
    QTest::mouseClick(widget, button, {}, pos);
    QTest::mouseDClick(widget, button, {}, pos);
    // Without this release the button would still count as down. paletteDoubleClick needs it as
    // well: it is the release that passes the edited cell's colour to the left swatch.
    QTest::mouseRelease(widget, button, {}, pos);
}

// A control of the editor's form, found by its name: the form itself is the window's own.
template <class T> T *Control(TFPicture &e, const char *name) {
    // findChild searches by type and name together, at any depth. Asking for a QPushButton where
    // the form has a QToolButton of that name therefore finds nothing.
    T *control = e.findChild<T *>(QLatin1String(name));
    // qFatal ends the whole test program, so a renamed control shows up as a clear message here
    // instead of a null pointer in whichever test comes first.
    if (!control)
        qFatal("The picture editor has no %s named %s", T::staticMetaObject.className(), name);
    return control;
}

// The editor shown (not modally) over the given pictures.
TFPicture &Open(Program &p, const Bitmap &picture, const Bitmap &mask) {
    // The editor belongs to the Program, so the returned reference is good only as long as that
    // Program lives.
    TFPicture &e = p.picture();
    // The pictures have to be in place before show(), because the showing builds the palette from
    // them. The name label gets its own text back, so it stays as it was.
    e.SetSnack(picture, mask, Control<QLabel>(e, "StaticText1")->text());
    e.show();
    return e;
}

// Returns a Bitmap by value. A test can keep it as a "before" picture and draw on, since the kept
// copy does not follow the editor.
Bitmap Picture1(TFPicture &e) {
    return e.editor().picture();
}
// The mask, white for transparent. In the names on the form and in the document it is the second
// picture, and the colour picture is the first.
Bitmap Picture2(TFPicture &e) {
    return e.editor().mask();
}
// The small picture composed of both others, with the button face colour standing in where the
// mask is transparent.
Bitmap Preview(TFPicture &e) {
    return e.editor().preview();
}
// The swatch's transparency as the hidden flag pixels showed it: white for the transparent marker.
QRgb Flag(TFPicture &e, bool left) {
    // Lets the rows of a data table compare a swatch's state with the same white and black that a
    // mask pixel would hold.
    return e.swatchTransparent(left) ? kWhite : kBlack;
}
// A pixel inside a swatch that the transparent marker's diagonal does not cross.
QRgb SwatchShows(TFPicture &e, bool left) {
    return (left ? Control<ImageControl>(e, "ImageLeft") : Control<ImageControl>(e, "ImageRight"))
        ->image()
        .pixel(30, 5);
}
// A pixel inside a canvas cell off its diagonal, and one on it.
QRgb CellShows(TFPicture &e, int cx, int cy) {
    // Column offset 3 and row offset 8 miss both the grid and the diagonal. For cell (4, 5) the
    // pixel read is (51, 68), which is the cell's plain ground colour.
    return Control<ImageControl>(e, "Image1")->image().pixel(cx * 12 + 3, cy * 12 + 8);
}
QRgb CellDiagonal(TFPicture &e, int cx, int cy) {
    // Equal offsets in both directions lie on the diagonal from the cell's top left: cell (4, 5)
    // gives pixel (53, 65). An opaque cell has no diagonal, so there this reads the same colour as
    // CellShows.
    return Control<ImageControl>(e, "Image1")->image().pixel(cx * 12 + 5, cy * 12 + 5);
}
QRgb PaletteShows(TFPicture &e, int index) {
    // Two left of the centre and three below it, which misses the diagonal of the transparent
    // cell: for index 39 the pixel is (73, 48).
    return Control<ImageControl>(e, "ImagePalette")->image().pixel(PaletteCentre(index) + QPoint(-2, 3));
}
// The preview the editor should show for these pictures.
QImage ComposePreviewOf(const Bitmap &picture, const Bitmap &mask, TFPicture &e) {
    // Composes afresh from the two pictures, with the editor's own button colour as the ground.
    // Comparing the result with Preview shows a preview that was updated only in part.
    return ComposePreview(picture, mask, e.palette().color(QPalette::Button).rgb()).image();
}
QRgb FaceIn(const Bitmap &b, QRgb face) {
    // The preview is an indexed picture, so the desktop's button colour may have no exact entry.
    // The expected value is the entry nearest to it, and comparing with the raw face colour could
    // fail under another desktop theme.
    return b.colorTable().at(b.nearestIndex(face));
}

// Clicks "ｴﾃﾞｨｯﾄ" and drives the modal editor from inside its event loop; the editor is closed
// afterwards whatever the driver did, so a failing driver never leaves the test waiting.
void RunEditor(Program &p, const std::function<void(TFPicture &)> &drive) {
    // Set inside the timer's callback and checked at the end. If the button never opened the
    // editor, a test would otherwise pass without having run its checks.
    bool ran = false;
    TFPicture &e = p.picture();
    // The timer is set before the click because the click does not return until the modal editor
    // closes. With a delay of 0 it fires as soon as the editor's own event loop runs. Capturing
    // locals by reference is sound because this function is still waiting in the click at that
    // moment.
    QTimer::singleShot(0, &e, [&] {
        ran = true;
        drive(e);
        // A failed check inside the driver returns only from the driver, leaving the editor open.
        // Result 0 is the one the close box gives too, so this takes nothing into the document.
        if (e.isVisible())
            e.done(0);
    });
    // Blocks here until the editor is closed; the driver runs within this call.
    QTest::mouseClick(p.main().findChild<QPushButton *>(QStringLiteral("Button8")), Qt::LeftButton);
    // Comes after the click, when the nested event loop has ended. A failure here leaves RunEditor
    // only: the test is marked as failed, but the caller's next lines still run.
    QVERIFY(ran);
    QVERIFY(!e.isVisible());
}

// The picture dialogs answered with a queue of file names; every run is recorded.
struct DialogRun {
    // The dialog's object name, which tells the six picture dialogs apart.
    QString name;
    QString title;
    // The absolute folder the dialog stood in when it was run, so a test can check where the
    // editor would have started browsing.
    QString folder;
    // The file name the editor suggested, recorded before any answer is given.
    QString proposed;
};
// Replaces the running of a dialog. Each run takes the next answer from the front of the queue,
// and with the queue empty it answers with an empty name, which stands for Cancel.
struct DialogAnswers {
    QStringList answers;
    QList<DialogRun> runs;
    void install(TFPicture &e) {
        // The callback keeps a pointer to this object, so the object has to outlive the last
        // dialog the editor runs. It stays set when the editor closes; defaultFileNames uses that
        // and installs it only for the first of its two showings.
        e.RunPictureDialog = [this](PictureFileDialog &d) {
            // Recorded before the answer is taken, so a cancelled dialog is listed as well.
            runs.append({d.objectName(), d.windowTitle(), d.directory().absolutePath(), d.proposedName()});
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
};

// For a button the test already has in hand. The callback stays in place and would give the same
// path to a later dialog too.
void Choose(TFPicture &e, QPushButton *button, const QString &path) {
    e.RunPictureDialog = [path](PictureFileDialog &) { return path; };
    QTest::mouseClick(button, Qt::LeftButton);
}

// A button of the form, or an action of the PNG menu, with the picture dialogs answering the path.
void Choose(TFPicture &e, const QString &control, const QString &path) {
    e.RunPictureDialog = [path](PictureFileDialog &) { return path; };
    // Data rows name either a push button such as "ButtonLoad1" or an action such as
    // "ActionImageLoad". The button is looked for first; a name that is no push button has to be
    // an action of the editor.
    if (auto *button = e.findChild<QPushButton *>(control))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        e.findChild<QAction *>(control)->trigger();
}

// Sent to the editor window itself, not to the focused control. The window has to be active for
// the shortcuts to match.
void Keys(TFPicture &e, const QKeySequence &keys) {
    QTest::keySequence(&e, keys);
}

// Everything the history restores, as the snack file would store it.
struct EditorSnapshot {
    // Both pictures are kept as whole bitmap files, so a changed colour table or size counts as a
    // difference even when the visible pixels look alike.
    QByteArray picture;
    QByteArray mask;
    // The probe's colour table follows the picture's: loading a picture with another table
    // replaces it, so an undo has to bring it back as well.
    QVector<QRgb> probeTable;
    // 39 colour cells and the transparent one at index 39.
    std::array<QRgb, 40> palette;
    QRgb left, right;
    bool leftTransparent, rightTransparent;
    // The drawn images are compared next to the data, which catches an undo that restores the
    // pictures but leaves an old canvas, preview or palette on the screen.
    QImage canvas, preview, paletteImage;
};

EditorSnapshot Snapshot(TFPicture &e) {
    // An aggregate: the values have to stand in the order in which EditorSnapshot declares its
    // fields. The two swatch colours share a type, as do the two flags, so exchanging them would
    // still compile.
    return {e.editor().picture().toBmp(),
            e.editor().mask().toBmp(),
            e.editor().probe().colorTable(),
            e.editor().palette(),
            e.swatchColor(true),
            e.swatchColor(false),
            e.swatchTransparent(true),
            e.swatchTransparent(false),
            Control<ImageControl>(e, "Image1")->image(),
            Control<ImageControl>(e, "ImageA")->image(),
            Control<ImageControl>(e, "ImagePalette")->image()};
}

void CompareSnapshots(const EditorSnapshot &actual, const EditorSnapshot &expected) {
    // Each check that fails returns from this function only. A test that goes on after the
    // comparison has to ask QTest::currentTestFailed(), as undoRedo does, or it continues from a
    // state already known to be wrong.
    QCOMPARE(actual.picture, expected.picture);
    QCOMPARE(actual.mask, expected.mask);
    QCOMPARE(actual.probeTable, expected.probeTable);
    QVERIFY(actual.palette == expected.palette);
    QCOMPARE(actual.left, expected.left);
    QCOMPARE(actual.right, expected.right);
    QCOMPARE(actual.leftTransparent, expected.leftTransparent);
    QCOMPARE(actual.rightTransparent, expected.rightTransparent);
    QCOMPARE(actual.canvas, expected.canvas);
    QCOMPARE(actual.preview, expected.preview);
    QCOMPARE(actual.paletteImage, expected.paletteImage);
}

QImage Argb(int width, int height, const std::function<QRgb(int x, int y)> &colour) {
    // In this format setPixel takes the colour itself, alpha included, not an index as in Picture.
    // The colours are not premultiplied, so qRgba(255, 255, 255, 127) keeps its full white.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// "ケーキ" in Shift-JIS, as a name copied raw from Windows media: not UTF-8.
const QByteArray kCakeSjis("\x83\x50\x81\x5b\x83\x4c");

void WritePng(const QString &path, const QImage &image) {
    // The format is given by name, so the path may have any suffix; undoRedo writes its PNG to
    // "in.file". A failure marks the test but returns only from this helper.
    QVERIFY(image.save(path, "PNG"));
}

// A large image in a small PNG file: one bit a pixel.
QByteArray MonoPng(int width, int height) {
    // At one bit a pixel, 5000 x 5000 takes about 3 MB in memory, and the uniform content
    // compresses to very little. The refusals of huge images can thus be tested cheaply.
    QImage image(width, height, QImage::Format_Mono);
    // For a one-bit image fill() takes the pixel value, so all pixels hold index 0.
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The box that says a picture does not fit a snack file.
QString TooLargeText(const QString &subject, int width, int height) {
    // The placeholders are filled in order: subject, width, height. A subject may hold "@" for a
    // path that is known only when the test runs; intakeRefusals puts the path in afterwards, so a
    // % in it is not taken for a placeholder.
    return QStringLiteral(
               "%1 %2×%3 の大きさで、おやつﾌｧｲﾙに入りません。\nおやつﾌｧｲﾙに入る絵は 176×176 くらいまでです。")
        .arg(subject)
        .arg(width)
        .arg(height);
}

// What a row of the tools' table does to the editor, as a user does it.
struct Drive {
    // A plain std::function wrapped in a type of its own, which can be declared to the meta type
    // system and so used as a column of test data.
    std::function<void(TFPicture &)> run;
};

// Five by three, no two halves alike: every tool that moves cells shows where each one went.
const QStringList kOdd = {QStringLiteral("RR.BB"), QStringLiteral("R.RBB"), QStringLiteral("RRRKx")};

// Takes the same way as Keys. The closures of the tools' table call it.
void Press(TFPicture &e, const QKeySequence &keys) {
    QTest::keySequence(&e, keys);
}

// A drag on the canvas from one cell to another, with the button and keys given, released at the end.
void DragCells(TFPicture &e, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // Takes cells, not pixels. The events are a press, a move halfway, a move to the end and a
    // release there, so a shape is previewed at two sizes before it is drawn.
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    QTest::mousePress(canvas, button, keys, Centre(from.x(), from.y()));
    // The halfway cell is rounded towards zero: from (0, 0) to (4, 2) it is (2, 1), from (0, 0) to
    // (1, 0) it is the starting cell again.
    Drag(canvas, Centre((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), button, keys);
    Drag(canvas, Centre(to.x(), to.y()), button, keys);
    QTest::mouseRelease(canvas, button, keys, Centre(to.x(), to.y()));
}

void ClickCell(TFPicture &e, QPoint cell, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // Press and release on the same cell, with the modifier keys in both events; Shift changes
    // what the fill does.
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), button, keys, Centre(cell.x(), cell.y()));
}

QPoint CellOf(QStringView text) {
    // The text is split at its first comma: "12,3" gives (12, 3). A part that is no number would
    // read as 0, so a slip in a path shows as a wrong cell and not as an error.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return QPoint(text.left(comma).toInt(), text.mid(comma + 1).toInt());
}

// Drives the mouse and keys over the canvas along a path of words: "B", "I", "G", "L", "U", "M" and
// "Escape" are keys; "vL2,9" presses the left button on cell (2, 9) (R the right one), "^L2,9" releases it,
// "3,9" moves there with the buttons held, "~3,9" with none, as after a release that went elsewhere.
void DrivePath(TFPicture &e, const QString &path) {
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    // The buttons down at the moment. Plain moves carry this state, which is how the editor sees a
    // second button joining a stroke.
    Qt::MouseButtons held;
    for (const QString &word : path.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Called only for words that begin with v or ^, where the second letter names the button.
        // It must not run for a one-letter key word, which has no second letter.
        const auto button = [&] { return word.at(1) == QLatin1Char('L') ? Qt::LeftButton : Qt::RightButton; };
        // A capital first letter marks a key. The digits and the signs v, ^ and ~ are not upper
        // case, so the words of the path cannot be mixed up.
        if (word.at(0).isUpper()) {
            Keys(e, QKeySequence(word));
        } else if (word.startsWith(QLatin1Char('v'))) {
            const QPoint cell = CellOf(QStringView(word).mid(2));
            QTest::mousePress(canvas, button(), {}, Centre(cell.x(), cell.y()));
            // Added after the press has been sent, so in "vL2,9 3,9" the move to (3, 9) is the
            // first event that reports the left button as held.
            held |= button();
        } else if (word.startsWith(QLatin1Char('^'))) {
            const QPoint cell = CellOf(QStringView(word).mid(2));
            QTest::mouseRelease(canvas, button(), {}, Centre(cell.x(), cell.y()));
            // Removes only the released button: after "vL2,9 vR3,9 ^R4,9" the left one is still
            // held and the next move goes on with the stroke.
            held &= ~button();
        } else if (word.startsWith(QLatin1Char('~'))) {
            const QPoint cell = CellOf(QStringView(word).mid(1));
            // Leaves the held set alone. The path can still release the button later, as in "~5,1
            // ^L6,1".
            Hover(canvas, Centre(cell.x(), cell.y()));
        } else {
            const QPoint cell = CellOf(word);
            // With no button held this is the same as a hover.
            Drag(canvas, Centre(cell.x(), cell.y()), held);
        }
    }
}

// The cells whose colour differs from the start, in scan order: "2,9L" for the left colour (red), R for
// the right one (blue), ? for any other.
QString ChangedCells(const Bitmap &start, const Bitmap &now) {
    // Runs over the size of the second picture, so the first has to be at least as large. A cell
    // painted in the colour it had before does not appear in the list.
    QStringList cells;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            const QRgb colour = now.pixel(x, y);
            if (colour == start.pixel(x, y))
                continue;
            // The letters stand for the swatch colours that strokeIsWhatTheHandDrew sets, red on
            // the left and blue on the right. A "?" in a failed comparison points to a colour that
            // neither swatch holds.
            const char *letter = colour == kRed ? "L" : colour == kBlue ? "R" : "?";
            cells << QStringLiteral("%1,%2").arg(x).arg(y) + QLatin1String(letter);
        }
    return cells.join(QLatin1Char(' '));
}

// From (a) to (b), both included, along a row, a column or a diagonal.
QVector<QPoint> Run(QPoint a, QPoint b) {
    // Each part of the step is the sign of the difference: -1, 0 or 1. From (6, 6) to (0, 6) it is
    // (-1, 0), which gives the seven cells from column 6 down to column 0.
    const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
    QVector<QPoint> cells{a};
    // Ends only on meeting (b) exactly, so the two cells have to lie on one row, column or
    // diagonal. When both are the same cell the loop does not run and that one cell is returned.
    while (cells.last() != b)
        cells << cells.last() + step;
    return cells;
}
} // namespace

// Has to stand outside any namespace and before the first use of the type in addColumn and QFETCH.
Q_DECLARE_METATYPE(Drive)

class TestPictureEditor : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls the private slots in this order, with initTestCase once before the others. A
    // slot ending in _data is not a test: it fills the table for the slot of the same name, which
    // then runs once for each row.
    void initTestCase();
    void windowFrame();
    void paint_data();
    void paint();
    void dragPaintsWithTheStartingButton();
    void doubleClickPaintsWithItsButton();
    void dragLeavingTheCanvas_data();
    void dragLeavingTheCanvas();
    void strokeIsWhatTheHandDrew_data();
    void strokeIsWhatTheHandDrew();
    void releaseEndsDrawing_data();
    void releaseEndsDrawing();
    void dropper_data();
    void dropper();
    void missingColourBecomesNearest();
    void paletteScanOrder();
    void paletteLimit();
    void paletteClicks_data();
    void paletteClicks();
    void paletteDropper();
    void paletteDoubleClick();
    void blackToBackgroundOnNewDocument();
    void entryAndOk();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void defaultFileNames();
    void dialogPreview();
    void saveDialogRefusesReadOnlyFile();
    void saveDialogRefusesMissingFolder();
    void completionListClosesWithDialog();
    void allFilesShowsNamesWithoutDot();
    void loadTrueColour();
    void loadEightBitKeepsTable();
    void dropOnCanvas_data();
    void dropOnCanvas();
    void saveAndLoadBack();
    void loadMaskBlackensPicture();
    void bigPictureStoredWhole();
    void damagedFile_data();
    void damagedFile();
    void savedBitmapReadByOtherProgram();
    void undoRedo_data();
    void undoRedo();
    void historyEmptyAtEachShowing();
    void okAfterUndoTakesCurrentState();
    void cancelAfterUndoAndRedoStoresNothing();
    void undoDuringStrokeEndsIt();
    void pasteDuringStrokeEndsIt();
    void unchangedActionsAddNoStep();
    void imageLoadMapsColoursAndAlpha();
    void imageSaveWritesAlpha();
    void copyPutsImageWithAlpha();
    void pasteWithoutImage_data();
    void pasteWithoutImage();
    void pasteTooLarge();
    void tools_data();
    void tools();
    void toolKeysAndTips();
    void chosenToolTakesFocus_data();
    void chosenToolTakesFocus();
    void keysActWhileToolHasFocus();
    void shapePreviewAndCancel();
    void rotationThatWouldNotFitIsRefused();
    void historyStepCostsWhatItChanges();
    void intakeRefusals_data();
    void intakeRefusals();
};

void TestPictureEditor::initTestCase() {
    // Message boxes use the application title as their caption, and damagedFile checks it, so it
    // is set before the first Program is made.
    SetApplicationTitle(QStringLiteral("Tastrell２．０"));
}

// Checks the form without showing it until the last lines: size, fonts, fixed geometry, dialogs,
// the extra buttons and their menu. The clicks on the two tools work all the same, since the
// events go straight to the buttons.
void TestPictureEditor::windowFrame() {
    Program p;
    TFPicture &e = p.picture();
    QCOMPARE(e.windowTitle(), QStringLiteral("おやつの絵"));
    // The designed 366 x 208 and a row of small tool buttons under it.
    QCOMPARE(e.size(), QSize(366, 233));
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(e.minimumSize(), e.maximumSize());
    QVERIFY(e.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(e.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(Control<QPushButton>(e, "ButtonOk")->font().pixelSize(), 11);
    QCOMPARE(Control<QLabel>(e, "Label2")->font().pixelSize(), 11);
    // 193 pixels are sixteen cells of 12 and one more line to close the grid. Centre, CellShows
    // and the tests at the canvas's edge all depend on this size.
    QCOMPARE(e.findChild<ImageControl *>(QStringLiteral("Image1"))->geometry(), QRect(6, 6, 193, 193));
    // 80 x 50 holds eight columns and five rows of 10-pixel cells: the 40 entries of the palette.
    QCOMPARE(e.findChild<ImageControl *>(QStringLiteral("ImagePalette"))->geometry(),
             QRect(208, 120, 80, 50));
    QCOMPARE(e.findChild<ImageControl *>(QStringLiteral("ImageLeft"))->geometry(), QRect(208, 85, 40, 28));

    // The two tools: glyphs of 22 x 22, exactly one of them down.
    auto *pencil = e.findChild<QToolButton *>(QStringLiteral("SpeedButton1"));
    auto *dropper = e.findChild<QToolButton *>(QStringLiteral("SpeedButton2"));
    QVERIFY(!pencil->icon().pixmap(22, 22).isNull());
    QVERIFY(!dropper->icon().pixmap(22, 22).isNull());
    QVERIFY(pencil->isChecked());
    QTest::mouseClick(dropper, Qt::LeftButton);
    QVERIFY(dropper->isChecked() && !pencil->isChecked());
    // A second click on a tool that is already down must not release it, or no tool at all would
    // be chosen.
    QTest::mouseClick(dropper, Qt::LeftButton);
    QVERIFY(dropper->isChecked() && !pencil->isChecked());

    // The narrow literals hold UTF-8 text with half-width katakana, so each comparison below
    // converts them with fromUtf8 first.
    const char *bitmaps = "ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)";
    // Left open at the end on purpose of the startsWith check below: further patterns may follow
    // the ones listed.
    const char *images = "画像ﾌｧｲﾙ (*.png *.gif *.bmp *.jpg *.jpeg";
    // One row for each of the six dialogs: its id, object name, title, mode, first filter and
    // default suffix.
    const struct {
        TFPicture::PictureDialogId id;
        const char *name;
        const char *title;
        QFileDialog::AcceptMode mode;
        const char *filter;
        const char *suffix;
    } dialogs[] = {{TFPicture::OpenPictureDialog1, "OpenPictureDialog1", "絵ﾌｧｲﾙ1のﾛｰﾄﾞ",
                    QFileDialog::AcceptOpen, bitmaps, "bmp"},
                   {TFPicture::OpenPictureDialog2, "OpenPictureDialog2", "絵ﾌｧｲﾙ2のﾛｰﾄﾞ",
                    QFileDialog::AcceptOpen, bitmaps, "bmp"},
                   {TFPicture::SavePictureDialog1, "SavePictureDialog1", "絵ﾌｧｲﾙ1のｾｰﾌﾞ",
                    QFileDialog::AcceptSave, bitmaps, "bmp"},
                   {TFPicture::SavePictureDialog2, "SavePictureDialog2", "絵ﾌｧｲﾙ2のｾｰﾌﾞ",
                    QFileDialog::AcceptSave, bitmaps, "bmp"},
                   {TFPicture::OpenImageDialog, "OpenImageDialog", "透過画像のﾛｰﾄﾞ", QFileDialog::AcceptOpen,
                    images, "png"},
                   {TFPicture::SaveImageDialog, "SaveImageDialog", "透過画像のｾｰﾌﾞ", QFileDialog::AcceptSave,
                    "PNGﾌｧｲﾙ (*.png)", "png"}};
    for (const auto &d : dialogs) {
        PictureFileDialog *dialog = e.PictureDialog(d.id);
        QCOMPARE(dialog->objectName(), QString::fromUtf8(d.name));
        // Asking again gives the same dialog object. The tests rely on that when they prepare a
        // dialog and then look for its children.
        QCOMPARE(e.PictureDialog(d.id), dialog);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8(d.title));
        QCOMPARE(dialog->acceptMode(), d.mode);
        // With the desktop's native dialog there would be no Qt child widgets, and neither the
        // preview label nor the name field could be found.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->nameFilters().size(), 2);
        QVERIFY2(dialog->nameFilters()[0].startsWith(QString::fromUtf8(d.filter)),
                 qPrintable(dialog->nameFilters()[0]));
        // A bare star, so names without a dot are listed too; allFilesShowsNamesWithoutDot tests
        // the effect.
        QCOMPARE(dialog->nameFilters()[1], QStringLiteral("すべてのﾌｧｲﾙ (*)"));
        QCOMPARE(dialog->defaultSuffix(), QString::fromUtf8(d.suffix));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("preview")));
    }
    QVERIFY(e.findChild<QColorDialog *>(QStringLiteral("ColorDialog1")));

    // The undo, redo and PNG buttons fit the frame and overlap no other control.
    const QRect frame(QPoint(0, 0), e.size());
    // Direct children that take up room on the form. Dialogs are children of the editor as well,
    // but they are windows and do not count. The editor has not been shown yet, so isVisible()
    // would be false for all of them; isHidden() is true only for those that would stay hidden.
    QList<QWidget *> shown;
    for (QWidget *child : e.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && !child->isWindow())
            shown.append(child);
    for (QWidget *a : shown)
        QVERIFY2(frame.contains(a->geometry()), qPrintable(a->objectName()));
    // The controls whose place is checked against all the others: these three, and the row of
    // fifteen tool buttons appended below.
    QList<QWidget *> added{Control<QToolButton>(e, "ButtonUndo"), Control<QToolButton>(e, "ButtonRedo"),
                           Control<QPushButton>(e, "ButtonPng")};
    const QStringList row = {QStringLiteral("ToolFill"),
                             QStringLiteral("ToolLine"),
                             QStringLiteral("ToolRectangle"),
                             QStringLiteral("ToolFilledRectangle"),
                             QStringLiteral("ButtonMirrorVertical"),
                             QStringLiteral("ButtonMirrorHorizontal"),
                             QStringLiteral("ButtonFlipHorizontal"),
                             QStringLiteral("ButtonFlipVertical"),
                             QStringLiteral("ButtonRotateLeft"),
                             QStringLiteral("ButtonRotateRight"),
                             QStringLiteral("ButtonShiftLeft"),
                             QStringLiteral("ButtonShiftRight"),
                             QStringLiteral("ButtonShiftUp"),
                             QStringLiteral("ButtonShiftDown"),
                             QStringLiteral("ButtonReplaceColour")};
    for (const QString &name : row) {
        auto *button = e.findChild<QToolButton *>(name);
        QVERIFY2(button, qPrintable(name));
        added.append(button);
        // Below the designed client area, each with its glyph, its name and a tip that names its key.
        QCOMPARE(button->geometry().top(), 207);
        // With its top at 207 and a height of 20, the row ends at 226 and fits the window's height
        // of 233.
        QCOMPARE(button->size(), QSize(20, 20));
        QVERIFY2(!button->icon().isNull(), qPrintable(name));
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(name));
        // The bracket is where the tip names the key, as in "(G)"; toolKeysAndTips checks the
        // texts themselves.
        QVERIFY2(button->toolTip().contains(QLatin1Char('(')), qPrintable(name));
        // The drawing tools are reached with Tab as well; the commands only by their keys.
        QCOMPARE(button->focusPolicy(), name.startsWith(QLatin1String("Tool")) ? Qt::TabFocus : Qt::NoFocus);
    }
    for (QWidget *a : added)
        for (QWidget *b : shown)
            QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + QLatin1Char(' ') + b->objectName()));
    QCOMPARE(Control<QToolButton>(e, "ButtonUndo")->geometry(), QRect(260, 176, 16, 25));
    QCOMPARE(Control<QToolButton>(e, "ButtonRedo")->geometry(), QRect(276, 176, 16, 25));
    QCOMPARE(Control<QPushButton>(e, "ButtonPng")->geometry(), QRect(296, 184, 66, 21));
    QCOMPARE(Control<QPushButton>(e, "ButtonPng")->text(), QStringLiteral("PNG"));
    QStringList menu;
    // A separator is an action without a text. It appears as the empty string between saving and
    // copying in the expected list.
    for (QAction *a : Control<QPushButton>(e, "ButtonPng")->menu()->actions())
        menu << a->text();
    QCOMPARE(menu, (QStringList{QStringLiteral("PNG読込..."), QStringLiteral("PNG保存..."), QString(),
                                QStringLiteral("コピー"), QStringLiteral("貼り付け")}));
    QVERIFY(!Control<QToolButton>(e, "ButtonUndo")->icon().isNull());
    // Redo answers to both usual shortcuts. undoRedo presses each of them.
    QVERIFY(e.ActionRedo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    QVERIFY(e.ActionRedo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    QVERIFY(e.ActionUndo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));

    // No keyboard commands: Escape does not close the editor.
    Open(p, Halftone16([](int, int) { return kBlack; }), Opaque16());
    // A plain QDialog rejects itself on Escape, so the window is still open only if the editor
    // takes the key for itself.
    QTest::keyClick(&e, Qt::Key_Escape);
    QVERIFY(e.isVisible());
}

// Only the left button uses the left swatch. The transparent row expects black as the stored
// colour, because a transparent cell's picture pixel is made black whatever the swatch's colour
// is.
void TestPictureEditor::paint_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("left colour") << Qt::LeftButton << false << kRed;
    QTest::newRow("right colour") << Qt::RightButton << false << kBlue;
    QTest::newRow("middle button paints the right colour") << Qt::MiddleButton << false << kBlue;
    QTest::newRow("transparent marker") << Qt::LeftButton << true << kBlack;
}

// Paints one cell and follows the result through everything derived from it: the picture, the
// mask, the preview and the canvas with its diagonal.
void TestPictureEditor::paint() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, transparent);
    QFETCH(QRgb, colour);
    Program p;
    // Green everywhere; the cell to paint starts in the other state than the one it gets.
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }),
                        Mask(16, 16, [&](int x, int y) { return x == 4 && y == 5 && !transparent; }));
    // The arguments are the side (true for left), whether the swatch is transparent, and its
    // colour. In the transparent row the red has no effect on the cell.
    e.SetSwatch(true, transparent, kRed);
    e.SetSwatch(false, false, kBlue);

    QTest::mousePress(Control<ImageControl>(e, "Image1"), button, {}, Centre(4, 5));
    // drawingButton() is 1 during a stroke with the left button, 2 during one with any other, and
    // 0 when nothing is being drawn. The middle button therefore counts as 2.
    QCOMPARE(e.editor().drawingButton(), button == Qt::LeftButton ? 1 : 2);
    QTest::mouseRelease(Control<ImageControl>(e, "Image1"), button, {}, Centre(4, 5));
    QCOMPARE(e.editor().drawingButton(), 0);

    const QRgb face = e.palette().color(QPalette::Button).rgb();
    QCOMPARE(Picture1(e).pixel(4, 5), colour);
    QCOMPARE(Picture2(e).pixel(4, 5), transparent ? kWhite : kBlack);
    // A transparent cell shows the window's face colour in the preview, but a light grey ground
    // with a diagonal on the canvas.
    QCOMPARE(Preview(e).pixel(4, 5), transparent ? FaceIn(Preview(e), face) : colour);
    QCOMPARE(CellShows(e, 4, 5), transparent ? kLightGrey : colour);
    QCOMPARE(CellDiagonal(e, 4, 5), transparent ? kGray : colour);
    // Neighbours and the grid stay as they were.
    QCOMPARE(Picture1(e).pixel(3, 5), kGreen);
    QCOMPARE(Picture2(e).pixel(5, 5), kBlack);
    QCOMPARE(CellShows(e, 4, 6), kGreen);
    // x = 48 is 4 * 12, the grid line left of cell 4, and x = 60 is the one to its right; y = 66
    // is halfway down row 5. Painting the cell must not run over either line.
    QCOMPARE(Control<ImageControl>(e, "Image1")->image().pixel(48, 66), kGray);
    QCOMPARE(Control<ImageControl>(e, "Image1")->image().pixel(60, 66), kGray);
}

// The button that began a stroke decides its colour to the end, even while another one is held as
// well.
void TestPictureEditor::dragPaintsWithTheStartingButton() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    e.SetSwatch(false, false, kBlue);
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    QTest::mousePress(canvas, Qt::RightButton, {}, Centre(1, 1));
    Drag(canvas, Centre(2, 1), Qt::RightButton);
    Drag(canvas, Centre(3, 1), Qt::RightButton | Qt::LeftButton); // the left button joins in
    Drag(canvas, Centre(4, 1), Qt::RightButton);
    // Cell 5 gets no move event, only this release, so the release itself has to paint as well.
    QTest::mouseRelease(canvas, Qt::RightButton, {}, Centre(5, 1));
    for (int cx = 1; cx <= 5; ++cx) {
        QCOMPARE(Picture1(e).pixel(cx, 1), kBlue);
        QCOMPARE(CellShows(e, cx, 1), kBlue);
    }
    // After the release, moving over the canvas paints nothing.
    Hover(canvas, Centre(6, 1));
    QCOMPARE(Picture1(e).pixel(6, 1), kGreen);
    // Cell 0 lies before the start of the stroke and shows that it was not extended backwards.
    QCOMPARE(Picture1(e).pixel(0, 1), kGreen);
}

void TestPictureEditor::doubleClickPaintsWithItsButton() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    e.SetSwatch(false, false, kBlue);
    // The second press arrives as a double-click event. It has to count as painting with the same
    // button, and the last release has to end the drawing.
    DoubleClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, Centre(2, 2));
    QCOMPARE(Picture1(e).pixel(2, 2), kRed);
    QCOMPARE(e.editor().drawingButton(), 0);
}

void TestPictureEditor::dragLeavingTheCanvas_data() {
    // The stroke is joined from (6, 6) to where the pointer went, as far as the canvas reaches.
    QTest::addColumn<QPoint>("pos");
    // The cells expected to be red, written out with Run. The test checks the other cells of the
    // canvas for green.
    QTest::addColumn<QVector<QPoint>>("cells");
    // -11 / 12 rounds to 0 in C++ while -12 / 12 is -1. The pair of rows covers both sides of that
    // step, and both have to end in column 0.
    QTest::newRow("11 pixels left") << QPoint(-11, 78) << Run(QPoint(6, 6), QPoint(0, 6));
    QTest::newRow("12 pixels left") << QPoint(-12, 78) << Run(QPoint(6, 6), QPoint(0, 6));
    QTest::newRow("11 pixels above") << QPoint(78, -11) << Run(QPoint(6, 6), QPoint(6, 0));
    QTest::newRow("12 pixels above") << QPoint(78, -12) << Run(QPoint(6, 6), QPoint(6, 0));
    // Equal distances in both directions, so the stroke leaves along the diagonal and ends in the
    // corner cell (0, 0).
    QTest::newRow("far out") << QPoint(-90, -90) << Run(QPoint(6, 6), QPoint(0, 0));
    QTest::newRow("pixel 191") << QPoint(191, 78) << Run(QPoint(6, 6), QPoint(15, 6));
    // 191 / 12 is 15, the last column, but 192 / 12 is 16, which is the closing grid line and no
    // cell. Both rows must end in column 15.
    QTest::newRow("pixel 192") << QPoint(192, 78) << Run(QPoint(6, 6), QPoint(15, 6));
    QTest::newRow("pixel 192 down") << QPoint(78, 192) << Run(QPoint(6, 6), QPoint(6, 15));
}

void TestPictureEditor::dragLeavingTheCanvas() {
    QFETCH(QPoint, pos);
    QFETCH(QVector<QPoint>, cells);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(6, 6));
    // The move and the release are at the same place outside, so the release has to add nothing to
    // what the move painted.
    Drag(canvas, pos, Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, pos);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // All 256 cells are compared, which also shows a stroke that came in again at the
            // opposite edge.
            const bool painted = cells.contains(QPoint(x, y));
            QVERIFY2(Picture1(e).pixel(x, y) == (painted ? kRed : kGreen),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

// Each row gives a path in DrivePath's words, the cells that must differ afterwards as
// ChangedCells lists them, and the number of undo steps the whole path may leave.
void TestPictureEditor::strokeIsWhatTheHandDrew_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("painted");
    QTest::addColumn<int>("steps");
    // Moving from (4, 9) to (6, 9) skips a cell, and "5,9L" is expected because the pencil joins
    // its samples. The right button, pressed and released on the way, neither changes the colour
    // nor ends the stroke.
    QTest::newRow("pencil, the right button pressed and released during the stroke")
        << "vL2,9 3,9 vR3,9 4,9 ^R4,9 6,9 ^L6,9"
        << "2,9L 3,9L 4,9L 5,9L 6,9L" << 1;
    // The samples are (0, 0), (7, 7) and (15, 15), the last being the release. Joining them gives
    // all sixteen cells of the diagonal, as a single step.
    QTest::newRow("pencil, a fast diagonal with three samples")
        << "vL0,0 7,7 ^L15,15"
        << "0,0L 1,1L 2,2L 3,3L 4,4L 5,5L 6,6L 7,7L 8,8L 9,9L 10,10L 11,11L 12,12L 13,13L 14,14L 15,15L" << 1;
    // The same rule the other way round: the left button comes and goes during a right stroke, and
    // the cells stay blue.
    QTest::newRow("pencil, the left button pressed and released during a right stroke")
        << "vR1,1 vL1,1 3,1 ^L3,1 ^R3,1"
        << "1,1R 2,1R 3,1R" << 1;
    // With the mirror on, column x is painted together with column 15 - x: columns 1, 2 and 3 give
    // 14, 13 and 12. Both halves are one step. The last M switches the mirror off again.
    QTest::newRow("pencil, mirrored, joined") << "M vL1,2 3,2 ^L3,2 M"
                                              << "1,2L 2,2L 3,2L 12,2L 13,2L 14,2L" << 1;
    // The press went to another place. A release on its own must neither paint nor leave a step.
    QTest::newRow("pencil, a release without a press") << "^L8,8"
                                                       << "" << 0;
    // Choosing another tool ends the stroke and keeps what it has painted. The move to (5, 1) with
    // the button still held paints nothing, and the release does not start a fill.
    QTest::newRow("pencil, the fill chosen during the stroke") << "vL1,1 2,1 G 5,1 ^L5,1"
                                                               << "1,1L 2,1L" << 1;
    // A move without a button shows that the release was lost. The stroke ends at (2, 1), and the
    // late release at (6, 1) adds no cell.
    QTest::newRow("pencil, its release lost, a move without the button") << "vL1,1 2,1 ~5,1 ^L6,1"
                                                                         << "1,1L 2,1L" << 1;
    // The dropper's press is over once the tool changes. Its release must not paint with the
    // pencil, although the pencil is the tool by then.
    QTest::newRow("dropper, the pencil chosen before the release") << "I vL2,3 B ^L2,3"
                                                                   << "" << 0;
    QTest::newRow("dropper, the line chosen before the release") << "I vR2,3 L 4,3 ^R4,3"
                                                                 << "" << 0;
    // On the checkerboard the fill covers just the pressed cell, since the four cells that touch
    // it have the other colour. The second button's press on (6, 6) must not start another fill.
    QTest::newRow("fill, a second button") << "G vL3,3 vR6,6 ^R6,6 ^L6,6"
                                           << "3,3L" << 1;
    // The right button joins and leaves while the line is dragged. The line still ends at (6, 1)
    // in the left colour.
    QTest::newRow("line, a second button") << "L vL1,1 3,1 vR3,1 ^R4,1 6,1 ^L6,1"
                                           << "1,1L 2,1L 3,1L 4,1L 5,1L 6,1L" << 1;
    // Unlike a pencil stroke, a shape has stored nothing before its release. Changing the tool
    // drops it, leaving no cell changed and no step.
    QTest::newRow("rectangle, the pencil chosen during the drag") << "U vL1,1 4,4 B 6,6 ^L6,6"
                                                                  << "" << 0;
    // U pressed twice chooses the filled rectangle, and Escape takes back the one being dragged.
    // The later move and release must not start it again.
    QTest::newRow("filled rectangle, Escape") << "U U vR1,1 4,4 Escape 6,6 ^R6,6"
                                              << "" << 0;
}

void TestPictureEditor::strokeIsWhatTheHandDrew() {
    QFETCH(QString, path);
    QFETCH(QString, painted);
    QFETCH(int, steps);
    Program p;
    // A checkerboard: every cell is a region of its own for the fill.
    const Bitmap start = Halftone16([](int x, int y) { return (x + y) % 2 ? kGreen : kWhite; });
    TFPicture &e = Open(p, start, Opaque16());
    // The key words in the paths reach the editor as shortcuts, which work only in an active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kRed);
    e.SetSwatch(false, false, kBlue);
    DrivePath(e, path);
    // Compared as text, so a failure prints the cells that were really painted.
    QCOMPARE(ChangedCells(start, Picture1(e)), painted);
    QCOMPARE(e.editor().history().count(), steps);
    // Checked after each path: whatever way it ended, no button may be left marked as drawing.
    QCOMPARE(e.editor().drawingButton(), 0);
    // The canvas shows what the picture holds.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QVERIFY2(CellShows(e, x, y) == Picture1(e).pixel(x, y),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void TestPictureEditor::releaseEndsDrawing_data() {
    QTest::addColumn<QString>("over");
    QTest::addColumn<QPoint>("pos");
    // x = 203 lies in the gap between the canvas, which ends at 199, and the swatches and palette,
    // which begin at 208. The click therefore meets the form itself.
    QTest::newRow("form") << QStringLiteral("FPicture") << QPoint(203, 100);
    QTest::newRow("left swatch") << QStringLiteral("ImageLeft") << QPoint(5, 5);
    QTest::newRow("right swatch") << QStringLiteral("ImageRight") << QPoint(5, 5);
    // x = 85 is beyond the palette's 80 pixels, so the click picks no colour there while its
    // release still reaches the palette control.
    QTest::newRow("palette") << QStringLiteral("ImagePalette") << QPoint(85, 5);
}

void TestPictureEditor::releaseEndsDrawing() {
    QFETCH(QString, over);
    QFETCH(QPoint, pos);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    e.SetSwatch(false, false, kBlue);
    // The form is the editor itself and not a child of it, so findChild would not find it.
    QWidget *target = over == QLatin1String("FPicture") ? &e : e.findChild<QWidget *>(over);
    QVERIFY(target);
    // A drawing with the right button whose release was lost elsewhere; a button released here ends it.
    QTest::mousePress(Control<ImageControl>(e, "Image1"), Qt::RightButton, {}, Centre(9, 9));
    QCOMPARE(e.editor().drawingButton(), 2);
    QTest::mouseClick(target, Qt::LeftButton, {}, pos);
    QCOMPARE(e.editor().drawingButton(), 0);
    // The move still claims that the right button is held. It has to paint nothing, because the
    // drawing is over as far as the editor is concerned.
    Drag(Control<ImageControl>(e, "Image1"), Centre(2, 2), Qt::RightButton);
    QCOMPARE(Picture1(e).pixel(2, 2), kGreen);
    QCOMPARE(Picture1(e).pixel(5, 5), kGreen);
}

void TestPictureEditor::dropper_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("opaque cell, left") << Qt::LeftButton << QPoint(2, 3) << false << kRed;
    QTest::newRow("opaque cell, right") << Qt::RightButton << QPoint(2, 3) << false << kRed;
    // Under the transparent cell the picture is blue. The dropper must take the transparent
    // marker, shown as light grey, and not the hidden blue.
    QTest::newRow("transparent cell, right") << Qt::RightButton << QPoint(7, 7) << true << kLightGrey;
    QTest::newRow("transparent cell, left") << Qt::LeftButton << QPoint(7, 7) << true << kLightGrey;
}

void TestPictureEditor::dropper() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, cell);
    QFETCH(bool, transparent);
    QFETCH(QRgb, colour);
    Program p;
    // Cell (2, 3) is red, (7, 7) is blue under a transparent mask pixel, and the rest is green.
    const Bitmap picture = Halftone16([](int x, int y) {
        return x == 2 && y == 3 ? kRed : x == 7 && y == 7 ? kBlue : kGreen;
    });
    TFPicture &e = Open(p, picture, Mask(16, 16, [](int x, int y) { return x == 7 && y == 7; }));
    QTest::mouseClick(Control<QToolButton>(e, "SpeedButton2"), Qt::LeftButton);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), button, {}, Centre(cell.x(), cell.y()));
    const bool left = button == Qt::LeftButton;
    QCOMPARE(e.swatchColor(left), colour);
    QCOMPARE(SwatchShows(e, left), colour);
    QCOMPARE(Flag(e, left), transparent ? kWhite : kBlack);
    // The other swatch keeps its colour, and nothing is painted.
    QCOMPARE(e.swatchColor(!left), left ? kBlack : kWhite);
    QCOMPARE(Flag(e, !left), kBlack);
    // The dropper only reads. Comparing the whole image shows a click that painted somewhere by
    // mistake.
    QCOMPARE(Picture1(e).image(), picture.image());
    QCOMPARE(e.editor().drawingButton(), 0);
}

void TestPictureEditor::missingColourBecomesNearest() {
    Program p;
    const QRgb darkRed = qRgb(200, 0, 0);
    const QRgb darkGreen = qRgb(0, 160, 0);
    // Four colours only, none of them a pure red or green, so a chosen colour has to be changed to
    // fit the table.
    const QVector<QRgb> table = {kBlack, kWhite, darkRed, darkGreen};
    TFPicture &e = Open(p, Picture(16, 16, table, [&](int, int) { return darkGreen; }), Opaque16());
    QList<QRgb> offered;
    // Stands in for running the colour dialog: notes the colour it was opened with, chooses
    // another and returns true for OK.
    e.RunColorDialog = [&](QColorDialog &d) {
        offered.append(d.currentColor().rgb());
        // Of the four table entries (200, 0, 0) is the nearest to (250, 10, 10), so the swatch
        // must end up dark red.
        d.setCurrentColor(QColor(250, 10, 10));
        return true;
    };
    DoubleClick(Control<ImageControl>(e, "ImageLeft"), Qt::LeftButton, QPoint(20, 14));
    // The left swatch's starting white is what the dialog must offer first.
    QCOMPARE(offered, QList<QRgb>{kWhite});
    // The swatch already shows what the picture will store.
    QCOMPARE(e.swatchColor(true), darkRed);
    QCOMPARE(SwatchShows(e, true), darkRed);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(1, 1));
    QCOMPARE(Picture1(e).pixel(1, 1), darkRed);
    QCOMPARE(CellShows(e, 1, 1), darkRed);
    // Painting must not add a colour to the table; the choice was fitted to the table instead.
    QCOMPARE(Picture1(e).colorTable(), table);

    // A transparent swatch offers light grey and becomes a colour swatch.
    e.SetSwatch(false, true, kWhite);
    QCOMPARE(Flag(e, false), kWhite);
    DoubleClick(Control<ImageControl>(e, "ImageRight"), Qt::LeftButton, QPoint(20, 14));
    QCOMPARE(offered.last(), kLightGrey);
    QCOMPARE(Flag(e, false), kBlack);
    QCOMPARE(e.swatchColor(false), darkRed);

    // A cancelled dialog changes nothing.
    e.RunColorDialog = [](QColorDialog &d) {
        // The dialog's colour is changed before it is cancelled. Only the false result tells the
        // editor to leave the swatch alone.
        d.setCurrentColor(QColor(0, 0, 0));
        return false;
    };
    DoubleClick(Control<ImageControl>(e, "ImageLeft"), Qt::LeftButton, QPoint(20, 14));
    QCOMPARE(e.swatchColor(true), darkRed);
}

// The palette lists the picture's colours in the order in which they are first met, row by row
// from the top left. Transparent pixels are skipped and the cells left over are white.
void TestPictureEditor::paletteScanOrder() {
    Program p;
    const QRgb yellow = qRgb(255, 255, 0);
    const QRgb grey = qRgb(153, 153, 153);
    // Row by row: grey, red (row 0), blue (row 1); yellow lies under a transparent pixel; green last.
    const Bitmap picture = Halftone16([&](int x, int y) {
        if (x == 5 && y == 0)
            return kRed;
        if (x == 2 && y == 1)
            return kBlue;
        if (x == 0 && y == 2)
            return yellow;
        if (x == 15 && y == 15)
            return kGreen;
        return grey;
    });
    TFPicture &e = Open(p, picture, Mask(16, 16, [](int x, int y) { return x == 0 && y == 2; }));
    const QRgb expected[] = {grey, kRed, kBlue, kGreen};
    // Index 39 is the transparent cell and has no colour to compare, so the checks stop at 38.
    // Indices 4 to 38 have to be white.
    for (int i = 0; i < 40; ++i) {
        const QRgb colour = i < 4 ? expected[i] : kWhite;
        if (i < 39) {
            QCOMPARE(e.editor().palette()[size_t(i)], colour);
            QCOMPARE(PaletteShows(e, i), colour);
        }
    }
    // The transparent cell, with its outline and its diagonal.
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(77, 43), kLightGrey);
    // Cell 39 covers x from 70 to 79 and y from 40 to 49. (77, 43) above is its ground, (75, 45)
    // is on its diagonal and (70, 47) on its outline; (10, 0) is on the outline of cell 1.
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(75, 45), kGray);
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(70, 47), kGray);
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(10, 0), kGray);
}

// 60 colours for 39 places: the first 39 met are kept, and those after them are left out without
// touching the transparent cell.
void TestPictureEditor::paletteLimit() {
    Program p;
    const QVector<QRgb> &halftone = Bitmap::halftoneTable();
    // 60 colours, each met first in the order of the table.
    TFPicture &e =
        Open(p, Halftone16([&](int x, int y) { return halftone.at((y * 16 + x) % 60); }), Opaque16());
    for (int i = 0; i < 39; ++i) {
        QCOMPARE(e.editor().palette()[size_t(i)], halftone.at(i));
        QCOMPARE(PaletteShows(e, i), halftone.at(i));
    }
    // The 40th colour met is halftone entry 39. It must not appear anywhere, the last palette
    // entry included.
    QVERIFY(!std::count(e.editor().palette().begin(), e.editor().palette().end(), halftone.at(39)));
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(77, 43), kLightGrey);
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(75, 45), kGray);
}

void TestPictureEditor::paletteClicks_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("colour");
    // The picture's columns make the palette green, red, blue from cell 0 on, so cell 1 is red and
    // cell 2 blue.
    QTest::newRow("left on a colour") << Qt::LeftButton << 1 << false << kRed;
    QTest::newRow("right on a colour") << Qt::RightButton << 2 << false << kBlue;
    QTest::newRow("right on the transparent cell") << Qt::RightButton << 39 << true << kLightGrey;
    // A cell that no colour has filled is white and can be picked like any other.
    QTest::newRow("left on an empty cell") << Qt::LeftButton << 20 << false << kWhite;
}

void TestPictureEditor::paletteClicks() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, cell);
    QFETCH(bool, transparent);
    QFETCH(QRgb, colour);
    Program p;
    TFPicture &e =
        Open(p, Halftone16([](int x, int) { return x == 0   ? kGreen
                                                   : x == 1 ? kRed
                                                            : kBlue; }), Opaque16());
    // Both swatches start with a grey that no row expects. From the default white, a click on the
    // empty white cell would pass without having done anything.
    e.SetSwatch(true, false, qRgb(51, 51, 51));
    e.SetSwatch(false, false, qRgb(51, 51, 51));
    QTest::mouseClick(Control<ImageControl>(e, "ImagePalette"), button, {}, PaletteCentre(cell));
    const bool left = button == Qt::LeftButton;
    QCOMPARE(e.swatchColor(left), colour);
    QCOMPARE(SwatchShows(e, left), colour);
    QCOMPARE(Flag(e, left), transparent ? kWhite : kBlack);
    QCOMPARE(e.swatchColor(!left), qRgb(51, 51, 51));
}

// With the dropper the palette works the other way round: a click puts the swatch's colour into
// the cell instead of taking the cell's colour.
void TestPictureEditor::paletteDropper() {
    Program p;
    const QRgb magenta = qRgb(255, 0, 255);
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x == 0 ? kGreen : kRed; }), Opaque16());
    QTest::mouseClick(Control<QToolButton>(e, "SpeedButton2"), Qt::LeftButton);
    e.SetSwatch(true, false, magenta);
    QTest::mouseClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, {}, PaletteCentre(1));
    // Only the palette changes. Cell 1 held red, the picture's second colour, and the picture
    // stays as it was.
    QCOMPARE(e.editor().palette()[1], magenta);
    QCOMPARE(PaletteShows(e, 1), magenta);
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(10, 5), kGray); // outline kept
    // Nothing on the transparent cell, nothing from a transparent swatch.
    QTest::mouseClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, {}, PaletteCentre(39));
    QCOMPARE(Control<ImageControl>(e, "ImagePalette")->image().pixel(77, 43), kLightGrey);
    // A transparent swatch has no colour to give, so cell 0 keeps its green.
    e.SetSwatch(false, true, kWhite);
    QTest::mouseClick(Control<ImageControl>(e, "ImagePalette"), Qt::RightButton, {}, PaletteCentre(0));
    QCOMPARE(e.editor().palette()[0], kGreen);
    QCOMPARE(PaletteShows(e, 0), kGreen);
    // The edited cell then gives its colour to the pencil.
    QTest::mouseClick(Control<QToolButton>(e, "SpeedButton1"), Qt::LeftButton);
    QTest::mouseClick(Control<ImageControl>(e, "ImagePalette"), Qt::RightButton, {}, PaletteCentre(1));
    QCOMPARE(e.swatchColor(false), magenta);
    // The next showing builds the palette from the picture again.
    e.hide();
    e.show();
    // The magenta was an edit of the palette alone and appears nowhere in the picture. A new
    // showing therefore brings back red.
    QCOMPARE(e.editor().palette()[1], kRed);
}

void TestPictureEditor::paletteDoubleClick() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x == 0 ? kGreen : kRed; }), Opaque16());
    QList<QRgb> offered;
    e.RunColorDialog = [&](QColorDialog &d) {
        offered.append(d.currentColor().rgb());
        d.setCurrentColor(QColor(5, 5, 250));
        return true;
    };
    // The pointer is moved onto the cell before the double click, as a real mouse would be.
    Hover(Control<ImageControl>(e, "ImagePalette"), PaletteCentre(1));
    DoubleClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, PaletteCentre(1));
    // The first click has already given cell 1's red to the left swatch, and the dialog opens with
    // the cell's colour.
    QCOMPARE(offered, QList<QRgb>{kRed});
    QCOMPARE(e.editor().palette()[1], kBlue); // the picture's nearest colour
    QCOMPARE(PaletteShows(e, 1), kBlue);
    QCOMPARE(e.swatchColor(true), kBlue); // the release after the double click takes it
    // Not on the transparent cell, not with the dropper.
    Hover(Control<ImageControl>(e, "ImagePalette"), PaletteCentre(39));
    DoubleClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, PaletteCentre(39));
    QTest::mouseClick(Control<QToolButton>(e, "SpeedButton2"), Qt::LeftButton);
    Hover(Control<ImageControl>(e, "ImagePalette"), PaletteCentre(0));
    DoubleClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, PaletteCentre(0));
    // Neither of the last two double clicks ran the colour dialog: the count is still that of the
    // first one.
    QCOMPARE(offered.size(), 1);
}

void TestPictureEditor::blackToBackgroundOnNewDocument() {
    Program p;
    TFMain &w = p.main();
    // An empty name makes a new document. Its picture is black all over and no change is marked.
    w.OpenSnack(QByteArray());
    QVERIFY(!w.modified());
    const QRgb face = w.palette().color(QPalette::Button).rgb();
    // A failed check in the driver leaves only the driver; RunEditor then closes the editor and
    // the test goes on to the checks below.
    RunEditor(p, [&](TFPicture &e) {
        QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // All 256 pixels of a new picture are black, so the button makes the whole mask
                // transparent.
                QCOMPARE(Picture2(e).pixel(x, y), kWhite);
                QCOMPARE(Preview(e).pixel(x, y), FaceIn(Preview(e), face));
                QCOMPARE(CellShows(e, x, y), kLightGrey);
            }
        // The palette is not rebuilt.
        QCOMPARE(e.editor().palette()[0], kBlack);
        QTest::mouseClick(Control<QPushButton>(e, "ButtonOk"), Qt::LeftButton);
    });
    // The change reaches the document with OK only; until then it was in the editor's copies.
    QVERIFY(w.modified());
    // The main window composes its own preview, so its nearest match for the face colour is looked
    // up in its own table.
    const Bitmap preview = w.findChild<ImageControl *>(QStringLiteral("ImageA"))->bitmap();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            QCOMPARE(w.document().picture2().pixel(x, y), kWhite);
            QCOMPARE(preview.pixel(x, y), FaceIn(preview, face));
        }
}

// The way in and the way out: the snack's name, file name, folder and pictures go to the editor,
// and OK brings the pictures and the folder back.
void TestPictureEditor::entryAndOk() {
    Program p;
    TFMain &w = p.main();
    fixture::WriteFile(p.path(QStringLiteral("cake.pac")), fixture::NewDocument());
    // OpenSnack below gets only a bare file name, so the folder is put into the combo box first.
    w.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(p.folder());
    QVERIFY(w.OpenSnack(QByteArrayLiteral("cake.pac")));
    // The editor's SnackFileName is taken from the first row's file name, as the check inside the
    // driver shows.
    w.RowFileNames[0] = QByteArrayLiteral("cake.pac");
    w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1A"))->setPlainText(QStringLiteral("ケーキ"));
    w.setPictureFolder(p.folder());
    // Has to exist before the save; the dialogs do not make folders.
    QDir(p.folder()).mkdir(QStringLiteral("pics"));
    const QString saved = p.path(QStringLiteral("pics/cake1.bmp"));
    const QImage before = w.document().picture1().image();

    RunEditor(p, [&](TFPicture &e) {
        QCOMPARE(Control<QLabel>(e, "StaticText1")->text(), QStringLiteral("ケーキ"));
        QCOMPARE(e.SnackFileName, QStringLiteral("cake.pac"));
        QCOMPARE(e.PictureFolder, p.folder());
        QCOMPARE(e.picture().image(), before);
        e.SetSwatch(true, false, kRed);
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(2, 2));
        // The main window's copy is a copy: untouched until OK.
        QCOMPARE(w.document().picture1().image(), before);
        Choose(e, Control<QPushButton>(e, "ButtonSave1"), saved);
        // A save moves the editor's folder to the one saved into. The main window takes it over
        // once OK is clicked.
        QCOMPARE(e.PictureFolder, p.path(QStringLiteral("pics")));
        QTest::mouseClick(Control<QPushButton>(e, "ButtonOk"), Qt::LeftButton);
    });
    QCOMPARE(w.document().picture1().pixel(2, 2), kRed);
    // The main window shows what the document now holds.
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageB"))->image(), w.document().picture1().image());
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->bitmap().pixel(2, 2), kRed);
    QVERIFY(w.modified());
    // Button1 of the main window has to be usable after the change.
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled());
    QCOMPARE(w.pictureFolder(), p.path(QStringLiteral("pics")));

    // OK marks the document modified even when nothing was drawn.
    QVERIFY(w.OpenSnack(QByteArrayLiteral("cake.pac")));
    // Opening the file again clears the mark, so the check after the second OK cannot pass on the
    // first one's account.
    QVERIFY(!w.modified());
    RunEditor(p,
              [](TFPicture &e) { QTest::mouseClick(Control<QPushButton>(e, "ButtonOk"), Qt::LeftButton); });
    QVERIFY(w.modified());
}

void TestPictureEditor::cancelChangesNothing_data() {
    QTest::addColumn<bool>("closeBox");
    // The two ways to give up. They differ in the dialog's result, but both must leave the
    // document as it was.
    QTest::newRow("cancel button") << false;
    QTest::newRow("close box") << true;
}

void TestPictureEditor::cancelChangesNothing() {
    QFETCH(bool, closeBox);
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    w.setPictureFolder(p.folder());
    // The first picture, the mask and the composed preview, kept from before the editor opens and
    // compared again after it closes.
    const QImage b = w.document().picture1().image();
    const QImage c = w.document().picture2().image();
    const QImage a = w.findChild<ImageControl *>(QStringLiteral("ImageA"))->image();
    QDir(p.folder()).mkdir(QStringLiteral("elsewhere"));
    RunEditor(p, [&](TFPicture &e) {
        e.SetSwatch(true, false, kRed);
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(0, 0));
        QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton);
        // The save really writes a file. Cancelling does not take that back, but the folder it
        // moved to must not reach the main window.
        Choose(e, Control<QPushButton>(e, "ButtonSave2"), p.path(QStringLiteral("elsewhere/mask.bmp")));
        QCOMPARE(e.PictureFolder, p.path(QStringLiteral("elsewhere")));
        if (closeBox)
            e.close();
        else
            QTest::mouseClick(Control<QPushButton>(e, "ButtonCancel"), Qt::LeftButton);
        // The close box ends the dialog with 0, the Cancel button with 2.
        QCOMPARE(e.result(), closeBox ? 0 : 2);
    });
    QCOMPARE(w.document().picture1().image(), b);
    QCOMPARE(w.document().picture2().image(), c);
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->image(), a);
    QVERIFY(!w.modified());
    QCOMPARE(w.pictureFolder(), p.folder());
}

// The suggested names come from the snack's file name without its suffix: "cake.pac" gives
// cake1.bmp, cake2.bmp and cake.png. A name the user chooses replaces the suggestion for that
// picture.
void TestPictureEditor::defaultFileNames() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    w.setPictureFolder(p.folder());
    w.RowFileNames[0] = QByteArrayLiteral("cake.pac");
    DialogAnswers dialogs;
    RunEditor(p, [&](TFPicture &e) {
        dialogs.install(e);
        // The queue is empty for the first two loads, so both are cancelled, and each still
        // records a run.
        QTest::mouseClick(Control<QPushButton>(e, "ButtonLoad1"), Qt::LeftButton); // cancelled
        QTest::mouseClick(Control<QPushButton>(e, "ButtonLoad2"), Qt::LeftButton);
        // One answer for the next dialog only. The two image dialogs after it find the queue empty
        // again and are cancelled.
        dialogs.answers = {p.path(QStringLiteral("mine2.bmp"))};
        QTest::mouseClick(Control<QPushButton>(e, "ButtonSave2"), Qt::LeftButton);
        e.ActionImageLoad->trigger();
        e.ActionImageSave->trigger();
        // The dropper is chosen to show, at the second showing, that the tool outlives the dialog
        // while the swatches start afresh.
        QTest::mouseClick(Control<QToolButton>(e, "SpeedButton2"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(e, "ButtonCancel"), Qt::LeftButton);
    });
    // Recorded in the order of use: load 1, load 2, save 2, image load, image save. The indices
    // below follow that order.
    QCOMPARE(dialogs.runs.size(), 5);
    QCOMPARE(dialogs.runs[3].name, QStringLiteral("OpenImageDialog"));
    QCOMPARE(dialogs.runs[3].title, QStringLiteral("透過画像のﾛｰﾄﾞ"));
    QCOMPARE(dialogs.runs[3].proposed, QStringLiteral("cake.png"));
    QCOMPARE(dialogs.runs[3].folder, p.folder());
    QCOMPARE(dialogs.runs[4].name, QStringLiteral("SaveImageDialog"));
    QCOMPARE(dialogs.runs[4].proposed, QStringLiteral("cake.png"));
    QCOMPARE(dialogs.runs[0].name, QStringLiteral("OpenPictureDialog1"));
    QCOMPARE(dialogs.runs[0].title, QStringLiteral("絵ﾌｧｲﾙ1のﾛｰﾄﾞ"));
    QCOMPARE(dialogs.runs[0].proposed, QStringLiteral("cake1.bmp"));
    QCOMPARE(dialogs.runs[0].folder, p.folder());
    QCOMPARE(dialogs.runs[1].proposed, QStringLiteral("cake2.bmp"));
    QCOMPARE(dialogs.runs[2].name, QStringLiteral("SavePictureDialog2"));
    QCOMPARE(dialogs.runs[2].proposed, QStringLiteral("cake2.bmp"));
    QVERIFY(QFileInfo::exists(p.path(QStringLiteral("mine2.bmp"))));

    // A new document keeps the names of the last showing and the user's last choice; the tool stays.
    w.RowFileNames[0].clear();
    dialogs.runs.clear();
    RunEditor(p, [&](TFPicture &e) {
        QVERIFY(Control<QToolButton>(e, "SpeedButton2")->isChecked());
        QCOMPARE(e.swatchColor(true), kWhite);
        QTest::mouseClick(Control<QPushButton>(e, "ButtonSave1"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(e, "ButtonSave2"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(e, "ButtonCancel"), Qt::LeftButton);
    });
    QCOMPARE(dialogs.runs.size(), 2);
    QCOMPARE(dialogs.runs[0].proposed, QStringLiteral("cake1.bmp"));
    // The second picture is offered the name given at its last save, not the one made from the
    // snack's name.
    QCOMPARE(dialogs.runs[1].proposed, QStringLiteral("mine2.bmp"));
}

void TestPictureEditor::dialogPreview() {
    Program p;
    TFPicture &e = p.picture();
    fixture::WriteFile(p.path(QStringLiteral("cake1.bmp")),
                       bmpfixture::Indexed(8, 16, 8, kMaskTable, [](int x, int) { return x % 2; }));
    fixture::WriteFile(p.path(QStringLiteral("note.txt")), "not a picture");
    PictureFileDialog *dialog = e.PictureDialog(TFPicture::OpenPictureDialog1);
    auto *preview = dialog->findChild<QLabel *>(QStringLiteral("preview"));
    QVERIFY(preview);
    // The proposed file shows at once, magnified; a file that is no picture shows nothing.
    dialog->prepare(p.folder(), QStringLiteral("cake1.bmp"));
    QCOMPARE(dialog->directory().absolutePath(), p.folder());
    // 16 x 8 magnified six times is 96 x 48.
    QCOMPARE(preview->pixmap().size(), QSize(96, 48));
    QCOMPARE(preview->pixmap().toImage().pixel(3, 3), kBlack); // six times larger
    // Preview column 9 is source column 9 / 6 = 1, which is white; column 3 above is source column
    // 0, which is black.
    QCOMPARE(preview->pixmap().toImage().pixel(9, 3), kWhite);
    dialog->prepare(p.folder(), QStringLiteral("note.txt"));
    QVERIFY(preview->pixmap().isNull());

    // The image dialogs preview any image Qt reads, transparency included; the bitmap dialogs only bitmaps.
    WritePng(p.path(QStringLiteral("cake.png")),
             Argb(16, 8, [](int x, int) { return x % 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 0, 0); }));
    // The bitmap dialog has to show nothing for a PNG, although Qt itself could read it.
    dialog->prepare(p.folder(), QStringLiteral("cake.png"));
    QVERIFY(preview->pixmap().isNull());
    PictureFileDialog *images = e.PictureDialog(TFPicture::OpenImageDialog);
    auto *imagePreview = images->findChild<QLabel *>(QStringLiteral("preview"));
    images->prepare(p.folder(), QStringLiteral("cake.png"));
    QCOMPARE(imagePreview->pixmap().size(), QSize(96, 48));
    QCOMPARE(imagePreview->pixmap().toImage().pixel(9, 3), kRed);
    // Preview pixel (3, 3) comes from source column 0, which is fully transparent; the magnifying
    // has to keep the alpha.
    QCOMPARE(qAlpha(imagePreview->pixmap().toImage().pixel(3, 3)), 0);
}

void TestPictureEditor::saveDialogRefusesReadOnlyFile() {
    Program p;
    const QString file = p.path(QStringLiteral("locked.bmp"));
    fixture::WriteFile(file, "old");
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Permissions do not bind a superuser. There the refusal cannot be provoked, so the test is
    // skipped.
    if (QFileInfo(file).isWritable())
        QSKIP("this user may write any file");
    PictureFileDialog *dialog = p.picture().PictureDialog(TFPicture::SavePictureDialog1);
    dialog->prepare(p.folder(), QStringLiteral("locked.bmp"));
    // accept() is called without showing the dialog, and a refusal leaves its result at Rejected.
    dialog->accept();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(p.messages().entries().size(), 1);
    // The message begins with the bare file name on a line of its own. The rest of the text is not
    // checked.
    QVERIFY(p.messages().entries()[0].text.startsWith(QStringLiteral("locked.bmp\n")));
}

void TestPictureEditor::saveDialogRefusesMissingFolder() {
    Program p;
    PictureFileDialog *dialog = p.picture().PictureDialog(TFPicture::SavePictureDialog2);
    dialog->prepare(p.folder(), QString());
    // open() returns at once, unlike exec(), so the test can type into the dialog itself.
    dialog->open();
    QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // A relative path: it is taken from the prepared folder, so the missing one is "nosuch" inside
    // it.
    QTest::keyClicks(name, QStringLiteral("nosuch/x"));
    QTest::keyClick(name, Qt::Key_Return);
    // The dialog stays open after the refusal, so that the user can correct the name.
    QVERIFY(dialog->isVisible());
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("絵ﾌｧｲﾙ2のｾｰﾌﾞ"));
    QCOMPARE(p.messages().entries().first().text,
             p.path(QStringLiteral("nosuch")) + QStringLiteral("\nフォルダが見つかりません。"));
    dialog->reject();
    // The refused save must not have made the folder.
    QVERIFY(!QFile::exists(p.path(QStringLiteral("nosuch"))));
}

// A new name typed and Enter while the completion list shows the names it begins: the list goes with
// the dialog, instead of staying up as a popup that swallows the next click in the editor.
void TestPictureEditor::completionListClosesWithDialog() {
    Program p;
    // Any readable bitmap will do: only the two names matter, and both begin with "ap".
    const QByteArray picture = bmpfixture::Rgb24(2, 2, [](int, int) { return qRgb(1, 2, 3); });
    fixture::WriteFile(p.path(QStringLiteral("apple.bmp")), picture);
    fixture::WriteFile(p.path(QStringLiteral("apricot.bmp")), picture);
    PictureFileDialog *dialog = p.picture().PictureDialog(TFPicture::SavePictureDialog1);
    dialog->prepare(p.folder(), QString());
    dialog->open();
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name && name->completer());
    // The completion popup and the typed keys need a dialog that is active and has the focus.
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The list of names is filled in the background; the completion list is made from it.
    auto *names = dialog->findChild<QFileSystemModel *>();
    QVERIFY(names);
    // Typing before both names are listed could leave the completion with nothing to show, so the
    // model is polled first.
    QTRY_VERIFY_WITH_TIMEOUT(names->rowCount(names->index(p.folder())) >= 2, kPatienceMs);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("ap"));
    QTRY_VERIFY_WITH_TIMEOUT(name->completer()->popup()->isVisible(), kPatienceMs);
    // The key goes where a real one would: to the open popup, which hands it to the field.
    QVERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kPatienceMs);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The name typed is what counts: "ap", not a completed "apple" or "apricot". completeBaseName
    // drops the suffix that the dialog may have added.
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).completeBaseName(), QStringLiteral("ap"));
    QVERIFY(!name->completer()->popup()->isVisible());
    // Checks for any popup at all, not just the completion list, since each of them would take the
    // next click.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestPictureEditor::allFilesShowsNamesWithoutDot() {
    Program p;
    fixture::WriteFile(p.path(QStringLiteral("picture")),
                       bmpfixture::Rgb24(2, 2, [](int, int) { return qRgb(1, 2, 3); }));
    fixture::WriteFile(p.path(QStringLiteral("other.bmp")), "x");
    PictureFileDialog *dialog = p.picture().PictureDialog(TFPicture::OpenPictureDialog1);
    dialog->prepare(p.folder(), QString());
    // The last filter is the one with the bare star; a pattern with a dot in it would hide
    // "picture".
    dialog->selectNameFilter(dialog->nameFilters().last());
    dialog->open();
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QVERIFY(list);
    // Collects the rows really visible in the list. A filtered entry can be present in the model
    // and hidden in the view. The names are sorted so that the list's own order does not matter.
    const auto shown = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            if (!list->isRowHidden(row))
                names << list->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    // The folder is read in the background, so the comparison is repeated until it holds or the
    // time is up.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{QStringLiteral("other.bmp"), QStringLiteral("picture")}),
                              kPatienceMs);
    dialog->reject();
}

// A 24-bit file has no colour table, so the picture is converted to the halftone one. The load
// keeps the mask but resets the swatches and rebuilds the palette.
void TestPictureEditor::loadTrueColour() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kBlack; }),
                        Mask(16, 16, [](int x, int y) { return x == 15 && y == 15; }));
    // Another folder than the file's, which makes the change of folder after the load visible.
    e.PictureFolder = QDir::tempPath();
    e.SetSwatch(true, false, kRed);
    const QString file = p.path(QStringLiteral("true.bmp"));
    fixture::WriteFile(file, bmpfixture::Rgb24(16, 16, [](int x, int) {
                           return x < 8 ? qRgb(250, 5, 5) : qRgb(3, 3, 250);
                       }));
    DialogAnswers dialogs;
    dialogs.install(e);
    dialogs.answers = {file};
    QTest::mouseClick(Control<QPushButton>(e, "ButtonLoad1"), Qt::LeftButton);
    QCOMPARE(dialogs.runs.size(), 1);
    QCOMPARE(dialogs.runs[0].folder, QDir::tempPath());

    const Bitmap picture = Picture1(e);
    QCOMPARE(picture.colorTable(), Bitmap::halftoneTable());
    // (250, 5, 5) and (3, 3, 250) are not in the table and become its nearest entries, pure red
    // and pure blue.
    QCOMPARE(picture.pixel(0, 0), kRed);
    QCOMPARE(picture.pixel(15, 0), kBlue);
    QCOMPARE(e.editor().probe().colorTable(), Bitmap::halftoneTable());
    QCOMPARE(Picture2(e).pixel(15, 15), kWhite); // the mask is kept
    QCOMPARE(CellShows(e, 0, 0), kRed);
    // The loaded picture has blue at (15, 15), but the kept mask still hides it.
    QCOMPARE(CellShows(e, 15, 15), kLightGrey);
    QCOMPARE(e.editor().palette()[0], kRed);
    QCOMPARE(e.editor().palette()[1], kBlue);
    QCOMPARE(e.editor().palette()[2], kWhite);
    QCOMPARE(e.swatchColor(true), kWhite); // swatches start again
    QCOMPARE(e.swatchColor(false), kBlack);
    QCOMPARE(e.PictureFolder, p.folder());
    QVERIFY(p.messages().entries().isEmpty());
}

void TestPictureEditor::loadEightBitKeepsTable() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kBlack; }), Opaque16());
    // Three colours that are not the halftone ones, to tell a kept table from a converted one.
    const QVector<QRgb> table = {qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 77, 177)};
    const QString file = p.path(QStringLiteral("odd.bmp"));
    fixture::WriteFile(file,
                       bmpfixture::Indexed(8, 16, 16, table, [](int x, int y) { return (x + 2 * y) % 3; }));
    Choose(e, Control<QPushButton>(e, "ButtonLoad1"), file);
    const Bitmap picture = Picture1(e);
    QCOMPARE(picture.colorTable(), table);
    QCOMPARE(picture.pixel(1, 0), table[1]);
    // Row 0 runs through the indices 0, 1, 2 because (x + 2 * 0) % 3 is x % 3. The palette
    // therefore has the same order as the table.
    QCOMPARE(e.editor().palette()[0], table[0]);
    QCOMPARE(e.editor().palette()[1], table[1]);
    QCOMPARE(e.editor().palette()[2], table[2]);
    QCOMPARE(e.editor().palette()[3], kWhite);
    // A colour now goes to the nearest colour of this table.
    e.SetSwatch(true, false, kRed);
    // Red is not in this table, and of its three colours (200, 100, 50) is the nearest.
    QCOMPARE(e.swatchColor(true), table[1]);
}

void TestPictureEditor::dropOnCanvas_data() {
    // Kept as bytes because a Shift-JIS name is not valid UTF-8 and might not survive being turned
    // into text and back.
    QTest::addColumn<QByteArray>("name"); // as the system's bytes
    QTest::addColumn<QString>("kind");    // "file" holding bytes, "folder" or "FIFO"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("way"); // the load the drop makes: "ロード１", "PNG読込", or none
    const QVector<QRgb> table = {qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 77, 177)};
    const QByteArray bitmap =
        bmpfixture::Indexed(8, 16, 16, table, [](int x, int y) { return (x + 2 * y) % 3; });
    // Seven opaque red columns and thirteen transparent ones, in a size other than the editor's 16
    // x 16.
    QImage image = Argb(20, 10, [](int x, int) { return x < 7 ? qRgba(250, 0, 0, 255) : qRgba(0, 0, 0, 0); });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString file = QStringLiteral("file");
    const QByteArray plain("dropped.bmp");
    const QString load1 = QStringLiteral("ロード１");
    QTest::newRow("bitmap") << plain << file << bitmap << load1;
    QTest::newRow("Shift-JIS name") << kCakeSjis + ".bmp" << file << bitmap << load1;
    QTest::newRow("image with transparency")
        << QByteArray("dropped.png") << file << png << QStringLiteral("PNG読込");
    // Refused as the drag comes in: the pointer says no before anything is dropped.
    QTest::newRow("not a picture") << plain << file << QByteArray("plain text\n") << QString();
    QTest::newRow("not a picture, Shift-JIS name")
        << kCakeSjis + ".bmp" << file << QByteArray("plain text\n") << QString();
    QTest::newRow("image too large for a snack file")
        << QByteArray("big.png") << file << MonoPng(200, 200) << QString();
    QTest::newRow("bitmap too large for a snack file")
        << QByteArray("big.bmp") << file
        << bmpfixture::Indexed(8, 200, 200, table, [](int x, int) { return x % 3; }) << QString();
    QTest::newRow("folder") << plain << QStringLiteral("folder") << QByteArray() << QString();
    QTest::newRow("FIFO") << plain << QStringLiteral("FIFO") << QByteArray() << QString();
}

// A file dropped on the canvas loads as "ロード１" or "PNG読込" does once its dialog is answered; a file
// those would refuse is refused as the drag comes in.
void TestPictureEditor::dropOnCanvas() {
    QFETCH(QByteArray, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, way);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kBlack; }), Opaque16());
    // Black all over. The end of the test checks that the load made it differ, so a drop that did
    // nothing cannot pass.
    const Bitmap before = Picture1(e);
    // The path is put together as bytes, and files are made with native calls, so the name on disk
    // is exactly the one in the row.
    const QByteArray file = QFile::encodeName(p.folder()) + '/' + name;
    // Opening a FIFO to read waits for someone to write to it. The editor has to recognise it as
    // no regular file; otherwise this row would hang instead of failing.
    if (kind == QLatin1String("folder"))
        QCOMPARE(::mkdir(file.constData(), 0700), 0);
    else if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(file.constData(), 0600), 0);
    else
        QVERIFY(fixture::WriteNativeFile(file, bytes));
    // A file manager's URL: the path's bytes percent-encoded.
    QMimeData data;
    // Slashes are left as they are, and each byte of the Shift-JIS name becomes a %XX of its own,
    // so the URL carries the name without loss.
    data.setUrls({QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
    const QPoint at = Control<ImageControl>(e, "Image1")->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Control<ImageControl>(e, "Image1"), &enter);
    // The decision falls on the drag coming in: accepted if the row names a load, refused if the
    // way is empty.
    QCOMPARE(enter.isAccepted(), !way.isEmpty());
    if (way.isEmpty()) {
        // A refusal at this stage is silent: no change and no message box.
        QCOMPARE(Picture1(e).image(), before.image());
        QVERIFY(p.messages().entries().isEmpty());
        return;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Control<ImageControl>(e, "Image1"), &drop);
    // Delivers whatever the drop handler has posted, so that the load is complete before the
    // checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(p.messages().texts(), QStringList());

    // The same load through its dialog, in a second editor, is what the drop must give.
    Program q;
    TFPicture &viaDialog = Open(q, Halftone16([](int, int) { return kBlack; }), Opaque16());
    // The suffix fits neither format. The load has to go by the contents and by the way it was
    // asked for.
    const QString chosen = q.path(QStringLiteral("chosen.file"));
    fixture::WriteFile(chosen, bytes);
    const bool bitmap = way == QStringLiteral("ロード１");
    if (bitmap)
        Choose(viaDialog, Control<QPushButton>(viaDialog, "ButtonLoad1"), chosen);
    else
        Choose(viaDialog, QStringLiteral("ActionImageLoad"), chosen);
    QCOMPARE(q.messages().texts(), QStringList());
    QVERIFY(Picture1(e).image() != before.image());
    QCOMPARE(Picture1(e).toBmp(), Picture1(viaDialog).toBmp());
    QCOMPARE(Picture2(e).toBmp(), Picture2(viaDialog).toBmp());
    QCOMPARE(e.editor().palette(), viaDialog.editor().palette());
    // The step has the name of the load that was made, so an undo reads the same whether the file
    // was dropped or chosen.
    QCOMPARE(e.editor().history().undoText(), way);
    QCOMPARE(e.PictureFolder, p.folder());
    // The dropped file's name becomes the next suggestion of the matching dialog.
    QCOMPARE(e.pictureFileName(bitmap ? TFPicture::OpenPictureDialog1 : TFPicture::OpenImageDialog),
             QFile::decodeName(name));
}

void TestPictureEditor::saveAndLoadBack() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kBlack; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    // The right swatch is transparent, so the right click at (9, 1) changes the mask and leaves
    // black in the picture.
    e.SetSwatch(false, true, kWhite);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(3, 5));
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::RightButton, {}, Centre(9, 1));
    const Bitmap picture = Picture1(e);
    const Bitmap mask = Picture2(e);
    const QString file1 = p.path(QStringLiteral("one.bmp"));
    const QString file2 = p.path(QStringLiteral("two.bmp"));
    Choose(e, Control<QPushButton>(e, "ButtonSave1"), file1);
    Choose(e, Control<QPushButton>(e, "ButtonSave2"), file2);
    // The files hold exactly what toBmp() gives, byte for byte.
    QCOMPARE(fixture::ReadFile(file1), picture.toBmp());
    QCOMPARE(fixture::ReadFile(file2), mask.toBmp());

    // Something else in between, then both loaded back.
    QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(0, 0));
    Choose(e, Control<QPushButton>(e, "ButtonLoad1"), file1);
    Choose(e, Control<QPushButton>(e, "ButtonLoad2"), file2);
    QCOMPARE(Picture1(e).image(), picture.image());
    QCOMPARE(Picture2(e).image(), mask.image());
    QCOMPARE(CellShows(e, 3, 5), kRed);
    QCOMPARE(CellShows(e, 9, 1), kLightGrey);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestPictureEditor::loadMaskBlackensPicture() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x < 4 ? kRed : kBlue; }), Opaque16());
    // Green stands in neither the picture nor the default swatches, so it shows that loading a
    // mask leaves the swatches alone.
    e.SetSwatch(true, false, kGreen);
    const QString file = p.path(QStringLiteral("mask.bmp"));
    // 8 x 8: the mask grows to the picture's size with opaque pixels.
    fixture::WriteFile(file,
                       bmpfixture::Indexed(1, 8, 8, kMaskTable, [](int x, int y) { return x < 4 && y < 4; }));
    Choose(e, Control<QPushButton>(e, "ButtonLoad2"), file);
    QCOMPARE(Picture2(e).width(), 16);
    QCOMPARE(Picture2(e).pixel(0, 0), kWhite);
    // (12, 12) lies outside the 8 x 8 file and has to be filled up as opaque.
    QCOMPARE(Picture2(e).pixel(12, 12), kBlack);
    QCOMPARE(Picture1(e).pixel(0, 0), kBlack);
    // The picture turns black only where the new mask is transparent: (0, 0) does, while (0, 4) is
    // just below that area and stays red.
    QCOMPARE(Picture1(e).pixel(0, 4), kRed);
    QCOMPARE(CellShows(e, 0, 0), kLightGrey);
    // Palette and swatches stay.
    QCOMPARE(e.editor().palette()[0], kRed);
    QCOMPARE(e.swatchColor(true), kGreen);
}

// A picture larger than the canvas goes through the editor, OK and the snack file without being
// cut to the 16 x 16 cells that are shown.
void TestPictureEditor::bigPictureStoredWhole() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    const QVector<QRgb> &halftone = Bitmap::halftoneTable();
    // Seven colours in a pattern that differs from row to row, so cut or shifted rows would be
    // noticed. The same function makes the file and checks the result.
    const auto index = [](int x, int y) { return (x + 3 * y) % 7; };
    const QString file = p.path(QStringLiteral("big.bmp"));
    fixture::WriteFile(file, bmpfixture::Indexed(8, 32, 32, halftone, index));
    RunEditor(p, [&](TFPicture &e) {
        // One transparent cell is set before the load, to show that the mask keeps its pixels
        // while it grows from 16 x 16 to 32 x 32.
        e.SetSwatch(true, true, kWhite);
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(0, 0));
        Choose(e, Control<QPushButton>(e, "ButtonLoad1"), file);
        const Bitmap mask = Picture2(e);
        QCOMPARE(mask.width(), 32);
        QCOMPARE(mask.height(), 32);
        QCOMPARE(mask.pixel(0, 0), kWhite);   // kept
        QCOMPARE(mask.pixel(20, 20), kBlack); // new: opaque
        QCOMPARE(Preview(e).width(), 32);
        // The canvas keeps its size and shows the top left 16 x 16 cells.
        QCOMPARE(Control<ImageControl>(e, "Image1")->image().size(), QSize(193, 193));
        // (15 + 3 * 15) % 7 is 4, so the last visible cell shows halftone entry 4 of the large
        // picture.
        QCOMPARE(CellShows(e, 15, 15), halftone.at(index(15, 15)));
        QTest::mouseClick(Control<QPushButton>(e, "ButtonOk"), Qt::LeftButton);
    });
    const QString path = p.path(QStringLiteral("big.pac"));
    QVERIFY(w.WriteSnackFile(path));
    const QByteArray written = fixture::ReadFile(path);
    int size1 = 0, size2 = 0;
    QVERIFY(LocatePictures(reinterpret_cast<const uint8_t *>(written.constData()), int(written.size()),
                           int(written.size()), size1, size2));
    // 14 bytes of file header, 40 of info header, 256 table entries of 4 bytes and one byte for
    // each pixel: 14 + 40 + 1024 + 1024 = 2102. Rows of 32 bytes need no padding.
    QCOMPARE(size1, 14 + 40 + 1024 + 32 * 32);
    QCOMPARE(size2, 14 + 40 + 1024 + 32 * 32);
    Bitmap picture, mask;
    // In the written file the first picture begins at byte 904, and the mask follows it directly.
    QVERIFY(picture.loadBmp(QByteArrayView(written).sliced(904, size1)));
    QVERIFY(mask.loadBmp(QByteArrayView(written).sliced(904 + size1, size2)));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            QCOMPARE(picture.pixel(x, y), halftone.at(index(x, y)));
    QCOMPARE(mask.pixel(0, 0), kWhite);
    QCOMPARE(mask.pixel(31, 31), kBlack);
}

void TestPictureEditor::damagedFile_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("bytes"); // written to the chosen file; null: the file is in no folder
    QByteArray damaged = bmpfixture::Indexed(8, 16, 16, kMaskTable, [](int, int) { return 0; });
    // The two headers take 54 bytes, so 60 leaves them whole and breaks the file off within the
    // colour table.
    damaged.truncate(60);
    QTest::newRow("load 1, damaged bitmap") << QStringLiteral("ButtonLoad1") << damaged;
    QTest::newRow("load 2, damaged bitmap") << QStringLiteral("ButtonLoad2") << damaged;
    QTest::newRow("load 1, no picture") << QStringLiteral("ButtonLoad1") << QByteArray("just some text\n");
    QTest::newRow("save 1, missing folder") << QStringLiteral("ButtonSave1") << QByteArray();
    QTest::newRow("save 2, missing folder") << QStringLiteral("ButtonSave2") << QByteArray();
    // The eight bytes of the PNG signature with no chunk after them: recognised as PNG, impossible
    // to decode.
    QTest::newRow("PNG読込, damaged PNG")
        << QStringLiteral("ActionImageLoad") << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("PNG読込, no picture")
        << QStringLiteral("ActionImageLoad") << QByteArray("just some text\n");
    QTest::newRow("PNG保存, missing folder") << QStringLiteral("ActionImageSave") << QByteArray();
}

void TestPictureEditor::damagedFile() {
    QFETCH(QString, button);
    QFETCH(QByteArray, bytes);
    Program p;
    // The pictures are given some content so that one lost in a failed load would show.
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x < 4 ? kRed : kBlue; }),
                        Mask(16, 16, [](int x, int) { return x == 9; }));
    e.PictureFolder = QDir::tempPath();
    // For the rows without contents the path leads into a folder that does not exist, which makes
    // the save fail. isNull() is the test, since it tells "no file" from a file that is merely
    // empty.
    QString file = p.path(QStringLiteral("missing/bad.bmp"));
    if (!bytes.isNull()) {
        file = p.path(QStringLiteral("bad.bmp"));
        fixture::WriteFile(file, bytes);
    }
    // Taken before the attempt. After the message the pictures, the canvas and the folder have to
    // be unchanged.
    const QImage b = e.picture().image();
    const QImage c = e.mask().image();
    const QImage canvas = Control<ImageControl>(e, "Image1")->image();
    Choose(e, button, file);
    // Exactly one box, with the error icon and the file's full path in its text.
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries()[0].caption, QStringLiteral("Tastrell２．０"));
    QCOMPARE(p.messages().entries()[0].icon, MsgIcon::Error);
    QVERIFY(p.messages().entries()[0].text.contains(file));
    QCOMPARE(e.picture().image(), b);
    QCOMPARE(e.mask().image(), c);
    QCOMPARE(Control<ImageControl>(e, "Image1")->image(), canvas);
    QCOMPARE(e.PictureFolder, QDir::tempPath());
}

// Has a foreign reader open the saved file, so a mistake that the program's own writer and reader
// share would still be found.
void TestPictureEditor::savedBitmapReadByOtherProgram() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kBlack; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    e.SetSwatch(false, false, kBlue);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(3, 5));
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::RightButton, {}, Centre(10, 2));
    const QString file = p.path(QStringLiteral("other.bmp"));
    Choose(e, Control<QPushButton>(e, "ButtonSave1"), file);
    QVERIFY(QFileInfo::exists(file));

    // Python's imaging library reads the pixels; ImageMagick's identify at least the picture's shape.
    QProcess reader;
    const QString python = QStringLiteral("/usr/bin/python3");
    // The interpreter may be there without the imaging module, so importing it is tried first; an
    // exit code of 0 means it can be used.
    if (QFileInfo::exists(python) &&
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0) {
        reader.start(python,
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                     "rgb = im.convert('RGB')\n"
                                     "print(im.format, im.mode, im.size[0], im.size[1], "
                                     "rgb.getpixel((3, 5)), rgb.getpixel((10, 2)), rgb.getpixel((0, 15)))"),
                      file});
        QVERIFY(reader.waitForFinished());
        QCOMPARE(reader.exitCode(), 0);
        // The P is the module's name for a palette image. The three pixels are the red cell, the
        // blue cell and an untouched black one.
        QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
                 QStringLiteral("BMP P 16 16 (255, 0, 0) (0, 0, 255) (0, 0, 0)"));
        return;
    }
    // The second choice can tell only the format, the size and the depth of the file, not the
    // colours of single pixels.
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        QSKIP("neither Python's imaging library nor ImageMagick's identify is installed");
    reader.start(identify, {QStringLiteral("-format"), QStringLiteral("%m %w %h %z"), file});
    QVERIFY(reader.waitForFinished());
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QStringLiteral("BMP3 16 16 8"));
}

void TestPictureEditor::undoRedo_data() {
    // The row's action is a word that undoRedo looks up in its chain of comparisons; a word not
    // listed there fails the test.
    QTest::addColumn<QString>("action");
    QTest::newRow("pencil click") << QStringLiteral("click");
    QTest::newRow("pencil stroke over four cells") << QStringLiteral("stroke");
    QTest::newRow("transparent stroke with the right button") << QStringLiteral("transparent");
    QTest::newRow("ロード１ with another colour table and size") << QStringLiteral("load1");
    QTest::newRow("ロード２") << QStringLiteral("load2");
    QTest::newRow("PNG読込") << QStringLiteral("imageLoad");
    QTest::newRow("paste") << QStringLiteral("paste");
    QTest::newRow("黒→背景") << QStringLiteral("blackToBackground");
    QTest::newRow("swatch colour dialog") << QStringLiteral("swatchDialog");
    QTest::newRow("palette colour dialog") << QStringLiteral("paletteDialog");
}

// Performs one action, checks that it left exactly one step, and then goes back and forth over it
// by each shortcut and button, comparing whole snapshots.
void TestPictureEditor::undoRedo() {
    QFETCH(QString, action);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int y) { return x == 2 && y == 3 ? kBlack : kGreen; }),
                        Mask(16, 16, [](int x, int) { return x == 9; }));
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kRed);
    e.SetSwatch(false, true, kWhite);
    e.RunColorDialog = [](QColorDialog &dialog) {
        dialog.setCurrentColor(QColor(kBlue));
        return true;
    };
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    // One path for each kind of file. Its suffix says nothing about the contents.
    const QString file = p.path(QStringLiteral("in.file"));
    QGuiApplication::clipboard()->clear();
    // Taken after the swatches are set: setting them is preparation and leaves no step, as the
    // next check confirms.
    const EditorSnapshot beforeAction = Snapshot(e);
    QCOMPARE(e.editor().history().count(), 0);
    QVERIFY(!e.ActionUndo->isEnabled());

    if (action == QLatin1String("click")) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, Centre(4, 5));
    } else if (action == QLatin1String("stroke")) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(1, 1));
        Drag(canvas, Centre(2, 1), Qt::LeftButton);
        Drag(canvas, Centre(3, 1), Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, Centre(4, 1));
        // The actions carry a check of their own here and there. Without it, one that silently
        // failed would surface only as a puzzling comparison further down.
        QCOMPARE(Picture1(e).pixel(4, 1), kRed);
    } else if (action == QLatin1String("transparent")) {
        QTest::mousePress(canvas, Qt::RightButton, {}, Centre(6, 6));
        Drag(canvas, Centre(6, 7), Qt::RightButton);
        QTest::mouseRelease(canvas, Qt::RightButton, {}, Centre(6, 7));
    } else if (action == QLatin1String("load1")) {
        const QVector<QRgb> table = {qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 77, 177)};
        fixture::WriteFile(file,
                           bmpfixture::Indexed(8, 20, 12, table, [](int x, int y) { return (x + y) % 3; }));
        Choose(e, Control<QPushButton>(e, "ButtonLoad1"), file);
        QCOMPARE(Picture1(e).colorTable(), table);
    } else if (action == QLatin1String("load2")) {
        fixture::WriteFile(file,
                           bmpfixture::Indexed(8, 16, 16, kMaskTable, [](int x, int) { return x < 3; }));
        Choose(e, Control<QPushButton>(e, "ButtonLoad2"), file);
        QCOMPARE(Picture1(e).pixel(0, 0), kBlack);
    } else if (action == QLatin1String("imageLoad")) {
        WritePng(file,
                 Argb(10, 20, [](int x, int) { return x < 5 ? qRgba(250, 0, 0, 255) : qRgba(0, 0, 0, 0); }));
        Choose(e, QStringLiteral("ActionImageLoad"), file);
        QCOMPARE(Picture1(e).width(), 10);
    } else if (action == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setImage(Argb(3, 3, [](int, int) { return qRgba(0, 0, 255, 255); }));
        Keys(e, QKeySequence::Paste);
        QCOMPARE(Picture1(e).width(), 3);
    } else if (action == QLatin1String("blackToBackground")) {
        QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton);
    } else if (action == QLatin1String("swatchDialog")) {
        DoubleClick(Control<ImageControl>(e, "ImageLeft"), Qt::LeftButton, QPoint(20, 14));
        QCOMPARE(e.swatchColor(true), kBlue);
    } else if (action == QLatin1String("paletteDialog")) {
        Hover(Control<ImageControl>(e, "ImagePalette"), PaletteCentre(0));
        DoubleClick(Control<ImageControl>(e, "ImagePalette"), Qt::LeftButton, PaletteCentre(0));
        QCOMPARE(e.editor().palette()[0], kBlue);
    } else {
        QFAIL("unknown action");
    }
    QVERIFY(p.messages().entries().isEmpty());
    // A copy, because the state that an undo must reach differs from the starting state in one of
    // the rows.
    EditorSnapshot before = beforeAction;
    const EditorSnapshot after = Snapshot(e);
    if (action == QLatin1String("paletteDialog")) {
        // The clicks of the double click picked the cell's colour into the left swatch: no step.
        before.left = after.left;
        before.leftTransparent = after.leftTransparent;
    }
    // Guards against an action without effect, for which the comparisons of "before" and "after"
    // below would mean little.
    QVERIFY(after.picture != before.picture || after.mask != before.mask || after.palette != before.palette ||
            after.left != before.left);
    QCOMPARE(e.editor().history().count(), 1);
    QVERIFY(e.ActionUndo->isEnabled());
    QVERIFY(!e.ActionRedo->isEnabled());

    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    CompareSnapshots(Snapshot(e), before);
    // A failed QCOMPARE in CompareSnapshots returns from that helper only, so the test has to stop
    // itself.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!e.ActionUndo->isEnabled());
    QVERIFY(e.ActionRedo->isEnabled());
    Keys(e, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    CompareSnapshots(Snapshot(e), after);
    if (QTest::currentTestFailed())
        return;
    // The shortcuts have been used once by now; from here the toolbar buttons take turns with
    // them.
    QTest::mouseClick(Control<QToolButton>(e, "ButtonUndo"), Qt::LeftButton);
    CompareSnapshots(Snapshot(e), before);
    if (QTest::currentTestFailed())
        return;
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Y));
    CompareSnapshots(Snapshot(e), after);
    if (QTest::currentTestFailed())
        return;
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QTest::mouseClick(Control<QToolButton>(e, "ButtonRedo"), Qt::LeftButton);
    CompareSnapshots(Snapshot(e), after);
}

void TestPictureEditor::historyEmptyAtEachShowing() {
    Program p;
    p.main().OpenSnack(QByteArray());
    // The first showing ends with OK, the second with Cancel. Each leaves one step to undo and one
    // to redo, which the next showing must not find.
    for (int showing = 0; showing < 2; ++showing)
        RunEditor(p, [&](TFPicture &e) {
            QVERIFY(QTest::qWaitForWindowActive(&e));
            QCOMPARE(e.editor().history().count(), 0);
            QVERIFY(!e.ActionUndo->isEnabled() && !e.ActionRedo->isEnabled());
            QVERIFY(!Control<QToolButton>(e, "ButtonUndo")->isEnabled() &&
                    !Control<QToolButton>(e, "ButtonRedo")->isEnabled());
            // Ctrl+Z with an empty history changes nothing.
            const QByteArray picture = Picture1(e).toBmp();
            Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
            QCOMPARE(Picture1(e).toBmp(), picture);
            // The column moves with the showing. After the OK the first showing's white cell is
            // part of the document, and painting white on white again would add no step.
            QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(showing, 0));
            QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(showing, 1));
            QCOMPARE(e.editor().history().count(), 2);
            Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
            // The second of the two clicks is undone, so the dialog closes with both lists in use.
            QVERIFY(e.ActionRedo->isEnabled());
            QTest::mouseClick(showing == 0 ? Control<QPushButton>(e, "ButtonOk")
                                           : Control<QPushButton>(e, "ButtonCancel"),
                              Qt::LeftButton);
        });
}

// A red click at (1, 1) is followed by a blue stroke over (1, 1) and (2, 1), which is undone. OK
// has to store the red cell and the black one beside it.
void TestPictureEditor::okAfterUndoTakesCurrentState() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    RunEditor(p, [&](TFPicture &e) {
        QVERIFY(QTest::qWaitForWindowActive(&e));
        e.SetSwatch(true, false, kRed);
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(1, 1));
        e.SetSwatch(true, false, kBlue);
        QTest::mousePress(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(1, 1));
        // No move in between: the release at (2, 1) extends the stroke by itself.
        QTest::mouseRelease(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(2, 1));
        Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QTest::mouseClick(Control<QPushButton>(e, "ButtonOk"), Qt::LeftButton);
    });
    QCOMPARE(w.document().picture1().pixel(1, 1), kRed);
    QCOMPARE(w.document().picture1().pixel(2, 1), kBlack);
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->bitmap().pixel(1, 1), kRed);
}

void TestPictureEditor::cancelAfterUndoAndRedoStoresNothing() {
    Program p;
    TFMain &w = p.main();
    w.OpenSnack(QByteArray());
    const QImage b = w.document().picture1().image();
    const QImage c = w.document().picture2().image();
    const QImage a = w.findChild<ImageControl *>(QStringLiteral("ImageA"))->image();
    RunEditor(p, [&](TFPicture &e) {
        QVERIFY(QTest::qWaitForWindowActive(&e));
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(0, 0));
        // The earlier click painted (0, 0) white. This turns the remaining black cells
        // transparent, so both steps change something.
        QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton);
        QCOMPARE(e.editor().history().count(), 2);
        Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
        // After the undo and the redo the editor's pictures differ from the document again, which
        // makes the cancel worth testing.
        Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Y));
        QTest::mouseClick(Control<QPushButton>(e, "ButtonCancel"), Qt::LeftButton);
    });
    QCOMPARE(w.document().picture1().image(), b);
    QCOMPARE(w.document().picture2().image(), c);
    QCOMPARE(w.findChild<ImageControl *>(QStringLiteral("ImageA"))->image(), a);
    QVERIFY(!w.modified());
}

void TestPictureEditor::undoDuringStrokeEndsIt() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kRed);
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(1, 1));
    Drag(canvas, Centre(2, 1), Qt::LeftButton);
    // Undo while the button is down first closes the stroke as a step and then takes it back, so
    // both painted cells are green again.
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(e.editor().drawingButton(), 0);
    QCOMPARE(Picture1(e).pixel(1, 1), kGreen);
    QCOMPARE(Picture1(e).pixel(2, 1), kGreen);
    // The button still held paints no more; the redo brings the stroke back.
    Drag(canvas, Centre(3, 1), Qt::LeftButton);
    QCOMPARE(Picture1(e).pixel(3, 1), kGreen);
    // Nor does its release, which would otherwise paint a cell and drop the redo.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, Centre(3, 1));
    QCOMPARE(Picture1(e).pixel(3, 1), kGreen);
    // Still possible only because the late move and release recorded nothing: a new step would
    // have cleared the redo.
    QVERIFY(e.ActionRedo->isEnabled());
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(Picture1(e).pixel(1, 1), kRed);
    QCOMPARE(Picture1(e).pixel(2, 1), kRed);
    // The stroke is there once, not split into a part before the undo and a part after it.
    QCOMPARE(e.editor().history().count(), 1);
}

void TestPictureEditor::pasteDuringStrokeEndsIt() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kRed);
    QGuiApplication::clipboard()->setImage(Argb(16, 16, [](int, int) { return qRgba(0, 0, 255, 255); }));
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(1, 1));
    Drag(canvas, Centre(2, 1), Qt::LeftButton);
    // The unfinished stroke becomes a step of its own before the paste makes the next one.
    Keys(e, QKeySequence::Paste);
    QCOMPARE(Picture1(e).pixel(1, 1), kBlue);
    // The button still held paints no more on the pasted picture, nor does its release.
    Drag(canvas, Centre(3, 1), Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, Centre(3, 1));
    // Blue is the pasted colour. Red here would mean that the old stroke had gone on over the new
    // picture.
    QCOMPARE(Picture1(e).pixel(3, 1), kBlue);
    // Two steps, undone one after the other: the paste, then the stroke.
    QCOMPARE(e.editor().history().count(), 2);
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(Picture1(e).pixel(1, 1), kRed);
    QCOMPARE(Picture1(e).pixel(2, 1), kRed);
    // A cell the stroke did not touch has its old green, so the undo brought back the whole
    // picture and not only the stroke.
    QCOMPARE(Picture1(e).pixel(5, 5), kGreen);
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(Picture1(e).pixel(1, 1), kGreen);
    QCOMPARE(Picture1(e).pixel(2, 1), kGreen);
}

void TestPictureEditor::unchangedActionsAddNoStep() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kRed; }), Opaque16());
    e.SetSwatch(true, false, kRed);
    QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(1, 1)); // red on red
    QTest::mouseClick(Control<QPushButton>(e, "Button1"), Qt::LeftButton); // no black pixel: mask unchanged
    e.RunColorDialog = [](QColorDialog &dialog) {
        dialog.setCurrentColor(QColor(kRed));
        return true;
    };
    DoubleClick(Control<ImageControl>(e, "ImageLeft"), Qt::LeftButton,
                QPoint(20, 14)); // the colour it already has
    // Clicking, turning black to background and choosing a colour each ended where it began. A
    // step for any of them would make Ctrl+Z seem to do nothing.
    QCOMPARE(e.editor().history().count(), 0);
}

void TestPictureEditor::imageLoadMapsColoursAndAlpha() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kGreen; }), Opaque16());
    e.PictureFolder = QDir::tempPath();
    e.SetSwatch(true, false, kRed);
    QDir(p.folder()).mkdir(QStringLiteral("pngs"));
    const QString file = p.path(QStringLiteral("pngs/cake.png"));
    // Opaque colours off the table go to the nearest table colour; alpha below half is transparent.
    WritePng(file, Argb(16, 16, [](int x, int y) {
                 // Row 0 is an opaque red off the table, row 1 a blue with alpha 128, row 2 a
                 // white with alpha 127. Below them the left half is fully transparent and the
                 // right half a light grey.
                 if (y == 0)
                     return qRgba(250, 2, 3, 255);
                 if (y == 1)
                     return qRgba(0, 0, 250, 128);
                 if (y == 2)
                     return qRgba(255, 255, 255, 127);
                 return x < 8 ? qRgba(0, 0, 0, 0) : qRgba(200, 210, 190, 255);
             }));
    DialogAnswers dialogs;
    dialogs.install(e);
    dialogs.answers = {file};
    e.ActionImageLoad->trigger();
    QCOMPARE(dialogs.runs.size(), 1);
    QCOMPARE(dialogs.runs[0].name, QStringLiteral("OpenImageDialog"));
    QCOMPARE(dialogs.runs[0].folder, QDir::tempPath());

    const Bitmap picture = Picture1(e);
    const Bitmap mask = Picture2(e);
    QCOMPARE(picture.colorTable(), Bitmap::halftoneTable());
    QCOMPARE(picture.pixel(0, 0), kRed);
    QCOMPARE(picture.pixel(5, 1), kBlue);
    // (200, 210, 190) becomes the table's (204, 204, 204).
    QCOMPARE(picture.pixel(15, 5), qRgb(204, 204, 204));
    QCOMPARE(mask.pixel(0, 0), kBlack);
    // Alpha 128 still counts as opaque, while the 127 of row 2 is transparent: the limit lies
    // between these two.
    QCOMPARE(mask.pixel(0, 1), kBlack);
    for (QPoint transparent : {QPoint(0, 2), QPoint(15, 2), QPoint(7, 9)}) {
        QCOMPARE(mask.pixel(transparent.x(), transparent.y()), kWhite);
        // The white given under alpha 127 is not kept. The picture is black wherever the mask is
        // transparent, as after each other load.
        QCOMPARE(picture.pixel(transparent.x(), transparent.y()), kBlack);
        QCOMPARE(CellShows(e, transparent.x(), transparent.y()), kLightGrey);
    }
    QCOMPARE(CellShows(e, 0, 0), kRed);
    QCOMPARE(e.editor().palette()[0], kRed);
    QCOMPARE(e.editor().palette()[1], kBlue);
    QCOMPARE(e.swatchColor(true), kRed); // the colour table is the same: the swatches stay
    QCOMPARE(e.PictureFolder, p.path(QStringLiteral("pngs")));
    QVERIFY(p.messages().entries().isEmpty());
}

void TestPictureEditor::imageSaveWritesAlpha() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x < 8 ? kRed : kBlue; }),
                        Mask(16, 16, [](int x, int y) { return x == 3 && y == 4; }));
    const QString file = p.path(QStringLiteral("out.png"));
    // The file exists beforehand, so the save has to replace its contents.
    fixture::WriteFile(file, "old contents");
    Choose(e, QStringLiteral("ActionImageSave"), file);
    QVERIFY(p.messages().entries().isEmpty());
    QImage back;
    QVERIFY(back.load(file, "PNG"));
    // PNG may come back in an indexed or other format. Converting it makes the colours and the
    // alpha comparable.
    back = back.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(back.size(), QSize(16, 16));
    QCOMPARE(back.pixel(0, 0), kRed);
    QCOMPARE(back.pixel(15, 15), kBlue);
    QCOMPARE(qAlpha(back.pixel(3, 4)), 0);
    QCOMPARE(e.PictureFolder, p.folder());
    // Saving changes neither picture and so leaves no step.
    QCOMPARE(e.editor().history().count(), 0);
}

void TestPictureEditor::copyPutsImageWithAlpha() {
    Program p;
    // Black under the transparent column, as every load leaves it.
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x == 0 ? kBlack : kRed; }),
                        Mask(16, 16, [](int x, int) { return x == 0; }));
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // Emptied first, so that the image found afterwards can only come from the copy.
    QGuiApplication::clipboard()->clear();
    Keys(e, QKeySequence::Copy);
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(copied.size(), QSize(16, 16));
    QCOMPARE(qAlpha(copied.pixel(0, 7)), 0);
    QCOMPARE(copied.pixel(1, 7), kRed);
    // Pasted back, the pictures are the same.
    const QByteArray picture = Picture1(e).toBmp();
    const QByteArray mask = Picture2(e).toBmp();
    Keys(e, QKeySequence::Paste);
    QCOMPARE(Picture1(e).toBmp(), picture);
    QCOMPARE(Picture2(e).toBmp(), mask);
    // The paste gave the same pictures, so it counts as no change and adds no step.
    QCOMPARE(e.editor().history().count(), 0);
}

void TestPictureEditor::pasteWithoutImage_data() {
    // An empty clipboard and one with text only are treated alike: nothing happens, and no message
    // appears.
    QTest::addColumn<bool>("text");
    QTest::newRow("empty clipboard") << false;
    QTest::newRow("text on the clipboard") << true;
}

void TestPictureEditor::pasteWithoutImage() {
    QFETCH(bool, text);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kRed; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    QGuiApplication::clipboard()->clear();
    if (text)
        QGuiApplication::clipboard()->setText(QStringLiteral("ケーキ"));
    // The whole state is compared, so a paste that merely reset the swatches or the palette would
    // be noticed too.
    const EditorSnapshot before = Snapshot(e);
    Keys(e, QKeySequence::Paste);
    CompareSnapshots(Snapshot(e), before);
    QCOMPARE(e.editor().history().count(), 0);
    QVERIFY(p.messages().entries().isEmpty());
}

void TestPictureEditor::pasteTooLarge() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kRed; }), Opaque16());
    // One pixel wider than the 4096 that rotationThatWouldNotFitIsRefused shows to fit, so only
    // the width is at fault here.
    QImage huge(4097, 2, QImage::Format_ARGB32);
    huge.fill(kBlue);
    QGuiApplication::clipboard()->setImage(huge);
    const EditorSnapshot before = Snapshot(e);
    // Triggered directly, so the window need not be active as it must be for the shortcut.
    e.ActionPaste->trigger();
    CompareSnapshots(Snapshot(e), before);
    QCOMPARE(p.messages().texts(),
             QStringList{TooLargeText(QStringLiteral("クリップボードの絵は"), 4097, 2)});
    QCOMPARE(p.messages().entries()[0].icon, MsgIcon::Error);
    QCOMPARE(e.editor().history().count(), 0);
}

// Each row gives a start grid, the input to send, the grid expected afterwards and the name of the
// undo step. Grids are lists of strings with one letter for each cell.
void TestPictureEditor::tools_data() {
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QString>("step");
    // Makes a closure that presses one shortcut. The sequence is captured by value because the
    // closure runs long after this function has returned.
    const auto keys = [](QKeySequence k) { return [k](TFPicture &e) { Press(e, k); }; };
    // Joins two actions into a Drive. To chain three, the inner Drive is opened with .run, since
    // the arguments are plain functions.
    const auto then = [](std::function<void(TFPicture &)> a, std::function<void(TFPicture &)> b) {
        return Drive{[a, b](TFPicture &e) {
            a(e);
            b(e);
        }};
    };
    // Keeps just the pointer to the name, which is sound for the string literals passed here.
    const auto button = [](const char *name) {
        return [name](TFPicture &e) {
            QTest::mouseClick(e.findChild<QToolButton *>(QLatin1String(name)), Qt::LeftButton);
        };
    };
    const QKeySequence M(Qt::Key_M), G(Qt::Key_G), L(Qt::Key_L), U(Qt::Key_U);
    const auto rows = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *r : list)
            out << QString::fromLatin1(r);
        return out;
    };
    // Every row starts with yellow on the left and the transparent marker on the right.
    // kOdd:  RR.BB / R.RBB / RRRKx
    QTest::newRow("pencil, left and right mirrored (M)") << kOdd << then(keys(M), [](TFPicture &e) {
        ClickCell(e, {0, 0});
    }) << rows({"YR.BY", "R.RBB", "RRRKx"}) << QStringLiteral("ペン");
    // With both mirrors on, (0, 0) and (1, 0) also stand for columns 4 and 3 and for row 2. Eight
    // cells get the transparent marker; the middle column and the middle row have none.
    QTest::newRow("pencil stroke, both mirrors, transparent marker (right button)")
        << kOdd
        << then(then(keys(M), keys(QKeySequence(Qt::SHIFT | Qt::Key_M))).run,
                [](TFPicture &e) {
                    DragCells(e, {0, 0}, {1, 0}, Qt::RightButton);
                })
        << rows({".....", "R.RBB", "..R.."}) << QStringLiteral("ペン");
    // The reds are connected along their sides round the transparent cell in the middle, so all
    // seven are filled from (0, 0).
    QTest::newRow("fill (G)") << kOdd
                              << then(keys(G),
                                      [](TFPicture &e) {
                                          ClickCell(e, {0, 0});
                                      })
                              << rows({"YY.BB", "Y.YBB", "YYYKx"}) << QStringLiteral("塗りつぶし");
    // The click is on one transparent cell. With Shift the other two follow, though they do not
    // touch it, and the one written x is among them.
    QTest::newRow("fill every transparent cell (Shift+click)")
        << kOdd
        << then(button("ToolFill"),
                [](TFPicture &e) {
                    ClickCell(e, {2, 0}, Qt::LeftButton, Qt::ShiftModifier);
                })
        << rows({"RRYBB", "RYRBB", "RRRKY"}) << QStringLiteral("塗りつぶし");
    QTest::newRow("fill with the transparent marker (right button)")
        << kOdd
        << then(keys(G),
                [](TFPicture &e) {
                    ClickCell(e, {3, 0}, Qt::RightButton);
                })
        << rows({"RR...", "R.R..", "RRRKx"}) << QStringLiteral("塗りつぶし");
    // The click at (3, 2) fills the single K. Its mirror image, (1, 2), belongs to the reds, so
    // that region is filled in the same step.
    QTest::newRow("fill, left and right mirrored")
        << kOdd
        << then(then(keys(M), keys(G)).run,
                [](TFPicture &e) {
                    ClickCell(e, {3, 2});
                })
        << rows({"YY.BB", "Y.YBB", "YYYYx"}) << QStringLiteral("塗りつぶし");
    // From (0, 0) to (4, 2) the line takes the cells (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    QTest::newRow("line (L)") << kOdd
                              << then(keys(L),
                                      [](TFPicture &e) {
                                          DragCells(e, {0, 0}, {4, 2});
                                      })
                              << rows({"YR.BB", "RYYBB", "RRRYY"}) << QStringLiteral("直線");
    // The drag goes four cells across and one down. Shift straightens it to the row where it
    // began.
    QTest::newRow("line made flat (Shift)") << kOdd << then(keys(L), [](TFPicture &e) {
        DragCells(e, {0, 1}, {4, 2}, Qt::LeftButton, Qt::ShiftModifier);
    }) << rows({"RR.BB", "YYYYY", "RRRKx"}) << QStringLiteral("直線");
    QTest::newRow("line, top and bottom mirrored")
        << kOdd
        << then(then(keys(QKeySequence(Qt::SHIFT | Qt::Key_M)), button("ToolLine")).run,
                [](TFPicture &e) {
                    DragCells(e, {0, 0}, {2, 0});
                })
        << rows({"YYYBB", "R.RBB", "YYYKx"}) << QStringLiteral("直線");
    // Only the border is drawn: (2, 1) inside the rectangle keeps its red.
    QTest::newRow("rectangle (U)") << kOdd
                                   << then(keys(U),
                                           [](TFPicture &e) {
                                               DragCells(e, {1, 0}, {3, 2});
                                           })
                                   << rows({"RYYYB", "RYRYB", "RYYYx"}) << QStringLiteral("四角");
    QTest::newRow("filled rectangle (U twice), transparent marker")
        << kOdd
        << then(then(keys(U), keys(U)).run,
                [](TFPicture &e) {
                    DragCells(e, {0, 0}, {1, 1}, Qt::RightButton);
                })
        << rows({"...BB", "..RBB", "RRRKx"}) << QStringLiteral("塗り四角");
    // The drag is 3 cells wide and 2 high. Shift makes both sides 3, so the square reaches row 2,
    // and its middle stays transparent.
    QTest::newRow("square (Shift)")
        << kOdd
        << then(button("ToolRectangle"),
                [](TFPicture &e) {
                    DragCells(e, {0, 0}, {2, 1}, Qt::LeftButton, Qt::ShiftModifier);
                })
        << rows({"YYYBB", "Y.YBB", "YYYKx"}) << QStringLiteral("四角");
    QTest::newRow("flip horizontally (Shift+H)")
        << kOdd << Drive{keys(QKeySequence(Qt::SHIFT | Qt::Key_H))} << rows({"BB.RR", "BBR.R", "xKRRR"})
        << QStringLiteral("左右反転");
    QTest::newRow("flip vertically (button)")
        << kOdd << Drive{button("ButtonFlipVertical")} << rows({"RRRKx", "R.RBB", "RR.BB"})
        << QStringLiteral("上下反転");
    // Turning swaps the sides, 5 x 3 to 3 x 5. The old last column, read from top to bottom,
    // becomes the first row: B, B, x.
    QTest::newRow("rotate left (Ctrl+Shift+Left)")
        << kOdd << Drive{keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left))}
        << rows({"BBx", "BBK", ".RR", "R.R", "RRR"}) << QStringLiteral("左に回転");
    // The other way round, the old first column is read from bottom to top for the new first row.
    QTest::newRow("rotate right (button)")
        << kOdd << Drive{button("ButtonRotateRight")} << rows({"RRR", "R.R", "RR.", "KBB", "xBB"})
        << QStringLiteral("右に回転");
    // What leaves on one side comes in on the other: "RR.BB" becomes "R.BBR", and no cell is lost.
    QTest::newRow("shift left (Left)") << kOdd << Drive{keys(QKeySequence(Qt::Key_Left))}
                                       << rows({"R.BBR", ".RBBR", "RRKxR"}) << QStringLiteral("ずらす");
    QTest::newRow("shift right (button)") << kOdd << Drive{button("ButtonShiftRight")}
                                          << rows({"BRR.B", "BR.RB", "xRRRK"}) << QStringLiteral("ずらす");
    QTest::newRow("shift up (Up)") << kOdd << Drive{keys(QKeySequence(Qt::Key_Up))}
                                   << rows({"R.RBB", "RRRKx", "RR.BB"}) << QStringLiteral("ずらす");
    QTest::newRow("shift down (button)") << kOdd << Drive{button("ButtonShiftDown")}
                                         << rows({"RRRKx", "RR.BB", "R.RBB"}) << QStringLiteral("ずらす");
    // The right swatch is the transparent marker, so all three transparent cells take the left
    // colour, the x included.
    QTest::newRow("replace the right colour with the left (Shift+R)")
        << kOdd << Drive{keys(QKeySequence(Qt::SHIFT | Qt::Key_R))} << rows({"RRYBB", "RYRBB", "RRRKY"})
        << QStringLiteral("色の置き換え");
    // The dropper's right click on (3, 0) makes blue the right colour, and the replacement then
    // turns the four blue cells yellow.
    QTest::newRow("replace a colour picked with the dropper (I, right click)")
        << kOdd
        << then(then(keys(QKeySequence(Qt::Key_I)),
                     [](TFPicture &e) {
                         ClickCell(e, {3, 0}, Qt::RightButton);
                     })
                    .run,
                button("ButtonReplaceColour"))
        << rows({"RR.YY", "R.RYY", "RRRKx"}) << QStringLiteral("色の置き換え");
    // Larger than the canvas: the tools reach the cells it does not show.
    QStringList wide = picturegrid::Filled(20, 18, QLatin1Char('R'));
    // A blue wall in column 12, from the top row to the bottom one, cuts the red into two regions.
    for (QString &row : wide)
        row[12] = QLatin1Char('B');
    QStringList filled = wide;
    // Columns 0 to 11 are filled over all 18 rows, two more than the canvas shows. Columns 13 to
    // 19 lie behind the wall and stay red.
    for (QString &row : filled)
        row.replace(0, 12, QString(12, QLatin1Char('Y')));
    QTest::newRow("fill on a 20 x 18 picture") << wide << then(keys(G), [](TFPicture &e) {
        ClickCell(e, {0, 0});
    }) << filled << QStringLiteral("塗りつぶし");
    QStringList mirrored = wide;
    mirrored[3][1] = QLatin1Char('Y');
    // The mirror goes by the picture's width of 20, not by the 16 columns shown: column 1 pairs
    // with 19 - 1 = 18, which is outside the canvas.
    mirrored[3][18] = QLatin1Char('Y');
    QTest::newRow("pencil mirrored on a 20 x 18 picture") << wide << then(keys(M), [](TFPicture &e) {
        ClickCell(e, {1, 3});
    }) << mirrored << QStringLiteral("ペン");
}

// Each tool and action on the real dialog, driven by its key or its button: both pictures byte for byte
// as a save stores them, then undone and redone as one step.
void TestPictureEditor::tools() {
    QFETCH(QStringList, start);
    QFETCH(Drive, drive);
    QFETCH(QStringList, result);
    QFETCH(QString, step);
    Program p;
    const picturegrid::Pictures before = picturegrid::Grid(start);
    const picturegrid::Pictures expected = picturegrid::Grid(result);
    TFPicture &e = Open(p, before.picture, before.mask);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // Both swatches are set on each run, for the letters of the expected grids depend on them.
    e.SetSwatch(true, false, picturegrid::Colour(QLatin1Char('Y')));
    e.SetSwatch(false, true, kWhite);

    drive.run(e);
    // Compared as letters first, because a failure here is far easier to read than one in the
    // stored bytes below.
    QCOMPARE(picturegrid::Rows(Picture1(e), Picture2(e)), result);
    QCOMPARE(StoredPictureBytes(Picture1(e)), StoredPictureBytes(expected.picture));
    QCOMPARE(StoredPictureBytes(Picture2(e)), StoredPictureBytes(expected.mask));
    QVERIFY(p.messages().entries().isEmpty());
    // The preview and the canvas show what the pictures hold.
    QCOMPARE(Preview(e).image(), ComposePreviewOf(Picture1(e), Picture2(e), e));
    // A transparent corner cell must show light grey, an opaque one its own colour.
    QCOMPARE(CellShows(e, 0, 0), Picture2(e).pixel(0, 0) == kWhite ? kLightGrey : Picture1(e).pixel(0, 0));
    // One gesture, one step, however many cells it changed and whether or not it was mirrored.
    QCOMPARE(e.editor().history().count(), 1);
    QCOMPARE(e.editor().history().undoText(), step);

    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The undo must give back the stored bytes of both pictures, including the size after a
    // rotation.
    QCOMPARE(StoredPictureBytes(Picture1(e)), StoredPictureBytes(before.picture));
    QCOMPARE(StoredPictureBytes(Picture2(e)), StoredPictureBytes(before.mask));
    QCOMPARE(Preview(e).image(), ComposePreviewOf(Picture1(e), Picture2(e), e));
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(StoredPictureBytes(Picture1(e)), StoredPictureBytes(expected.picture));
    QCOMPARE(StoredPictureBytes(Picture2(e)), StoredPictureBytes(expected.mask));
    QCOMPARE(picturegrid::Rows(Picture1(e), Picture2(e)), result);
}

// Every tool has a key and a button, and its tip names the key.
void TestPictureEditor::toolKeysAndTips() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kRed; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // The rows have to stay in this order. U goes from the outlined rectangle to the filled one
    // and back, so each of its three rows depends on the key pressed before it.
    const struct {
        QKeySequence key;
        const char *button;
        const char *tip;
    } tools[] = {{QKeySequence(Qt::Key_G), "ToolFill", "(G)"},
                 {QKeySequence(Qt::Key_L), "ToolLine", "(L)"},
                 {QKeySequence(Qt::Key_U), "ToolRectangle", "(U)"},
                 {QKeySequence(Qt::Key_U), "ToolFilledRectangle", "(U をもう一度)"},
                 {QKeySequence(Qt::Key_U), "ToolRectangle", "(U)"},
                 {QKeySequence(Qt::Key_I), "SpeedButton2", "(I)"},
                 {QKeySequence(Qt::Key_B), "SpeedButton1", "(B)"}};
    for (const auto &t : tools) {
        Keys(e, t.key);
        auto *button = e.findChild<QToolButton *>(QLatin1String(t.button));
        QVERIFY2(button->isChecked(), t.button);
        QVERIFY2(button->toolTip().contains(QString::fromUtf8(t.tip)), qPrintable(button->toolTip()));
    }
    // The mouse reaches every tool too, one of them down at a time.
    for (const char *name : {"ToolLine", "SpeedButton2", "ToolFill", "ToolFilledRectangle", "SpeedButton1"}) {
        auto *button = e.findChild<QToolButton *>(QLatin1String(name));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(button->isChecked(), name);
        // Counts the tools that are down; exactly one proves that choosing one releases the
        // others.
        int down = 0;
        for (const char *other :
             {"SpeedButton1", "SpeedButton2", "ToolFill", "ToolLine", "ToolRectangle", "ToolFilledRectangle"})
            down += e.findChild<QToolButton *>(QLatin1String(other))->isChecked() ? 1 : 0;
        QCOMPARE(down, 1);
    }
    // The mirrors are toggles, by key and by button alike.
    QVERIFY(!e.ActionMirrorVertical->isChecked());
    Keys(e, QKeySequence(Qt::Key_M));
    QVERIFY(e.ActionMirrorVertical->isChecked() &&
            Control<QToolButton>(e, "ButtonMirrorVertical")->isChecked());
    // Switched on by the key and off by the button, so both have to work on the same state.
    QTest::mouseClick(Control<QToolButton>(e, "ButtonMirrorVertical"), Qt::LeftButton);
    QVERIFY(!e.ActionMirrorVertical->isChecked());
    QVERIFY(Control<QToolButton>(e, "ButtonMirrorHorizontal")->toolTip().contains(QStringLiteral("Shift+M")));
    // Choosing tools and mirrors changes no picture and so leaves nothing to undo.
    QCOMPARE(e.editor().history().count(), 0);
}

void TestPictureEditor::chosenToolTakesFocus_data() {
    // A row may use a key, a click or both, the key coming first; an empty text leaves that part
    // out.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("tool");
    QTest::newRow("I") << "I" << QString() << "SpeedButton2";
    QTest::newRow("G") << "G" << QString() << "ToolFill";
    QTest::newRow("L") << "L" << QString() << "ToolLine";
    QTest::newRow("U") << "U" << QString() << "ToolRectangle";
    // A sequence of two strokes in one text: the comma separates them, and U is pressed twice.
    QTest::newRow("U twice") << "U, U" << QString() << "ToolFilledRectangle";
    QTest::newRow("I, B") << "I, B" << QString() << "SpeedButton1";
    QTest::newRow("click dropper") << QString() << "SpeedButton2"
                                   << "SpeedButton2";
    QTest::newRow("click filled rectangle") << QString() << "ToolFilledRectangle"
                                            << "ToolFilledRectangle";
    QTest::newRow("L, click pencil") << "L"
                                     << "SpeedButton1"
                                     << "SpeedButton1";
}

// A tool chosen by its key or a click takes the keyboard focus (a screen reader reads the focused
// control), and Tab reaches it after the designed stops.
void TestPictureEditor::chosenToolTakesFocus() {
    QFETCH(QString, key);
    QFETCH(QString, click);
    QFETCH(QString, tool);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int, int) { return kRed; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // The OK button has the focus when the editor opens, so the tool's key has to work from there.
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(e, "ButtonOk"));
    if (!key.isEmpty())
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
    if (!click.isEmpty())
        QTest::mouseClick(e.findChild<QToolButton *>(click), Qt::LeftButton);
    auto *chosen = e.findChild<QToolButton *>(tool);
    QVERIFY(chosen->isChecked());
    QCOMPARE(QApplication::focusWidget(), chosen);
    QCOMPARE(e.editor().history().count(), 0);

    // The tools are one stop after the designed ones, as a group of choices is: Tab reaches the chosen
    // tool, then goes on to ＯＫ, and back the other way.
    Control<QPushButton>(e, "ButtonPng")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), chosen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(e, "ButtonOk"));
    // Shift+Tab arrives as the key Backtab with Shift held, so both are given.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), chosen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(e, "ButtonPng"));
    // Passing over a tool with Tab must not choose another one.
    QVERIFY(chosen->isChecked());
}

// The editor's keys act whichever tool has the focus; Space and Return on a tool close nothing.
void TestPictureEditor::keysActWhileToolHasFocus() {
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x == 0 ? kBlue : kRed; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    const QByteArray before = StoredPictureBytes(Picture1(e));
    QTest::mouseClick(Control<QToolButton>(e, "ToolLine"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Control<QToolButton>(e, "ToolLine"));

    // Sends to whatever has the focus at that moment, as the keyboard does, and not to the window
    // as Keys does.
    const auto key = [](const QKeySequence &k) { QTest::keySequence(QApplication::focusWidget(), k); };
    key(QKeySequence(Qt::Key_Left));
    QCOMPARE(e.editor().history().count(), 1);
    // Column 0 was blue and the rest red. A shift to the left brings the blue round to column 15.
    QCOMPARE(Picture1(e).pixel(15, 0), kBlue);
    QVERIFY(Control<QToolButton>(e, "ToolLine")->isChecked());
    // The arrow key has moved the picture and not the focus or the choice among the tools.
    QCOMPARE(QApplication::focusWidget(), Control<QToolButton>(e, "ToolLine"));
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(StoredPictureBytes(Picture1(e)), before);
    key(QKeySequence(Qt::Key_M));
    QVERIFY(e.ActionMirrorVertical->isChecked());
    key(QKeySequence(Qt::Key_G));
    QVERIFY(Control<QToolButton>(e, "ToolFill")->isChecked());
    QCOMPARE(QApplication::focusWidget(), Control<QToolButton>(e, "ToolFill"));
    // In an ordinary dialog Return presses the default button. Here none of the three keys may
    // close the editor or release the chosen tool.
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(QApplication::focusWidget(), k);
        QVERIFY(e.isVisible());
        QVERIFY(Control<QToolButton>(e, "ToolFill")->isChecked());
    }
    QVERIFY(p.messages().entries().isEmpty());
}

// A line or rectangle shows on the canvas while it is dragged, and only the release draws it; Escape, an
// undo or another tool takes it back.
void TestPictureEditor::shapePreviewAndCancel() {
    Program p;
    const picturegrid::Pictures start = picturegrid::Grid(picturegrid::Filled(16, 16, QLatin1Char('K')));
    TFPicture &e = Open(p, start.picture, start.mask);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kRed);
    QWidget *canvas = Control<ImageControl>(e, "Image1");
    // The canvas without a shape. Each cancel has to bring back exactly this image.
    const QImage blank = Control<ImageControl>(e, "Image1")->image();
    // The same drag three times, taken back in a different way each time. The line tool is chosen
    // afresh in each round, because the last way leaves the pencil.
    for (const QString &cancel : {QStringLiteral("Escape"), QStringLiteral("undo"), QStringLiteral("tool")}) {
        Keys(e, QKeySequence(Qt::Key_L));
        QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(1, 1));
        Drag(canvas, Centre(5, 1), Qt::LeftButton);
        QCOMPARE(CellShows(e, 3, 1), kRed);
        QCOMPARE(CellShows(e, 5, 1), kRed);
        // The canvas already shows the line, but the stored picture must not have changed.
        QCOMPARE(StoredPictureBytes(Picture1(e)), StoredPictureBytes(start.picture));
        Drag(canvas, Centre(1, 4), Qt::LeftButton);
        // The line has swung from the row to the column, so the cells of its earlier position are
        // back to black.
        QCOMPARE(CellShows(e, 3, 1), kBlack);
        QCOMPARE(CellShows(e, 1, 3), kRed);
        if (cancel == QLatin1String("Escape"))
            QTest::keyClick(&e, Qt::Key_Escape);
        else if (cancel == QLatin1String("undo"))
            Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
        else
            Keys(e, QKeySequence(Qt::Key_B));
        QVERIFY2(Control<ImageControl>(e, "Image1")->image() == blank, qPrintable(cancel));
        // The button was still down when the shape was cancelled; its release must not draw it
        // after all.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, Centre(1, 4));
        QCOMPARE(StoredPictureBytes(Picture1(e)), StoredPictureBytes(start.picture));
        QCOMPARE(Control<ImageControl>(e, "Image1")->image(), blank);
        QCOMPARE(e.editor().history().count(), 0);
        QVERIFY(e.isVisible());
    }
    // Dragged off the canvas, the shape ends at its edge.
    Keys(e, QKeySequence(Qt::Key_U));
    QTest::mousePress(canvas, Qt::LeftButton, {}, Centre(12, 12));
    Drag(canvas, QPoint(260, 230), Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(260, 230));
    // Pixel (260, 230) would be cell (21, 19), which is held to (15, 15). The outline then runs
    // from (12, 12) to that corner and leaves (13, 13) black.
    QCOMPARE(Picture1(e).pixel(15, 15), kRed);
    QCOMPARE(Picture1(e).pixel(12, 15), kRed);
    QCOMPARE(Picture1(e).pixel(13, 13), kBlack);
    QCOMPARE(e.editor().history().count(), 1);
}

// A rotation changes how the rows are padded: 4096 x 5 fits a snack file, 5 x 4096 does not.
void TestPictureEditor::rotationThatWouldNotFitIsRefused() {
    Program p;
    // A bitmap row is padded to a multiple of 4 bytes. 4096 x 5 takes 5 * 4096 = 20480 bytes, but
    // turned it takes 4096 rows of 8 bytes, 32768 in all.
    const Bitmap picture =
        Picture(4096, 5, Bitmap::halftoneTable(), [](int x, int) { return x % 2 ? kRed : kBlue; });
    const Bitmap mask = Mask(4096, 5, [](int x, int) { return x == 7; });
    // Makes sure that the starting picture is within the limit, so the refusal below can only come
    // from the rotation.
    QVERIFY(PicturesFitSnackFile(picture, mask));
    TFPicture &e = Open(p, picture, mask);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    Keys(e, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right));
    QCOMPARE(p.messages().texts(),
             QStringList{QStringLiteral("右に回転すると 5×4096 の絵になり、おやつﾌｧｲﾙに入りません。")});
    // A refused rotation leaves both pictures alone; turning just one of them would part the
    // picture from its mask.
    QCOMPARE(Picture1(e).toBmp(), picture.toBmp());
    QCOMPARE(Picture2(e).toBmp(), mask.toBmp());
    QCOMPARE(e.editor().history().count(), 0);
    // Turned over, it still fits.
    Keys(e, QKeySequence(Qt::SHIFT | Qt::Key_H));
    // Column 4095 was red, being odd. After the flip it holds the old column 0, which was blue.
    QCOMPARE(Picture1(e).pixel(4095, 0), kBlue);
    QCOMPARE(e.editor().history().count(), 1);
}

// A one-cell click on a large picture costs the history what it changed, not copies of the pictures; the
// history is gone once the editor closes.
void TestPictureEditor::historyStepCostsWhatItChanges() {
    Program p;
    // Each of the two pictures has 4096 * 976 = 3997696 pixels, so a history that copied them
    // whole would stand out at once.
    const Bitmap picture =
        Picture(4096, 976, Bitmap::halftoneTable(), [](int x, int y) { return (x + y) % 3 ? kRed : kBlue; });
    const Bitmap mask = Mask(4096, 976, [](int x, int) { return x % 5 == 0; });
    TFPicture &e = Open(p, picture, mask);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.SetSwatch(true, false, kGreen);
    // Ten cells on the diagonal. Green is in neither colour of the pattern, so each click is a
    // real change and a step.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(Control<ImageControl>(e, "Image1"), Qt::LeftButton, {}, Centre(i, i));
    QCOMPARE(e.editor().history().count(), 10);
    QCOMPARE(Picture1(e).pixel(9, 9), kGreen);
    // Each step: one pixel of each picture, before and after.
    QVERIFY2(e.editor().history().cost() <= 10 * 4 * 8,
             qPrintable(QString::number(e.editor().history().cost())));
    Keys(e, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(Picture1(e).pixel(9, 9), picture.pixel(9, 9));
    QCOMPARE(Picture1(e).pixel(8, 8), kGreen);
    // A flip changes every pixel: its step holds the whole rectangle.
    Keys(e, QKeySequence(Qt::SHIFT | Qt::Key_V));
    // The flip's step has to hold at least one byte for each pixel of both pictures: 2 * 3997696 =
    // 7995392.
    QVERIFY(e.editor().history().cost() >= 2 * 4096 * 976);
    // The same result that the Cancel button gives.
    e.done(2);
    QCOMPARE(e.editor().history().count(), 0);
    QCOMPARE(e.editor().history().cost(), 0);
}

void TestPictureEditor::intakeRefusals_data() {
    // A control or action name for a file to be chosen, "image" for an image on the clipboard, or
    // a MIME type for raw bytes there.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // "@" stands for the file's path
    // Shared by the PNG and the bitmap of 200 x 200: the refusal reads the same whichever load was
    // used.
    const QString tooLargePng = TooLargeText(QStringLiteral("@ は"), 200, 200);
    QTest::newRow("PNG読込 of 200 x 200") << "ActionImageLoad" << MonoPng(200, 200) << tooLargePng;
    QTest::newRow("PNG読込 of 4000 x 4000")
        << "ActionImageLoad" << MonoPng(4000, 4000) << TooLargeText(QStringLiteral("@ は"), 4000, 4000);
    // Signature and header chunk of a PNG take 33 bytes, so 40 keep the size readable and lose the
    // pixels. The message must then say that the file cannot be read, not that it is too large.
    QTest::newRow("PNG読込 of a damaged file")
        << "ActionImageLoad" << MonoPng(20, 20).left(40) << QStringLiteral("@ は絵として読めません");
    QTest::newRow("ロード１ of 200 x 200")
        << "ButtonLoad1"
        << bmpfixture::Indexed(8, 200, 200, Bitmap::halftoneTable(), [](int x, int) { return x % 7; })
        << tooLargePng;
    // Only some 15000 pixels, fewer than the 40000 of the row above; it is refused for its width.
    QTest::newRow("ロード１ of 5000 x 3")
        << "ButtonLoad1" << bmpfixture::Indexed(8, 5000, 3, {kRed, kBlue}, [](int, int) { return 0; })
        << TooLargeText(QStringLiteral("@ は"), 5000, 3);
    // No bytes in this row: the test makes the image itself.
    QTest::newRow("clipboard image of 2100 x 2100")
        << "image" << QByteArray() << TooLargeText(QStringLiteral("クリップボードの絵は"), 2100, 2100);
    QTest::newRow("clipboard PNG of 5000 x 5000")
        << "image/png" << MonoPng(5000, 5000)
        << TooLargeText(QStringLiteral("クリップボードの絵は"), 5000, 5000);
    QTest::newRow("clipboard PNG that does not decode")
        << "image/png" << QByteArray("\x89PNG broken") << QStringLiteral("クリップボードの絵は読めません");
}

// Whatever way a picture comes in, the editor takes only what a snack file can store, and each refusal
// says why, before any drawing is spent on the picture.
void TestPictureEditor::intakeRefusals() {
    QFETCH(QString, way);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Program p;
    TFPicture &e = Open(p, Halftone16([](int x, int) { return x % 2 ? kRed : kGreen; }), Opaque16());
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // Nothing of the editor's state may change through a refusal, which the last comparison
    // checks.
    const EditorSnapshot before = Snapshot(e);
    const QString file = p.path(QStringLiteral("offered.file"));
    // "image" has to be matched whole here; the branch after it takes the MIME types, which go on
    // after a slash.
    if (way == QLatin1String("image")) {
        QImage image(2100, 2100, QImage::Format_ARGB32);
        image.fill(kBlue);
        QGuiApplication::clipboard()->setImage(image);
        Keys(e, QKeySequence::Paste);
    } else if (way.startsWith(QLatin1String("image/"))) {
        // The clipboard takes ownership of the data object, so it is created with new and not
        // deleted here.
        auto *data = new QMimeData;
        data->setData(way, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        Keys(e, QKeySequence::Paste);
    } else {
        fixture::WriteFile(file, bytes);
        Choose(e, way, file);
    }
    // Exactly one message, with the real path put in for "@". The clipboard messages contain no
    // such sign and stay as they are.
    QCOMPARE(p.messages().texts(), QStringList{QString(message).replace(QLatin1Char('@'), file)});
    CompareSnapshots(Snapshot(e), before);
    QCOMPARE(e.editor().history().count(), 0);
}

// Makes the QApplication and runs the slots. The generated file included after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPictureEditor)
#include "tst_pictureeditor.moc"
