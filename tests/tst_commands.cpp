/*
 * Drives a real TFMain window through update, save as, delete, close and about, then checks the
 * files on disk, the list, the open document and the messages shown. A typical test makes a
 * Program, fills its folder, calls Start, opens an entry with a click and changes it through Edit.
 * Answers are queued on p.messages() before the click that raises the question, because the
 * question is asked and answered inside that click. After Fill, entry 0 is the new snack and entry
 * n is snack n, so a row shows entry FirstEntry + row. Focus is part of the setup: entering the
 * list with unsaved edits raises the question, so many tests first put the focus on Button8,
 * outside the list.
 */
#include "app/tfabout.h"
#include "app/tfmain.h"
#include "browse/tfdir.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/sjis.h"
#include "tests/listsupport.h"
#include "tests/permissions.h"
#include "tests/testsupport.h"
#include "ui_FAbout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace listing;

namespace {
// The number becomes part of the object name, so 3 finds Button3. In these tests 1 updates the
// file in place, 2 saves under a chosen name, 3 deletes the file, 4 opens the about box and 5 the
// folder chooser.
QPushButton *Button(TFMain &w, int number) {
    return Control<QPushButton>(w, QStringLiteral("Button%1").arg(number));
}

// An edit of the open document as the property panel makes it: into the header, then MarkModified.
void Edit(TFMain &w, const QString &name, uint32_t calories) {
    // The name is stored as CP932 bytes, the form NameIn decodes again from the file. No focus is
    // set here, so a test that depends on where the edit was made has to place the focus itself.
    StoreBytes(w.header().name, ToCp932(name));
    w.header().calories = calories;
    w.MarkModified();
}

// The snack name and calories stored in a file.
QString NameIn(const QByteArray &file) {
    // The bytes are viewed in place as a header, so the caller has to pass file content that holds
    // a whole one. ShownBytes picks the part of the name field to decode, as the tests also do for
    // the open document's header.
    return FromCp932(ShownBytes(HeaderOf(reinterpret_cast<const uint8_t *>(file.constData())).name));
}
// Has the same precondition as NameIn: the content must reach at least to the end of the header.
uint32_t CaloriesIn(const QByteArray &file) {
    return HeaderOf(reinterpret_cast<const uint8_t *>(file.constData())).calories;
}

// Hidden files are included, so a stray temporary file with a leading dot would change the count
// too. Subfolders are left out, which lets a test make one without disturbing its file counts. The
// order is by name.
QStringList FilesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Another window of the program's own, shown and made the active one, as another program would be.
bool TakeTheFocus(QWidget &other) {
    // Activation is asynchronous, so the result has to be waited for: false means the window did
    // not become active in time. The caller owns the widget and keeps it alive for as long as the
    // main window should stay inactive.
    other.show();
    other.activateWindow();
    return QTest::qWaitForWindowActive(&other);
}

// Text dragged from another program and dropped on a control, as Qt delivers it.
void DropText(QWidget *target, const QString &text) {
    // The three events hold a pointer to this data and not a copy. They are sent synchronously, so
    // a local object lives long enough.
    QMimeData data;
    data.setText(text);
    const QPoint at(4, 4);
    // The enter event has to come first: Qt remembers the widget that accepted it and hands the
    // move and the drop to that widget. Without it the drop would reach nobody.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

// Answers the save dialog for a test: records the file name the dialog was given, then chooses path.
struct SaveAnswer {
    // Counts over the whole life of the object. Calling install again changes the path but does
    // not reset it, so a test with two saves expects 2.
    int calls = 0;
    // Holds the name of the latest save. An empty string means that the dialog was offered no
    // name.
    QString presetName;
    void install(TFMain &w, const QString &path) {
        // The hook keeps a pointer to this object and a reference to the window, so the SaveAnswer
        // has to stay alive for as long as a save can be started. An empty path stands for a
        // cancelled dialog.
        w.ChooseSavePath = [this, &w, path] {
            ++calls;
            // The name is read from the dialog's own line edit, which has this object name in Qt's
            // non-native file dialog. It is read before the path is returned, while the dialog of
            // this save still exists.
            presetName = w.saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            return path;
        };
    }
};
} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once per row of its
// _data partner. The class has no fields: a test builds its own Program, apart from
// questionBoxDismissed, which needs the real message box. Files, settings and queued answers
// therefore do not pass from one test to the next.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void buttonsFollowDocument();
    void updateWritesAndReloads();
    void updateFailureKeepsEdits();
    void updateDisabledForNewDocument();
    void saveAsNewDocument();
    void saveAsCancelled();
    void saveAsThroughDialog();
    void saveDialogSettings();
    void saveDialogNeedsExistingFolder();
    void saveDialogOnlyWhileSaving();
    void discard_data();
    void discard();
    void shiftJisNamedFileThroughTheList();
    void discardWithoutFile();
    void discardExactFile_data();
    void discardExactFile();
    void discardFailure();
    void discardAfterAnotherProgram_data();
    void discardAfterAnotherProgram();
    void askToSave_data();
    void askToSave();
    void askAgainAfterNo();
    void askToSaveNewDocument();
    void askToSaveWhileInactive_data();
    void askToSaveWhileInactive();
    void focusSetWhileInactiveAsksOnce();
    void textDropsTakeTheFocus_data();
    void textDropsTakeTheFocus();
    void textDropOnFolderFieldAsks();
    void failedSaveKeepsDocument_data();
    void failedSaveKeepsDocument();
    void saveAsNewDocumentAfterFile();
    void closeAsksToSave_data();
    void closeAsksToSave();
    void dismissedQuestionKeepsEdits_data();
    void dismissedQuestionKeepsEdits();
    void questionBoxDismissed_data();
    void questionBoxDismissed();
    void aboutBox_data();
    void aboutBox();
    void qtTextsInJapanese();
};

// Walks through the states in order: new and unedited, new and edited, file and unedited, file and
// edited. Update needs both a file and an edit, so Button1 is enabled in the last state alone,
// while delete needs just a file.
void TestCommands::buttonsFollowDocument() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    QVERIFY(!Button(w, 1)->isEnabled());
    QVERIFY(!Button(w, 3)->isEnabled());
    Edit(w, QStringLiteral("あたらしい"), 1);
    QVERIFY(!Button(w, 1)->isEnabled());
    QVERIFY(Button(w, 2)->isEnabled());

    // The question before the move is answered No: the edits are dropped.
    p.messages().answerNext(MsgAnswer::No);
    // Row 1 is the first file. Opening it replaces the document, which clears the modified state
    // and gives Button3 something to delete.
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QVERIFY(!Button(w, 1)->isEnabled());
    QVERIFY(Button(w, 3)->isEnabled());
    Edit(w, QStringLiteral("かえた"), 2);
    QVERIFY(Button(w, 1)->isEnabled());
    QVERIFY(Button(w, 4)->isEnabled());
}

// Works on a scrolled list, so that a mix-up between row and entry number would show: with the
// list at 2, row 3 is entry 5 and the file written has to be that of snack 5.
void TestCommands::updateWritesAndReloads() {
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    ScrollBar(w)->setValue(2);
    QTest::mouseClick(Panel(w, 3), Qt::LeftButton);
    CheckOpen(w, 5);
    // Read before the edit, to compare the parts of the file that the update has to leave alone.
    const QByteArray before = fixture::ReadFile(p.path(SnackFile(5)));
    Edit(w, QStringLiteral("あたらしい名前"), 777);
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);

    const QByteArray after = fixture::ReadFile(p.path(SnackFile(5)));
    QCOMPARE(NameIn(after), QStringLiteral("あたらしい名前"));
    QCOMPARE(CaloriesIn(after), 777u);
    // An update keeps the length of the file, and from offset 904 to the end the bytes stay
    // identical. The edited name and calories lie before that offset.
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.mid(904), before.mid(904));
    // Read back: the row shows the new name, the document is the file as written, unmodified.
    QCOMPARE(Label(w, 3)->text(), QStringLiteral("あたらしい名前"));
    // The list is refreshed after the write, but the row and the scroll position survive it: row 3
    // with first entry 2 is still snack 5.
    QCOMPARE(w.CurrentRow, 3);
    QCOMPARE(w.FirstEntry, 2);
    QCOMPARE(Shown(w), SnackFile(5));
    QCOMPARE(w.header().calories, 777u);
    QVERIFY(!w.modified());
    QVERIFY(!Button(w, 1)->isEnabled());
    QVERIFY(p.messages().entries().isEmpty());
    // Nothing else in the folder changed.
    QCOMPARE(FilesIn(p.folder()).size(), 12);
    // Snack 4 is the neighbour just above. It would be the one overwritten if the entry were off
    // by one.
    QCOMPARE(NameIn(fixture::ReadFile(p.path(SnackFile(4)))), SnackName(4));
}

// An update that cannot write has to leave both sides intact: the file keeps its old bytes, and
// the document keeps its edits and its modified flag, so the user can try again or save elsewhere.
void TestCommands::updateFailureKeepsEdits() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    const QString path = p.path(SnackFile(2));
    const QByteArray before = fixture::ReadFile(path);
    // Write permission is taken away after the file has been opened, so the failure comes at the
    // update and not while loading.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    Edit(w, QStringLiteral("かけない"), 5);
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    // One box, the error itself. An update started by its button asks no question first.
    QCOMPARE(p.messages().entries().size(), 1);
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("セーブエラー"));
    QCOMPARE(fixture::ReadFile(path), before);
    QVERIFY(w.modified());
    // The button stays enabled because the document is still modified and still has a file.
    QVERIFY(Button(w, 1)->isEnabled());
    QCOMPARE(w.header().calories, 5u);
}

// Start opens the new-snack entry, so the edit below belongs to a document without a file.
void TestCommands::updateDisabledForNewDocument() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer answer;
    answer.install(w, QString());
    Edit(w, QStringLiteral("まだない"), 3);
    // A new document has no file to update: the button stays disabled (the prompt saves it as).
    QVERIFY(!Button(w, 1)->isEnabled());
    // A click on a disabled button does nothing. The zero calls below show that it does not turn
    // into a save as, and the unchanged file list shows that nothing was written under some
    // default name.
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    QCOMPARE(answer.calls, 0);
    QCOMPARE(FilesIn(p.folder()), (QStringList{SnackFile(1), SnackFile(2)}));
    QVERIFY(w.modified());
}

// Covers two things: what is written and listed after saving a new document, and which name the
// dialog is offered for a new document and for a file.
void TestCommands::saveAsNewDocument() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer answer;
    // The name is chosen to sort between snack 2 and snack 3, so the list has to insert the file
    // in the middle and not append it.
    answer.install(w, p.path(QStringLiteral("s02a.pac")));
    Edit(w, QStringLiteral("つくった"), 42);
    QTest::mouseClick(Button(w, 2), Qt::LeftButton);
    QCOMPARE(answer.calls, 1);
    // A new document has no file name, so the dialog starts with an empty field.
    QCOMPARE(answer.presetName, QString());

    const QByteArray written = fixture::ReadFile(p.path(QStringLiteral("s02a.pac")));
    QCOMPARE(written.size(), 3572);
    QCOMPARE(NameIn(written), QStringLiteral("つくった"));
    QCOMPARE(CaloriesIn(written), 42u);
    // The file shows in the list; the new-snack entry is open again, as a fresh new document.
    QCOMPARE(w.EntryCount, 5);
    QCOMPARE(Rows(w), (QStringList{kNewEntry, SnackName(1), SnackName(2), QStringLiteral("つくった"),
                                   SnackName(3), QString(), QString(), QString()}));
    QCOMPARE(w.CurrentRow, 0);
    CheckOpen(w, 0);
    // The 42 calories of the edit are gone: the document is filled from the template again and not
    // from the file just saved.
    QCOMPARE(w.header().calories, HeaderOf(TemplateHeader().data()).calories);
    QVERIFY(p.messages().entries().isEmpty());

    // A file's own name is what the dialog starts from.
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    answer.install(w, QString());
    QTest::mouseClick(Button(w, 2), Qt::LeftButton);
    QCOMPARE(answer.presetName, SnackFile(2));
}

// Calls SaveSnackAs directly because the return value is what callers such as a move or a close
// depend on: false means that nothing was saved and the document must not be replaced.
void TestCommands::saveAsCancelled() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 3), Qt::LeftButton);
    Edit(w, QStringLiteral("とちゅう"), 9);
    SaveAnswer answer;
    answer.install(w, QString());
    QVERIFY(!w.SaveSnackAs());
    QCOMPARE(answer.calls, 1);
    QCOMPARE(FilesIn(p.folder()).size(), 3);
    QVERIFY(w.modified());
    QCOMPARE(w.header().calories, 9u);
}

// Leaves ChooseSavePath alone, so the window runs its real file dialog. The click on Button2 does
// not return until that dialog closes, which is why the answer is scheduled beforehand.
void TestCommands::saveAsThroughDialog() {
    Program p;
    Fill(p.folder(), 1);
    Start(p, p.folder());
    TFMain &w = p.main();
    // Points the dialog at the test's folder, where the written file is looked for afterwards.
    w.saveDialog()->setDirectory(p.folder());
    Edit(w, QStringLiteral("ひなあられ"), 11);
    // The real dialog, answered from inside its own event loop: a name without an extension.
    bool answered = false;
    // A zero timer set before the click fires as soon as the dialog's event loop runs. It then
    // finds the dialog as the active modal widget.
    QTimer::singleShot(0, &w, [&answered] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // If another modal window came up, closing it lets the click return. The test then
            // fails on answered instead of hanging.
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Japanese comes from an input method, as committed text.
        name->setText(QStringLiteral("ひなあられ"));
        // Return accepts the dialog. The typed name has no extension, and the file is expected
        // with ".pac" added.
        QTest::keyClick(name, Qt::Key_Return);
        answered = true;
    });
    QTest::mouseClick(Button(w, 2), Qt::LeftButton);
    QVERIFY(answered);
    QCOMPARE(NameIn(fixture::ReadFile(p.path(QStringLiteral("ひなあられ.pac")))),
             QStringLiteral("ひなあられ"));
    // The new-snack entry, snack 1 and the file just saved.
    QCOMPARE(w.EntryCount, 3);
}

// Looks at the dialog as the window configures it, without starting a save: saveDialog() hands one
// out on request.
void TestCommands::saveDialogSettings() {
    Program p;
    QFileDialog *dialog = p.main().saveDialog();
    QCOMPARE(dialog->objectName(), QStringLiteral("SaveDialog1"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("おやつﾌｧｲﾙを保存する"));
    QCOMPARE(dialog->nameFilters(), QStringList(QStringLiteral("おやつﾌｧｲﾙ(*.pac)")));
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("pac"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The tests reach into the dialog for its line edit, which exists as a child widget only in
    // Qt's own dialog and not in a native one.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));

    // Driven without blocking: a name typed without an extension gets ".pac".
    dialog->setDirectory(p.folder());
    // open() returns at once, unlike exec(), so the keys can be sent from the test itself and the
    // result read afterwards.
    dialog->open();
    QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QTest::keyClicks(name, QStringLiteral("okashi"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->selectedFiles(), QStringList(p.path(QStringLiteral("okashi.pac"))));
}

// A name that leads into a missing folder must not be accepted. The dialog stays open with the
// typed text, and the user is told which folder is missing.
void TestCommands::saveDialogNeedsExistingFolder() {
    Program p;
    QFileDialog *dialog = p.main().saveDialog();
    dialog->setDirectory(p.folder());
    dialog->open();
    QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QTest::keyClicks(name, QStringLiteral("nosuch/x"));
    QTest::keyClick(name, Qt::Key_Return);
    // Still visible after Return: the dialog refused the name instead of closing with it.
    QVERIFY(dialog->isVisible());
    QCOMPARE(p.messages().entries().size(), 1);
    // The message bears the dialog's own title as caption, and its text begins with the full path
    // of the missing folder.
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("おやつﾌｧｲﾙを保存する"));
    QVERIFY(p.messages().entries().first().text.startsWith(p.path(QStringLiteral("nosuch"))));
    // The dialog was opened without blocking and is still up, so the test has to close it.
    dialog->reject();
}

namespace {
// The names in a folder as the system holds them, sorted.
QList<QByteArray> NamesIn(const QString &folder) {
    // Goes through readdir because QDir hands out decoded strings, in which a name that is not
    // valid UTF-8 would lose its original bytes. Names with a leading dot are skipped, which also
    // removes "." and "..", while subfolders are kept. A folder that cannot be opened gives an
    // empty list.
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.append(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    // readdir returns entries in no fixed order, so they are sorted by bytes to be comparable with
    // a written list.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the path as raw bytes for files whose names have no faithful QString form. A file that
// cannot be opened gives an empty array, and a read error ends the loop with what was read so far.
QByteArray ReadBytes(const QByteArray &path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    // The descriptor is tested before read is called, so a failed open goes straight past the
    // loop. A 3572-byte file takes one pass, and the next read returns 0 and ends it.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, n);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}
} // namespace

void TestCommands::shiftJisNamedFileThroughTheList() {
    // A name copied raw from Windows media: Shift-JIS bytes that are not UTF-8.
    const QByteArray name = ToCp932(QStringLiteral("ケーキ.pac"));
    // Makes sure the name really is a hard case: decoded as UTF-8 it contains replacement
    // characters, so encoding it again could not give the file's name back.
    QVERIFY(QString::fromUtf8(name).contains(QChar::ReplacementCharacter));
    Program p;
    fixture::WriteFile(p.path(QStringLiteral("a.pac")), fixture::Named(QStringLiteral("あめ")));
    // The path is joined from bytes, since putting the name through a QString would address
    // another file.
    const QByteArray path = QFile::encodeName(p.folder()) + '/' + name;
    const QByteArray original = fixture::Named(QStringLiteral("ケーキ"));
    // O_EXCL demands that the file is new, so the test cannot write into something left there by
    // mistake.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, original.constData(), size_t(original.size())), ssize_t(original.size()));
    ::close(fd);

    Start(p, p.folder());
    TFMain &w = p.main();
    QCOMPARE(p.messages().texts(), QStringList());
    QCOMPARE(w.EntryCount, 3); // the new snack, a.pac, then the Shift-JIS name by its bytes
    // The window keeps the undecoded bytes for the row. The sort is by these bytes: "a" is 0x61
    // and the first Shift-JIS byte of ケ is 0x83, so a.pac comes first.
    QCOMPARE(w.RowFileNames[2], name);
    QCOMPARE(Label(w, 2)->text(), QStringLiteral("ケーキ"));

    QTest::mouseClick(Label(w, 2), Qt::LeftButton);
    // Two forms of one name: the raw bytes, used to reach the file, and the decoded text, used for
    // display.
    QCOMPARE(w.currentFileName(), name);
    QCOMPARE(Shown(w), QStringLiteral("ケーキ.pac"));
    Edit(w, QStringLiteral("ショート"), 321);
    QTest::mouseClick(Button(w, 1), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList());
    const QByteArray saved = ReadBytes(path);
    QCOMPARE(NameIn(saved), QStringLiteral("ショート"));
    QCOMPARE(CaloriesIn(saved), 321u);
    // The same two names as before the update. A save through a decoded name would have left a
    // third file beside them.
    QCOMPARE(NamesIn(p.folder()), (QList<QByteArray>{QByteArrayLiteral("a.pac"), name}));

    // The delete has to use the raw bytes as well. Afterwards a.pac is the one file left, and the
    // list holds it and the new-snack entry.
    p.messages().answerNext(MsgAnswer::Yes);
    QTest::mouseClick(Button(w, 3), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("本当におやつを捨てますか？")));
    QCOMPARE(NamesIn(p.folder()), QList<QByteArray>{QByteArrayLiteral("a.pac")});
    QCOMPARE(w.EntryCount, 2);
}

// The save dialog watches and probes its folder while it exists: it is made for a save and goes with it.
void TestCommands::saveDialogOnlyWhileSaving() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    // Searches the window's children instead of calling saveDialog(), which would itself make a
    // dialog.
    QVERIFY(!w.findChild<QFileDialog *>());
    bool existed = false;
    // The hook runs in the middle of a save, at the moment the path is needed, so it can see
    // whether the dialog exists then. The empty path ends the save as cancelled.
    w.ChooseSavePath = [&w, &existed] {
        existed = w.findChild<QFileDialog *>() != nullptr;
        return QString();
    };
    QTest::mouseClick(Button(w, 2), Qt::LeftButton);
    QVERIFY(existed);
    // Checked right after the click with no event loop in between, so the dialog has to be gone
    // when the save returns and not at some later time.
    QVERIFY(!w.findChild<QFileDialog *>());
}

// The open entry is first + row, and after the delete the entry before it opens. With the list at
// 0 the row goes up by one: row 3 becomes row 2. With a scrolled list the row stays and the list
// moves instead: first 5 and row 3, entry 8, become first 4 and row 3, entry 7.
void TestCommands::discard_data() {
    QTest::addColumn<int>("snacks");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<int>("firstAfter");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<QString>("openAfter");
    QTest::newRow("first file: the new snack opens")
        << 5 << 0 << 1 << true << SnackFile(1) << 0 << 0 << QString();
    QTest::newRow("later row: the file before opens")
        << 5 << 0 << 3 << true << SnackFile(3) << 0 << 2 << SnackFile(2);
    QTest::newRow("scrolled: the list moves up one entry")
        << 20 << 5 << 3 << true << SnackFile(8) << 4 << 3 << SnackFile(7);
    QTest::newRow("scrolled, row 0: the list moves up one entry")
        << 20 << 5 << 0 << true << SnackFile(5) << 4 << 0 << SnackFile(4);
    // 20 snacks make 21 entries, so 13 is the last scroll position with eight rows. After the
    // delete there are 20 entries and the limit is 12, so staying at 13 is not possible.
    QTest::newRow("scrolled to the bottom")
        << 20 << 13 << 7 << true << SnackFile(20) << 12 << 7 << SnackFile(19);
    QTest::newRow("answered No: nothing changes")
        << 5 << 0 << 3 << false << QString() << 0 << 3 << SnackFile(3);
}

// The document is edited before the delete, to show that discarding a file does not also ask
// whether to save it: the one question is about the delete.
void TestCommands::discard() {
    QFETCH(int, snacks);
    QFETCH(int, first);
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(QString, deleted);
    QFETCH(int, firstAfter);
    QFETCH(int, rowAfter);
    QFETCH(QString, openAfter);
    Program p;
    Fill(p.folder(), snacks);
    Start(p, p.folder());
    TFMain &w = p.main();
    ScrollBar(w)->setValue(first);
    QTest::mouseClick(Panel(w, row), Qt::LeftButton);
    Edit(w, QStringLiteral("すてる前"), 1);
    const QStringList before = FilesIn(p.folder());

    p.messages().answerNext(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QTest::mouseClick(Button(w, 3), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("本当におやつを捨てますか？")));
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("確認"));
    QCOMPARE(p.messages().entries().first().buttons, MsgButtons::YesNo);
    // After No the edits have to survive as well, since the user merely backed out of the delete.
    if (!yes) {
        QCOMPARE(FilesIn(p.folder()), before);
        QVERIFY(w.modified());
        return;
    }
    QStringList expected = before;
    expected.removeOne(deleted);
    QCOMPARE(FilesIn(p.folder()), expected);
    // There were snacks + 1 entries with the new-snack one, and one file is gone.
    QCOMPARE(w.EntryCount, snacks);
    QCOMPARE(w.FirstEntry, firstAfter);
    // The bar and FirstEntry are two copies of one position and have to agree, or the next scroll
    // step would jump.
    QCOMPARE(ScrollBar(w)->value(), firstAfter);
    QCOMPARE(ScrollBar(w)->maximum(), qMax(0, snacks - 8));
    QCOMPARE(w.CurrentRow, rowAfter);
    QCOMPARE(w.currentFileName(), QFile::encodeName(openAfter));
    QCOMPARE(Shown(w), openAfter.isEmpty() ? kNewDocument : openAfter);
    // The edits belonged to the deleted file, and the document now open was loaded fresh.
    QVERIFY(!w.modified());
    QVERIFY(!Rows(w).join(QLatin1Char('|')).contains(QStringLiteral("(row not whole)")));
    CheckHighlight(w);

    // The scroll bar moved with the list: its next step shows the next entry, not one past it.
    if (first > 0 && firstAfter < ScrollBar(w)->maximum()) {
        // With 20 snacks and first 5, the list is now at 4 and one step must lead to 5. The bottom
        // case is left out: 12 is already the maximum, so there is no further step.
        QTest::keyClick(ScrollBar(w), Qt::Key_Down);
        QCOMPARE(w.FirstEntry, firstAfter + 1);
    }
}

// Brings the window into a state where a document is loaded but the list is empty. The delete
// command has to notice that the current row names no file and do nothing, not even ask.
void TestCommands::discardWithoutFile() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    // Listing a folder without files opens nothing: the file stays loaded, but the current row has no
    // file name now, and 捨てる, still enabled, has nothing to delete.
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("empty")));
    Control<QComboBox>(w, QStringLiteral("ComboBox1"))->setEditText(p.path(QStringLiteral("empty")));
    w.ScanFolder(ScanMode::Restart);
    // A folder without snack files gives no entries at all, not even the one for a new snack.
    QCOMPARE(w.EntryCount, 0);
    QCOMPARE(Shown(w), SnackFile(2));
    QVERIFY(Button(w, 3)->isEnabled());
    QTest::mouseClick(Button(w, 3), Qt::LeftButton);
    QVERIFY(p.messages().entries().isEmpty());
    // The loaded file is still on disk in the first folder, which the delete must not reach back
    // into.
    QCOMPARE(FilesIn(p.folder()).size(), 3);
}

// Names that fold together easily: they differ by case, contain blanks or need encoding. Deleting
// one must leave the rest alone, which needs a file system that tells upper and lower case apart.
void TestCommands::discardExactFile_data() {
    QTest::addColumn<QString>("victim");
    QTest::newRow("capitals") << QStringLiteral("CAKE.PAC");
    QTest::newRow("first capital") << QStringLiteral("Cake.pac");
    QTest::newRow("small letters") << QStringLiteral("cake.pac");
    QTest::newRow("with blanks") << QStringLiteral("my cake .pac");
    QTest::newRow("Japanese") << QStringLiteral("ケーキ.pac");
    QTest::newRow("Japanese with a full-width blank") << QStringLiteral("ケーキ　２.pac");
}

void TestCommands::discardExactFile() {
    QFETCH(QString, victim);
    Program p;
    const QStringList names = {QStringLiteral("CAKE.PAC"),   QStringLiteral("Cake.pac"),
                               QStringLiteral("cake.pac"),   QStringLiteral("my cake .pac"),
                               QStringLiteral("ケーキ.pac"), QStringLiteral("ケーキ　２.pac")};
    // A file's own name is stored as the snack name inside it. Afterwards the content proves which
    // file survived, and not merely that some file has the name.
    for (const QString &name : names)
        fixture::WriteFile(p.path(name), fixture::Named(name));
    fixture::WriteFile(p.path(QStringLiteral("cake.txt")), "not a snack");
    Start(p, p.folder());
    TFMain &w = p.main();
    // Six snack files and the new-snack entry. The text file is not listed.
    QCOMPARE(w.EntryCount, 7);
    // The row is looked up by the encoded file name, so the test does not depend on how the list
    // orders capitals, blanks and Japanese. All seven entries fit into the eight rows without
    // scrolling.
    const int row = int(std::find(w.RowFileNames.begin(), w.RowFileNames.end(), QFile::encodeName(victim)) -
                        w.RowFileNames.begin());
    QVERIFY(row < 8);
    QTest::mouseClick(Label(w, row), Qt::LeftButton);
    QCOMPARE(Shown(w), victim);
    // No answer is queued, and the delete is expected to go ahead, so the test relies on the
    // recorder saying Yes by default.
    QTest::mouseClick(Button(w, 3), Qt::LeftButton);

    QVERIFY(!QFile::exists(p.path(victim)));
    for (const QString &name : names)
        if (name != victim)
            QCOMPARE(NameIn(fixture::ReadFile(p.path(name))), name);
    // Five snack files and cake.txt, which happens to be as many as the six names at the start.
    QCOMPARE(FilesIn(p.folder()).size(), names.size());
    QCOMPARE(w.EntryCount, 6);
    // The list is not scrolled, so the entry before sits one row higher. The row was at least 1,
    // since row 0 is the new snack.
    QCOMPARE(w.CurrentRow, row - 1);
}

// Deleting needs write permission on the folder, not on the file, so the folder is made read-only
// to force the failure.
void TestCommands::discardFailure() {
    Program p;
    Fill(p.folder(), 4);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    Edit(w, QStringLiteral("きえない"), 1);
    const QByteArray folder = QFile::encodeName(p.folder());
    const QByteArray probe = QFile::encodeName(p.path(QStringLiteral("probe")));
    // A spare file for finding out whether the folder's permission has any effect on this process.
    // It has to be made while the folder is still writable.
    fixture::WriteFile(p.path(QStringLiteral("probe")), "x");
    QVERIFY(::chmod(folder.constData(), 0555) == 0);
    {
        RespectPermissions permissions;
        // If this succeeds, the real delete would succeed too and the test could show nothing. The
        // permission is restored before the skip, which leaves the function.
        if (::unlink(probe.constData()) == 0) {
            ::chmod(folder.constData(), 0755);
            QSKIP("this process deletes files in folders without write permission");
        }
        QTest::mouseClick(Button(w, 3), Qt::LeftButton);
    }
    // Restored before the checks, because a failing check returns from the function at once and
    // would leave the folder read-only.
    QVERIFY(::chmod(folder.constData(), 0755) == 0);
    // The question and then the error. The delete was confirmed and failed afterwards, so the two
    // have to come in this order.
    QCOMPARE(p.messages().texts(), (QStringList{QStringLiteral("本当におやつを捨てますか？"),
                                                QStringLiteral("ファイルを削除できません")}));
    QCOMPARE(p.messages().entries().last().caption, QStringLiteral("オープンエラー"));
    QCOMPARE(p.messages().entries().last().icon, MsgIcon::Error);
    QVERIFY(QFile::exists(p.path(SnackFile(2))));
    // The same entry is open again; the edits are gone.
    QCOMPARE(w.CurrentRow, 2);
    CheckOpen(w, 2);
}

void TestCommands::discardAfterAnotherProgram_data() {
    QTest::addColumn<QString>("change"); // what another program did to the open file
    QTest::addColumn<bool>("readOnly");  // the file has no write permission
    QTest::addColumn<int>("answer");     // to the second question; -1: dismissed
    QTest::addColumn<QString>("told");   // the second box's first line, empty for none
    QTest::addColumn<bool>("gone");
    const QString rewritten = QStringLiteral("ファイルがほかのプログラムで書き換えられています");
    const QString replaced = QStringLiteral("ファイルがほかのプログラムで置き換えられています");
    const QString removed = QStringLiteral("ファイルがほかのプログラムで削除されています");
    QTest::newRow("nothing: deleted unasked") << QStringLiteral("nothing") << false << 0 << QString() << true;
    // Changing the mode alone alters the file's metadata but not its content, and this must not
    // count as rewritten by another program.
    QTest::newRow("read-only, nothing: deleted unasked")
        << QStringLiteral("nothing") << true << 0 << QString() << true;
    QTest::newRow("rewritten, No: kept")
        << QStringLiteral("rewrite") << false << int(MsgAnswer::No) << rewritten << false;
    QTest::newRow("rewritten, dismissed: kept")
        << QStringLiteral("rewrite") << false << -1 << rewritten << false;
    QTest::newRow("rewritten, Yes: deleted")
        << QStringLiteral("rewrite") << false << int(MsgAnswer::Yes) << rewritten << true;
    QTest::newRow("read-only, rewritten, No: kept")
        << QStringLiteral("rewrite") << true << int(MsgAnswer::No) << rewritten << false;
    QTest::newRow("read-only, rewritten, Yes: deleted")
        << QStringLiteral("rewrite") << true << int(MsgAnswer::Yes) << rewritten << true;
    QTest::newRow("replaced, No: kept")
        << QStringLiteral("replace") << false << int(MsgAnswer::No) << replaced << false;
    QTest::newRow("removed: told, the list goes on")
        << QStringLiteral("remove") << false << 0 << removed << true;
}

// 捨てる deletes the file the document was read from and nothing else: another program's version is
// deleted only when the user says so, and a file already gone is told as gone.
void TestCommands::discardAfterAnotherProgram() {
    QFETCH(QString, change);
    QFETCH(bool, readOnly);
    QFETCH(int, answer);
    QFETCH(QString, told);
    QFETCH(bool, gone);
    Program p;
    Fill(p.folder(), 5);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 3), Qt::LeftButton);
    CheckOpen(w, 3);
    // Puts the focus outside the list before the edit, where a user working in the panel would
    // have it.
    Control<QWidget>(w, QStringLiteral("Button8"))->setFocus();
    Edit(w, QStringLiteral("すてるまえ"), 5);
    const QString path = p.path(SnackFile(3));
    const QByteArray native = QFile::encodeName(path);
    const QByteArray theirs = fixture::Named(QStringLiteral("よそのおやつ"));
    if (change == QLatin1String("rewrite")) {
        // The same file, other bytes, written in place.
        fixture::WriteFile(path, theirs);
    } else if (change == QLatin1String("replace")) {
        // The bytes go into a second file that is renamed over the first. The path stays the same,
        // but a different file is behind it, which is what separates "replaced" from "rewritten".
        fixture::WriteFile(p.path(QStringLiteral("new.tmp")), theirs);
        QVERIFY(::rename(QFile::encodeName(p.path(QStringLiteral("new.tmp"))).constData(),
                         native.constData()) == 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    }
    if (readOnly)
        QVERIFY(::chmod(native.constData(), 0444) == 0);
    // Read after the other program's change, since a refused delete has to leave that version in
    // place and not the one first loaded.
    const QByteArray before = fixture::ReadFile(path);

    // The first answer is for the ordinary question, the second for the warning about the changed
    // file. A 0 in the table queues nothing, which depends on the Yes and No values being above
    // zero.
    p.messages().answerNext(MsgAnswer::Yes);
    if (answer < 0)
        p.messages().dismissNext();
    else if (answer > 0)
        p.messages().answerNext(MsgAnswer(answer));
    {
        // A read-only file refuses root too, as it does the user.
        RespectPermissions permissions;
        QTest::mouseClick(Button(w, 3), Qt::LeftButton);
    }
    // The warning names the full path on a second line. If the file still exists a third line asks
    // whether to delete it; if it is gone there is nothing to decide.
    QStringList expected{QStringLiteral("本当におやつを捨てますか？")};
    if (change == QLatin1String("remove"))
        expected << told + QStringLiteral("\nfname=") + path;
    else if (!told.isEmpty())
        expected << told + QStringLiteral("\nfname=") + path + QStringLiteral("\n捨てますか？");
    QCOMPARE(p.messages().texts(), expected);
    if (expected.size() > 1) {
        const MessageRecorder::Entry &second = p.messages().entries().at(1);
        QCOMPARE(second.caption, QStringLiteral("確認"));
        // A removed file gets a box with just OK. The other two cases are a choice, and No is its
        // default, so a hasty Return keeps the other program's work.
        QCOMPARE(second.buttons, change == QLatin1String("remove") ? MsgButtons::Ok : MsgButtons::YesNo);
        if (second.buttons == MsgButtons::YesNo)
            QCOMPARE(second.defaultAnswer, MsgAnswer::No);
    }
    QCOMPARE(QFile::exists(path), !gone);
    QCOMPARE(FilesIn(p.folder()).size(), gone ? 4 : 5);
    if (gone) {
        // As after any deletion: the entry before is open, the list one shorter.
        QCOMPARE(w.EntryCount, 5);
        QCOMPARE(w.CurrentRow, 2);
        CheckOpen(w, 2);
        QVERIFY(!w.modified());
        CheckHighlight(w);
    } else {
        // The other program's file and the document both stay as they were.
        QCOMPARE(fixture::ReadFile(path), before);
        QCOMPARE(w.CurrentRow, 3);
        // The document still belongs to the same file, so the user can go on editing or decide
        // again.
        QCOMPARE(w.currentFileName(), QFile::encodeName(SnackFile(3)));
        QVERIFY(w.modified());
        QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("すてるまえ"));
    }
}

void TestCommands::askToSave_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes saves before the move") << true;
    QTest::newRow("No drops the edits") << false;
}

// A click on row 5 moves the focus into the list, and this raises the question. A Yes has to write
// the old document before the new entry replaces it; a No lets the click go on and the edits are
// lost.
void TestCommands::askToSave() {
    QFETCH(bool, yes);
    Program p;
    Fill(p.folder(), 6);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    // Kept for the No case, where the file has to stay byte for byte as it was.
    const QByteArray before = fixture::ReadFile(p.path(SnackFile(2)));
    // The edit is made in a control outside the list, where the focus then is.
    Control<QWidget>(w, QStringLiteral("Button8"))->setFocus();
    Edit(w, QStringLiteral("へんこう"), 55);

    p.messages().answerNext(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    QCOMPARE(p.messages().entries().first().caption, QStringLiteral("確認"));
    QCOMPARE(p.messages().entries().first().buttons, MsgButtons::YesNo);
    const QByteArray after = fixture::ReadFile(p.path(SnackFile(2)));
    if (yes) {
        QCOMPARE(NameIn(after), QStringLiteral("へんこう"));
        QCOMPARE(CaloriesIn(after), 55u);
        // The list shows the new name although the current row is another one by now, so the saved
        // row was refreshed before the move went on.
        QCOMPARE(Label(w, 2)->text(), QStringLiteral("へんこう"));
    } else {
        QCOMPARE(after, before);
    }
    // The move goes on either way.
    QCOMPARE(w.CurrentRow, 5);
    CheckOpen(w, 5);
}

// Separates entering the list from opening another entry. A No while merely entering keeps the
// edits, because the document stays open, and the question comes back at the next entry from
// outside.
void TestCommands::askAgainAfterNo() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    Edit(w, QStringLiteral("まよう"), 8);

    // Into the folder field: asked, No.
    p.messages().answerNext(MsgAnswer::No);
    Control<QWidget>(w, QStringLiteral("ComboBox1"))->setFocus();
    QCOMPARE(p.messages().entries().size(), 1);
    // Contrast this with a row click, where No drops the edits: here the document has not been
    // replaced, so they have to remain.
    QVERIFY(w.modified());
    // Moves inside the group are no entry.
    ScrollBar(w)->setFocus();
    // The scroll bar, Button5 and the folder field belong to one group. Focus changes between them
    // must not repeat a question already answered.
    Control<QWidget>(w, QStringLiteral("Button5"))->setFocus();
    QCOMPARE(p.messages().entries().size(), 1);
    // Out and in again: asked again, and Yes writes the file in place.
    outside->setFocus();
    // Leaving the list asks nothing. The count goes up with the next entry.
    QCOMPARE(p.messages().entries().size(), 1);
    p.messages().answerNext(MsgAnswer::Yes);
    ScrollBar(w)->setFocus();
    QCOMPARE(p.messages().texts(),
             (QStringList{QStringLiteral("変更を保存しますか？"), QStringLiteral("変更を保存しますか？")}));
    QCOMPARE(NameIn(fixture::ReadFile(p.path(SnackFile(1)))), QStringLiteral("まよう"));
    QVERIFY(!w.modified());
    QCOMPARE(Shown(w), SnackFile(1));
    QCOMPARE(Label(w, 1)->text(), QStringLiteral("まよう"));
}

// A new document has no file to update, so Yes leads through the save dialog. The new file sorts
// before snack 1 and shifts the rows while the click is still being handled: row 2 was snack 2 and
// is snack 1 once the file is listed.
void TestCommands::askToSaveNewDocument() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer answer;
    answer.install(w, p.path(QStringLiteral("s00.pac")));
    Control<QWidget>(w, QStringLiteral("Button8"))->setFocus();
    Edit(w, QStringLiteral("はじめて"), 1);
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    QCOMPARE(answer.calls, 1);
    QCOMPARE(NameIn(fixture::ReadFile(p.path(QStringLiteral("s00.pac")))), QStringLiteral("はじめて"));
    // The saved file is listed first and the click went on to row 2, now holding snack 1.
    QCOMPARE(w.EntryCount, 4);
    QCOMPARE(w.CurrentRow, 2);
    CheckOpen(w, 1);
}

void TestCommands::askToSaveWhileInactive_data() {
    QTest::addColumn<QString>("move");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("saveFails"); // the file read-only
    // The three moves reach the list by different widgets: a row, the scroll bar and the folder
    // field's line edit. They are crossed with a saved, a declined and a failing answer.
    for (const char *move : {"row click", "bar press", "folder field"}) {
        QTest::addRow("%s, Yes", move) << QString::fromLatin1(move) << MsgAnswer::Yes << false;
        QTest::addRow("%s, No", move) << QString::fromLatin1(move) << MsgAnswer::No << false;
        QTest::addRow("%s, Yes, the update fails", move)
            << QString::fromLatin1(move) << MsgAnswer::Yes << true;
    }
}

// Another window has the focus when the user clicks into the list: Qt reports no focus change for a
// window that is not active, and the entry must be asked all the same.
void TestCommands::askToSaveWhileInactive() {
    QFETCH(QString, move);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, saveFails);
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    const QString path = p.path(SnackFile(2));
    const QByteArray before = fixture::ReadFile(path);
    if (saveFails)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    Edit(w, QStringLiteral("よそみ"), 44);
    // Declared in the test, so it stays alive and active until the main window is activated again
    // below.
    QWidget other;
    QVERIFY(TakeTheFocus(other));
    QVERIFY(!w.isActiveWindow());

    p.messages().answerNext(answer);
    QScrollBar *bar = ScrollBar(w);
    if (move == QLatin1String("row click")) {
        QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    } else if (move == QLatin1String("bar press")) {
        // Three pixels above the bottom edge is the arrow that scrolls down. Press and release are
        // sent as separate events, as a real mouse does.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    } else {
        QTest::mouseClick(Control<QComboBox>(w, QStringLiteral("ComboBox1"))->lineEdit(), Qt::LeftButton);
    }
    // The texts can hold more than the question, because a failing update adds its error box. So
    // the first one is looked at and not the whole list.
    QVERIFY(!p.messages().entries().isEmpty());
    QCOMPARE(p.messages().texts().first(), QStringLiteral("変更を保存しますか？"));
    const QByteArray after = fixture::ReadFile(path);
    if (answer == MsgAnswer::Yes && !saveFails) {
        QCOMPARE(NameIn(after), QStringLiteral("よそみ"));
        QCOMPARE(CaloriesIn(after), 44u);
    } else {
        QCOMPARE(after, before);
    }
    if (saveFails) {
        // Nothing moved, the edits stay, and the focus is back where it was.
        QCOMPARE(w.CurrentRow, 2);
        QCOMPARE(bar->value(), 0);
        QVERIFY(w.modified());
        QCOMPARE(w.focusWidget(), outside);
    }
    // Coming back to the window is no second entry.
    const qsizetype asked = p.messages().entries().size();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(p.messages().entries().size(), asked);
}

// The reverse case: the focus enters the list while nothing is edited and the window is inactive.
// Whatever the window remembers of that must not add a second question when the user later really
// enters with an edit.
void TestCommands::focusSetWhileInactiveAsksOnce() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer dialog; // a second question answered Yes would open the save dialog
    dialog.install(w, QString());
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    QWidget other;
    QVERIFY(TakeTheFocus(other));
    // The focus goes into the list while the window is not active, by no move of the user's.
    ScrollBar(w)->setFocus();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    outside->setFocus();
    Edit(w, QStringLiteral("いちど"), 9);
    // One answer is queued for the one question expected. A further question would not get this
    // No.
    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    QCOMPARE(w.CurrentRow, 2);
}

// The three fields are different kinds of widget, a multi-line edit, a line edit and a combo box,
// and they handle drops in different ways.
void TestCommands::textDropsTakeTheFocus_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("name") << QStringLiteral("Memo1A");
    QTest::newRow("calories") << QStringLiteral("Edit3B");
    QTest::newRow("kind") << QStringLiteral("ComboBox3A");
}

// Text dragged from another program into a field, while the list has the focus: the edit it makes is
// asked about at the next move in the list, as one typed there.
void TestCommands::textDropsTakeTheFocus() {
    QFETCH(QString, field);
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    // The starting point that makes the test meaningful: after a row click the list has the focus.
    // If the drop left it there, the next row click would be no entry and the dropped text would
    // be lost unasked.
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(ScrollBar(w)));
    QWidget *target = Control<QWidget>(w, field);
    if (auto *box = qobject_cast<QComboBox *>(target)) {
        // The kind's item name is longer than the three bytes the field takes: nothing would go in.
        box->setEditText(QString());
        target = box->lineEdit();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(target)) {
        // In a scrolling text edit the drops arrive at the viewport, not at the outer widget.
        target = memo->viewport();
    }
    // A single digit is valid for all three fields, including the calories.
    DropText(target, QStringLiteral("7"));
    QVERIFY(w.modified());

    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    QCOMPARE(w.CurrentRow, 2);
}

// Text dropped into the folder field is a move into the list: it asks first, and a save that did not
// happen keeps the folder and the document.
void TestCommands::textDropOnFolderFieldAsks() {
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    const QString path = p.path(SnackFile(1));
    // The update has to fail, so that after the Yes there is a reason to refuse the drop.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    Control<QWidget>(w, QStringLiteral("Button8"))->setFocus();
    Edit(w, QStringLiteral("おとす"), 12);

    p.messages().answerNext(MsgAnswer::Yes);
    // The dropped text names another folder. If the field took it in spite of the failed save,
    // folderText would no longer match the test's folder.
    DropText(Control<QComboBox>(w, QStringLiteral("ComboBox1"))->lineEdit(), QStringLiteral("/tmp"));
    QVERIFY(!p.messages().entries().isEmpty());
    QCOMPARE(p.messages().texts().first(), QStringLiteral("変更を保存しますか？"));
    QCOMPARE(w.folderText(), p.folder());
    QVERIFY(w.modified());
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("おとす"));
}

// Two ways for a save to come to nothing, a read-only file and a cancelled dialog, each tried with
// three ways of moving in the list.
void TestCommands::failedSaveKeepsDocument_data() {
    QTest::addColumn<bool>("newDocument");
    QTest::addColumn<QString>("move");
    for (const bool newDocument : {false, true}) {
        const char *failure = newDocument ? "save dialog cancelled" : "update fails";
        for (const char *move : {"row click", "arrow click", "bar press"})
            QTest::addRow("%s, %s", failure, move) << newDocument << QString::fromLatin1(move);
    }
}

void TestCommands::failedSaveKeepsDocument() {
    QFETCH(bool, newDocument);
    QFETCH(QString, move);
    Program p;
    Fill(p.folder(), 12);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer answer;
    // An empty path cancels the dialog. For the file cases the hook is there to show that a
    // failing update does not fall back to save as.
    answer.install(w, QString());
    // Row and entry are the same number here because the list is not scrolled. Entry 0 is the new
    // document.
    const int entry = newDocument ? 0 : 2;
    QTest::mouseClick(Panel(w, entry), Qt::LeftButton);
    const QString path = p.path(SnackFile(2));
    const QByteArray before = fixture::ReadFile(path);
    if (!newDocument)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    Edit(w, QStringLiteral("のこす"), 66);

    // Yes to the question, and then nothing is saved: the move does not happen.
    p.messages().answerNext(MsgAnswer::Yes);
    QScrollBar *bar = ScrollBar(w);
    if (move == QLatin1String("row click"))
        QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    else if (move == QLatin1String("arrow click"))
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    else
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 20));
    QCOMPARE(p.messages().texts().first(), QStringLiteral("変更を保存しますか？"));
    // The new document goes through the dialog once. The file is updated in place and does not
    // open it.
    QCOMPARE(answer.calls, newDocument ? 1 : 0);
    if (!newDocument)
        QCOMPARE(p.messages().entries().last().caption, QStringLiteral("セーブエラー"));
    QCOMPARE(fixture::ReadFile(path), before);
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.CurrentRow, entry);
    QCOMPARE(w.currentFileName(), newDocument ? QByteArray() : QFile::encodeName(SnackFile(2)));
    QVERIFY(w.modified());
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("のこす"));
    QCOMPARE(w.header().calories, 66u);
    // The focus went back: the next move asks again.
    QCOMPARE(w.focusWidget(), outside);
    // Ends the press begun above, after the checks, so that it cannot influence them.
    if (move == QLatin1String("bar press"))
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 20));
}

// Guards against a name left over in the dialog: after a file has been open, going to the
// new-snack entry has to clear it, or a new snack could easily be saved over the old file.
void TestCommands::saveAsNewDocumentAfterFile() {
    Program p;
    Fill(p.folder(), 2);
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer answer;
    answer.install(w, QString());
    QTest::mouseClick(Panel(w, 1), Qt::LeftButton);
    QVERIFY(!w.SaveSnackAs());
    QCOMPARE(answer.presetName, SnackFile(1));
    // The new-snack entry: the dialog offers no name, not the last file's.
    QTest::mouseClick(Panel(w, 0), Qt::LeftButton);
    QVERIFY(!w.SaveSnackAs());
    QCOMPARE(answer.calls, 2);
    QCOMPARE(answer.presetName, QString());
}

// saveFails means something different for the two kinds of document: a read-only file for an
// update, a cancelled dialog for a new one. In the row without edits the queued answer goes
// unused.
void TestCommands::closeAsksToSave_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("newDocument");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("saveFails"); // the file read-only, or the save dialog cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no edits: closes, nothing asked")
        << false << false << MsgAnswer::Yes << false << true << false;
    QTest::newRow("Yes: the file updated, then closes")
        << true << false << MsgAnswer::Yes << false << true << true;
    QTest::newRow("Yes on a new document: saved as, then closes")
        << true << true << MsgAnswer::Yes << false << true << true;
    QTest::newRow("No: closes, the file as it was")
        << true << false << MsgAnswer::No << false << true << false;
    QTest::newRow("Cancel: stays with the edits")
        << true << false << MsgAnswer::Cancel << false << false << false;
    QTest::newRow("Yes, the update fails: stays")
        << true << false << MsgAnswer::Yes << true << false << false;
    QTest::newRow("Yes, the save dialog cancelled: stays")
        << true << true << MsgAnswer::Yes << true << false << false;
}

void TestCommands::closeAsksToSave() {
    QFETCH(bool, edited);
    QFETCH(bool, newDocument);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    Program p;
    Fill(p.folder(), 3);
    Start(p, p.folder());
    TFMain &w = p.main();
    const QString savedAs = p.path(QStringLiteral("s00.pac"));
    SaveAnswer dialog;
    // The hook is installed in all rows, but only a new document gets as far as the dialog. Its
    // path is empty when the save is to fail.
    dialog.install(w, saveFails ? QString() : savedAs);
    QTest::mouseClick(Panel(w, newDocument ? 0 : 2), Qt::LeftButton);
    const QString path = newDocument ? savedAs : p.path(SnackFile(2));
    // The new document's file does not exist yet, so its earlier content counts as empty. When the
    // dialog is cancelled the comparison below expects it to be empty still.
    const QByteArray before = newDocument ? QByteArray() : fixture::ReadFile(path);
    if (saveFails && !newDocument)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    if (edited) {
        Control<QWidget>(w, QStringLiteral("Button8"))->setFocus();
        Edit(w, QStringLiteral("とじる"), 77);
    }

    p.messages().answerNext(answer);
    // close() returns false when the window refuses the close event, which has to happen for
    // Cancel and for a Yes whose save failed.
    QCOMPARE(w.close(), closes);
    QCOMPARE(w.isVisible(), !closes);
    if (edited) {
        QVERIFY(!p.messages().entries().isEmpty());
        QCOMPARE(p.messages().texts().first(), QStringLiteral("変更を保存しますか？"));
        QCOMPARE(p.messages().entries().first().caption, QStringLiteral("確認"));
        // Closing offers Cancel as a third button, unlike the question before a move, which has
        // just Yes and No.
        QCOMPARE(p.messages().entries().first().buttons, MsgButtons::YesNoCancel);
    } else {
        QVERIFY(p.messages().entries().isEmpty());
    }
    if (saved) {
        QCOMPARE(NameIn(fixture::ReadFile(path)), QStringLiteral("とじる"));
        QCOMPARE(CaloriesIn(fixture::ReadFile(path)), 77u);
    } else {
        QCOMPARE(fixture::ReadFile(path), before);
    }
    if (!closes) {
        // The window stays as it was, edits and all.
        QVERIFY(w.modified());
        QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("とじる"));
        QCOMPARE(w.header().calories, 77u);
    }
}

// The moves cover the ways into the list and its folder: rows, scroll bar, folder field, history,
// chooser and a dropped file. Three of them are repeated with another window active, since the
// question then cannot come from a reported focus change.
void TestCommands::dismissedQuestionKeepsEdits_data() {
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("inactive"); // another window has the focus when the user moves
    for (const char *move : {"row click", "arrow click", "bar press", "folder field", "history arrow",
                             "folder button", "file drop"})
        QTest::addRow("%s", move) << QString::fromLatin1(move) << false;
    for (const char *move : {"row click", "bar press", "folder field"})
        QTest::addRow("%s, window not active", move) << QString::fromLatin1(move) << true;
}

// Escape or the close button on "変更を保存しますか？" chooses neither Yes nor No: the edits, the open
// entry, the list and the folder stay as they were, and the next move asks again.
void TestCommands::dismissedQuestionKeepsEdits() {
    QFETCH(QString, move);
    QFETCH(bool, inactive);
    Program p;
    Fill(p.folder(), 12);
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("other")));
    const QString dropped = p.path(QStringLiteral("other/d.pac"));
    // The dropped file lies in another folder, so opening it by mistake would change the folder,
    // the list and the document together.
    fixture::WriteFile(dropped, fixture::Named(QStringLiteral("おとしもの")));
    Start(p, p.folder());
    TFMain &w = p.main();
    SaveAnswer dialog; // a Yes would open the save dialog of a new document: none may come
    dialog.install(w, QString());
    QTest::mouseClick(Panel(w, 2), Qt::LeftButton);
    const QString path = p.path(SnackFile(2));
    const QByteArray before = fixture::ReadFile(path);
    QWidget *outside = Control<QWidget>(w, QStringLiteral("Button8"));
    outside->setFocus();
    Edit(w, QStringLiteral("にげる"), 77);
    QWidget other;
    if (inactive) {
        // The other window is declared outside this block, because it has to stay active during
        // the move that follows.
        QVERIFY(TakeTheFocus(other));
        QVERIFY(!w.isActiveWindow());
    }

    p.messages().dismissNext();
    QScrollBar *bar = ScrollBar(w);
    auto *folderBox = Control<QComboBox>(w, QStringLiteral("ComboBox1"));
    if (move == QLatin1String("row click")) {
        QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    } else if (move == QLatin1String("arrow click")) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    } else if (move == QLatin1String("bar press")) {
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
    } else if (move == QLatin1String("folder field")) {
        QTest::mouseClick(folderBox->lineEdit(), Qt::LeftButton);
    } else if (move == QLatin1String("history arrow")) {
        // Four pixels from the right edge is the arrow of the combo box, which normally opens the
        // history. The popup has to stay closed as well, which is checked further down.
        QTest::mouseClick(folderBox, Qt::LeftButton, {},
                          QPoint(folderBox->width() - 4, folderBox->height() / 2));
    } else if (move == QLatin1String("folder button")) {
        // Should the chooser open after all, it is closed again, so that the checks below tell.
        QTimer closer;
        // A chooser that opened would hold up the click in its own event loop. The timer runs
        // inside that loop, closes the window and leaves a mark on itself that the check after the
        // click reads.
        connect(&closer, &QTimer::timeout, &w, [&w, &closer] {
            if (w.dirWindow().isVisible()) {
                w.dirWindow().reject();
                closer.setProperty("closed", true);
            }
        });
        closer.start(10);
        QTest::mouseClick(Button(w, 5), Qt::LeftButton);
        QVERIFY(!closer.property("closed").toBool());
    } else {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dropped)});
        const QPoint at = w.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &enter);
        // The window has to accept the enter event, or the drop would not be delivered to it and
        // the case would pass without testing anything.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &drop);
        // The question may come after the drop has returned, so it is waited for. The events
        // processed next give a wrongly continued drop the chance to show itself before the
        // checks.
        QTRY_VERIFY_WITH_TIMEOUT(!p.messages().entries().isEmpty(), kPatienceMs);
        QCoreApplication::processEvents();
    }
    // Exactly one question and nothing after it: no error, no second box and no save dialog.
    QCOMPARE(p.messages().texts(), QStringList(QStringLiteral("変更を保存しますか？")));
    QCOMPARE(dialog.calls, 0);
    QCOMPARE(fixture::ReadFile(path), before);
    QCOMPARE(w.folderText(), p.folder());
    QCOMPARE(w.FirstEntry, 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.CurrentRow, 2);
    QCOMPARE(w.currentFileName(), QFile::encodeName(SnackFile(2)));
    QCOMPARE(Shown(w), SnackFile(2));
    QVERIFY(w.modified());
    QVERIFY(Button(w, 1)->isEnabled());
    QCOMPARE(FromCp932(ShownBytes(w.header().name)), QStringLiteral("にげる"));
    QCOMPARE(w.header().calories, 77u);
    // The focus went back outside the list. Otherwise the next click would count as a move within
    // the list and ask nothing.
    QCOMPARE(w.focusWidget(), outside);
    QVERIFY(!QApplication::activePopupWidget());

    // The next move asks again; No then lets it go on and drops the edits.
    if (inactive) {
        // Activating the window must not use up the answer queued next, and the exact list of two
        // questions below would show it if it asked.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    p.messages().answerNext(MsgAnswer::No);
    QTest::mouseClick(Panel(w, 5), Qt::LeftButton);
    QCOMPARE(p.messages().texts(),
             (QStringList{QStringLiteral("変更を保存しますか？"), QStringLiteral("変更を保存しますか？")}));
    QCOMPARE(w.CurrentRow, 5);
    CheckOpen(w, 5);
    QCOMPARE(fixture::ReadFile(path), before);
}

// A Yes/No box has no Cancel button, yet closing it without a choice has to answer Cancel, so that
// callers can tell it from No. A box with just OK has nothing to refuse, and Escape answers Ok.
void TestCommands::questionBoxDismissed_data() {
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<QString>("action");
    QTest::addColumn<MsgAnswer>("expected");
    QTest::newRow("Yes/No, Escape") << MsgButtons::YesNo << QStringLiteral("Escape") << MsgAnswer::Cancel;
    QTest::newRow("Yes/No, closed") << MsgButtons::YesNo << QStringLiteral("close") << MsgAnswer::Cancel;
    QTest::newRow("Yes/No, No") << MsgButtons::YesNo << QStringLiteral("No") << MsgAnswer::No;
    QTest::newRow("Yes/No, Yes") << MsgButtons::YesNo << QStringLiteral("Yes") << MsgAnswer::Yes;
    QTest::newRow("Yes/No/Cancel, Escape")
        << MsgButtons::YesNoCancel << QStringLiteral("Escape") << MsgAnswer::Cancel;
    QTest::newRow("Yes/No/Cancel, closed")
        << MsgButtons::YesNoCancel << QStringLiteral("close") << MsgAnswer::Cancel;
    QTest::newRow("Yes/No/Cancel, No") << MsgButtons::YesNoCancel << QStringLiteral("No") << MsgAnswer::No;
    QTest::newRow("OK, Escape") << MsgButtons::Ok << QStringLiteral("Escape") << MsgAnswer::Ok;
}

// The real box, without the recorder: what Escape, the close button and the buttons answer, and that
// the recorder's dismissal answers the same.
void TestCommands::questionBoxDismissed() {
    QFETCH(MsgButtons, buttons);
    QFETCH(QString, action);
    QFETCH(MsgAnswer, expected);
    // Set before the action, so that later ticks of the timer do not press a key or a button a
    // second time.
    bool acted = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // ShowMessage does not return while the box is up, so the action has to come from a timer
    // running in the box's event loop. It polls because the box may not be visible yet at the
    // first tick.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        if (acted) {
            // Still up long after the action: end it so that the check below fails instead of hanging.
            if (waited.elapsed() > kPatienceMs)
                box->done(-1);
            return;
        }
        acted = true;
        if (action == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            box->close();
        else
            box->button(action == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    poll.start(10);
    const MsgAnswer answer = ShowMessage(QStringLiteral("変更を保存しますか？"), QStringLiteral("確認"),
                                         MsgIcon::Question, buttons);
    // Stopped as soon as the box has answered, so that it cannot act on a later modal window.
    poll.stop();
    // Without this a box that closed by itself could give the expected answer by chance.
    QVERIFY(acted);
    QCOMPARE(answer, expected);
    if (action == QLatin1String("Escape") || action == QLatin1String("close")) {
        // From here on ShowMessage is answered by the recorder and shows no window. The other
        // tests rely on dismissNext, so it has to give the same answer as the real box for the
        // same set of buttons.
        MessageRecorder recorder;
        recorder.dismissNext();
        QCOMPARE(ShowMessage(QStringLiteral("?"), QStringLiteral("確認"), MsgIcon::Question, buttons),
                 expected);
    }
}

// The two options are independent, so all four combinations are tried: a label must not depend on
// the other's state.
void TestCommands::aboutBox_data() {
    QTest::addColumn<bool>("noRegistry");
    QTest::addColumn<bool>("debug");
    QTest::newRow("plain") << false << false;
    QTest::newRow("noreg") << true << false;
    QTest::newRow("debug") << false << true;
    QTest::newRow("both") << true << true;
}

void TestCommands::aboutBox() {
    QFETCH(bool, noRegistry);
    QFETCH(bool, debug);
    Program p;
    TFMain &w = p.main();
    // Has to be set before the box is opened, since the box shows the modes in two of its labels.
    w.SetRunModes(noRegistry, debug);
    struct Seen {
        // The starting values are the failing ones, found false and timer true, so a box that
        // never appeared cannot pass the checks.
        bool found = false, timer = true, ok = false, noreg = false, debug = false;
        // A guarded pointer, which turns null when the box is destroyed. It is used at the end to
        // see that this has happened.
        QPointer<TFAbout> about;
        QImage shown;
        QHash<QString, QRect> labels; // where each label is on the form
    } seen;
    // Everything needed from the box is copied while it is open, because the click on its button
    // ends it and it deletes itself. The picture and the label positions are examined after that.
    QTimer::singleShot(0, &w, [&seen] {
        auto *about = qobject_cast<TFAbout *>(QApplication::activeModalWidget());
        if (!about) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen.found = true;
        seen.timer = about->Timer1->isActive();
        seen.ok = !about->findChild<QPushButton *>(QStringLiteral("Button1"))->isHidden() &&
                  about->findChild<QPushButton *>(QStringLiteral("Button1"))->isDefault();
        // isHidden tells whether the label itself was hidden, whatever the state of its parents.
        seen.noreg = !about->findChild<QLabel *>(QStringLiteral("LabelOpt1"))->isHidden();
        seen.debug = !about->findChild<QLabel *>(QStringLiteral("LabelOpt2"))->isHidden();
        seen.about = about;
        seen.shown = about->grab().toImage();
        // Hidden labels are recorded too, so the check for a missing option looks at the very
        // place where its text would be. The positions are converted to the form's coordinates,
        // which are those of the picture.
        for (QLabel *label : about->findChildren<QLabel *>())
            seen.labels[label->objectName()] = QRect(label->mapTo(about, QPoint()), label->size());
        QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    // Returns once the box has been closed by the timer's function above.
    Button(w, 4)->click();
    QVERIFY(seen.found);
    QVERIFY(!seen.timer);
    QVERIFY(seen.ok);
    QCOMPARE(seen.noreg, noRegistry);
    QCOMPARE(seen.debug, debug);
    // Its colours as drawn: a white form, a magenta panel, the icon on white, and each label's text in
    // its own colour (antialiased edges aside, the strokes are the colour itself).
    const QImage &shown = seen.shown;
    const qreal ratio = shown.devicePixelRatio();
    // Positions are given in logical pixels, but the picture has ratio times as many in each
    // direction: at a ratio of 2 the point (25, 17) is read at (50, 34).
    auto at = [&](int x, int y) { return shown.pixel(int(x * ratio), int(y * ratio)); };
    // One pixel of exactly this colour inside the label is enough. A name that was not recorded
    // gives an empty rectangle, whose bottom is -1 with a top of 0, so the loops do not run and
    // the answer is false.
    auto textShows = [&](const char *name, QRgb color) {
        const QRect r = seen.labels.value(QLatin1String(name));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (at(x, y) == color)
                    return true;
        return false;
    };
    QCOMPARE(at(2, 136), qRgb(255, 255, 255));
    QCOMPARE(at(310, 86), qRgb(255, 0, 255));
    QCOMPARE(at(25, 17), qRgb(255, 255, 255));
    QVERIFY(textShows("Label1", qRgb(255, 255, 255)));
    QVERIFY(textShows("Label2", qRgb(255, 255, 255)));
    QVERIFY(textShows("Label3", qRgb(255, 255, 0)));
    QVERIFY(textShows("Label4", qRgb(255, 255, 0)));
    // The text has to appear exactly when the mode is on. With the mode off, no cyan pixel may be
    // left in the label's place.
    QCOMPARE(textShows("LabelOpt1", qRgb(0, 255, 255)), noRegistry);
    QCOMPARE(textShows("LabelOpt2", qRgb(0, 255, 255)), debug);
    // Closed, it frees itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(seen.about.isNull());
}

void TestCommands::qtTextsInJapanese() {
    // The file dialog stores its state in the settings when it closes: in the test's folder.
    Program p;
    // Whatever the locale of the test run.
    std::unique_ptr<QTranslator> translator(LoadJapaneseTranslations());
    QVERIFY(translator);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Compared with contains because the button text may hold more than the word, such as a
    // shortcut letter.
    QVERIFY(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
    QVERIFY(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
    QFileDialog dialog(nullptr, QStringLiteral("t"));
    // Qt's own dialog is needed here: its buttons are widgets that can be found by name and get
    // their texts from the translator, which a native dialog would not offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QVERIFY(buttons->button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
}

// Supplies main with an application object and runs the slots. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file, so its generated code has to be
// compiled together with the definition.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
