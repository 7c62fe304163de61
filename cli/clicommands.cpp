#include "cli/clicommands.h"

#include "cli/cliargs.h"
#include "cli/clioutput.h"
#include "cli/clivalues.h"
#include "pictures/alphaimage.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/folderwatch.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "properties/propertyconversions.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"
#include "snackfile/snackunpack.h"

#include <QCoreApplication>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace cli;

namespace {

const QString kHelp = QStringLiteral(
    "使い方: tastrell-cli <コマンド> [オプション] ファイル...\n"
    "おやつﾌｧｲﾙ（.pac）を調べ、取り出し、作り、書き換えます。\n"
    "\n"
    "コマンド:\n"
    "  info FILE... [--json]          ヘッダのすべての項目と二つの絵の大きさを表示します\n"
    "                                 （FILE は書庫ﾌｧｲﾙ、または 書庫:中のパス でも可）\n"
    "  check PATH... [--recursive] [--json]\n"
    "                                 ファイルまたはフォルダの *.pac、書庫ﾌｧｲﾙ（LZH、ZIP など）の中身を\n"
    "                                 調べ、問題をすべて表示します\n"
    "  extract FILE... [--out DIR] [--png | --bmp] [--force]\n"
    "                                 絵を取り出します（--png: 透明色付きの PNG、--bmp: 絵１と絵２の BMP）\n"
    "  unpack ARCHIVE... [--out DIR] [--all] [--force]\n"
    "                                 書庫ﾌｧｲﾙのおやつﾌｧｲﾙ（--all: すべてのﾌｧｲﾙ）を展開します（名前は\n"
    "                                 UTF-8 に。書庫ごとに、全部か何も書かないか）\n"
    "  new OUT.pac [--force]          新規おやつのﾌｧｲﾙを作ります\n"
    "  set [OPTIONS] [--] FILE...\n"
    "      OPTIONS: [--name TEXT] [--comment TEXT] [--rights TEXT] [--info-code TEXT]\n"
    "      [--info-number1 N] [--info-number2 N] [--info-number3 N] [--info-number4 N]\n"
    "      [--kind NAME|CODE] [--calories N] [--sound NAME|CODE] [--remaining N|unlimited]\n"
    "      [--best-before N|none] [--opened \"DATE TIME\"|unopened] [--picture IMAGE] [--force]\n"
    "                                 プロパティを書き換えます（受け付けない値ではﾌｧｲﾙに触れません。\n"
    "                                 読み込んだ後でほかのプログラムが書き換えたﾌｧｲﾙは --force "
    "でのみ上書き）\n"
    "  --help, --version\n"
    "「-」は標準入力（info、check、extract、set の FILE、--picture）または標準出力（new の OUT、\n"
    "set の FILE、extract --out -）です。「-」という名前のﾌｧｲﾙは ./- と書きます。\n"
    "「--」より後はすべてﾌｧｲﾙ名です（set --kind 3 -- -x.pac）。\n"
    "\n"
    "終了ステータス:\n"
    "  0  すべて済み、調べたﾌｧｲﾙはすべて正常\n"
    "  1  問題のあるﾌｧｲﾙがあった、またはﾌｧｲﾙ・フォルダ・出力の読み書きに失敗した\n"
    "  2  コマンドラインの誤りまたは受け付けない値（何も書き換えていません）\n"
    "\n"
    "Usage: tastrell-cli <command> [options] file...\n"
    "Looks at, extracts, makes and edits PostPet snack files (.pac).\n"
    "\n"
    "Commands:\n"
    "  info FILE... [--json]          every header field and both pictures' size and depth (FILE may\n"
    "                                 be an archive, or ARCHIVE:INNER-PATH)\n"
    "  check PATH... [--recursive] [--json]\n"
    "                                 checks files, the *.pac files of folders, or every entry of an\n"
    "                                 archive (LZH, ZIP, 7z, tar...), listing every problem\n"
    "  extract FILE... [--out DIR] [--png | --bmp] [--force]\n"
    "                                 writes the pictures (--png: one PNG with transparency, --bmp: the\n"
    "                                 two BMP files as the picture editor saves them)\n"
    "  unpack ARCHIVE... [--out DIR] [--all] [--force]\n"
    "                                 writes an archive's snack files (--all: every file), names in\n"
    "                                 UTF-8, all of an archive or nothing, never outside DIR\n"
    "  new OUT.pac [--force]          writes a new snack file from the template\n"
    "  set [OPTIONS] [--] FILE...\n"
    "                                 changes properties as the property panel does (OPTIONS as\n"
    "                                 above); a value the panel would store otherwise is refused and\n"
    "                                 no file is touched; a file another program changed after it\n"
    "                                 was read is written only with --force\n"
    "  --help, --version\n"
    "\"-\" is standard input (the FILE of info, check, extract and set, --picture) or standard output\n"
    "(the OUT of new, the FILE of set, extract --out -). Write ./- for a file named \"-\".\n"
    "Everything after \"--\" is a file name (set --kind 3 -- -x.pac).\n"
    "\n"
    "Exit status:\n"
    "  0  everything done, every file looked at is sound\n"
    "  1  a file is not sound, or a file, folder or output could not be read or written\n"
    "  2  wrong command line or refused value (nothing was changed)\n");

const QByteArray kStdio("-");

// Everything a command writes and reads besides its files.
struct Io {
    Sink out;
    Sink err;
    FILE *in;
    void error(const QByteArray &path, const QString &message) {
        err.write(TerminalPath(path) + QStringLiteral(": ") + message + QLatin1Char('\n'));
    }
};

int UsageError(Io &io, const QString &message) {
    io.err.write(
        QStringLiteral("tastrell-cli: %1\n「tastrell-cli --help」で使い方を表示します。\n").arg(message));
    return kExitUsage;
}

// "ファイルが開けません: No such file or directory (err=2)": the step that failed, then the system's word.
QString SystemFailure(const QString &what, int err) {
    return QStringLiteral("%1: %2 (err=%3)").arg(what, SystemMessage(err)).arg(err);
}

QString SaveErrorText(const platform::SaveResult &saved) {
    switch (saved.failedAt) {
    case platform::SaveStage::Busy:
        return QStringLiteral("ほかのプログラムが保存中のため保存できません");
    case platform::SaveStage::Changed:
        return saved.change == platform::FileChange::Created
                   ? QStringLiteral("すでにあります（上書きするには --force）")
               : saved.change == platform::FileChange::Removed
                   ? QStringLiteral("読み込んだ後でほかのプログラムが削除しました（保存するには --force）")
                   : QStringLiteral(
                         "読み込んだ後でほかのプログラムが書き換えました（上書きするには --force）");
    case platform::SaveStage::Open:
        if (saved.err == EEXIST)
            return QStringLiteral("すでにあります（上書きするには --force）");
        return SystemFailure(QStringLiteral("ファイルが開けません"), saved.err);
    default:
        // The snack file's own disk may be fine: what failed is the folder that keeps its old bytes.
        if (saved.recordNotKept) {
            const QByteArray folder = platform::UnfinishedSavesFolder();
            if (folder.isEmpty())
                return QStringLiteral("記録フォルダがありません（HOME も XDG_STATE_HOME もありません）");
            return SystemFailure(QStringLiteral("記録フォルダへ書き込めません: %1").arg(TerminalPath(folder)),
                                 saved.err);
        }
        return SystemFailure(QStringLiteral("ファイルへ保存できません"), saved.err);
    }
}

// How long a command waits for another writer of the file (the window, another set); it says so once.
platform::LockWait WaitForWriters(Io &io, const QByteArray &path) {
    platform::LockWait wait;
    wait.timeoutMs = 30000;
    wait.waiting = [&io, path] {
        io.error(path, QStringLiteral("ほかのプログラムが保存中です。待っています..."));
    };
    return wait;
}

// A binary file is not written to a terminal.
bool RefuseTerminal(Io &io) {
    return ::isatty(::fileno(io.out.stream())) == 1;
}

// A path of a folder's entry, as the system's bytes.
QByteArray Joined(const QByteArray &folder, const QByteArray &name) {
    if (folder.isEmpty())
        return name;
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!folder.endsWith('/'))
        path += '/';
    return path += name;
}

// The last part of a path.
QByteArray BaseName(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Why a file could not be looked at: a stable English code, the errno where the system gave one, and
// the Japanese message.
struct Failure {
    const char *code = nullptr;
    int err = 0;
    QString message;
    explicit operator bool() const { return code != nullptr; }
};

Failure SystemError(const char *code, const QString &what, int err) {
    return {code, err, SystemFailure(what, err)};
}

Failure NotRegular(bool folder) {
    return {"not-regular-file", 0,
            folder ? QStringLiteral("フォルダです") : QStringLiteral("通常のファイルではありません")};
}

// What a path that could not be opened is, when it is no regular file (a FIFO, device, socket or
// folder): that says more than the error of the open, which the kind caused.
std::optional<Failure> NotRegularAt(const QByteArray &path) {
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    return NotRegular(S_ISDIR(st.st_mode));
}

// Standard error closed to everything but this program's own messages while a library that writes
// there itself runs (libpng's "libpng error: ..." for a broken PNG): this program says what failed.
class QuietStandardError {
public:
    explicit QuietStandardError(Sink &err) {
        err.finish();
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError() {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved = -1;
};

// One snack file looked at: read into the caller's buffer (at most 65535 bytes; the first 65536 of a
// longer one) and checked.
struct Inspection {
    QByteArray path;
    Failure failure;
    int64_t size = -1; // -1 when not known
    QByteArrayView bytes;
    QVector<SnackProblem> problems;
    // An entry of an archive: its inner path as stored (path is then the archive's path, ":", and the
    // inner path for this system).
    bool inArchive = false;
    QByteArray storedPath;
    // Whether the header can be shown.
    bool hasHeader() const { return !failure && bytes.size() >= kHeaderSize; }
    bool sound() const { return !failure && problems.isEmpty(); }
    // Whether the pictures were looked for: the file's length was no problem.
    bool wholeFile() const { return hasHeader() && bytes.size() < kDocumentBufferSize; }
};

// Reads the in stream as a snack file.
void ReadStdin(Inspection &inspection, uint8_t *buffer, FILE *in) {
    size_t got = 0;
    while (got < size_t(kDocumentBufferSize)) {
        const size_t n = std::fread(buffer + got, 1, size_t(kDocumentBufferSize) - got, in);
        got += n;
        if (n == 0)
            break;
    }
    if (std::ferror(in)) {
        inspection.failure =
            SystemError("read-failed", QStringLiteral("標準入力が読めません"), errno != 0 ? errno : EIO);
        return;
    }
    inspection.size = got >= size_t(kDocumentBufferSize) ? -1 : int64_t(got);
    inspection.bytes = QByteArrayView(reinterpret_cast<const char *>(buffer), qsizetype(got));
}

// Reads and checks the file at path, as check does it: the file's length, then its bytes.
Inspection Inspect(const QByteArray &path, uint8_t *buffer, FILE *in) {
    Inspection inspection;
    inspection.path = path;
    platform::FileStamp stamp;
    if (path == kStdio) {
        ReadStdin(inspection, buffer, in);
    } else {
        const SnackReadResult read =
            ReadSnackBytes(path, buffer, kDocumentBufferSize, SnackBuffer::Scratch, &stamp);
        if (read.status == SnackReadResult::OpenFailed || read.status == SnackReadResult::ReadFailed) {
            // A FIFO, device or socket is refused at the open, a folder at the read: say what it is.
            const std::optional<Failure> kind =
                read.err == EINVAL || read.err == EISDIR ? NotRegularAt(path) : std::nullopt;
            if (kind)
                inspection.failure = *kind;
            else if (read.status == SnackReadResult::OpenFailed)
                inspection.failure =
                    SystemError("open-failed", QStringLiteral("ファイルが開けません"), read.err);
            else
                inspection.failure =
                    SystemError("read-failed", QStringLiteral("ファイルが読めません"), read.err);
            return inspection;
        }
        inspection.size = std::max<int64_t>(read.fileSize, stamp.size);
        inspection.bytes = QByteArrayView(reinterpret_cast<const char *>(buffer),
                                          qsizetype(std::min<int64_t>(read.fileSize, kDocumentBufferSize)));
    }
    const qsizetype got = inspection.bytes.size();
    // A longer file's length is its problem: the window never reads it.
    if (got >= kDocumentBufferSize)
        inspection.problems = {SnackProblem::TooLong};
    else
        inspection.problems = CheckSnackBytes(inspection.bytes);
    // Bytes read in the middle of a save in place are no sound file, whatever they look like.
    if (path != kStdio && stamp.size >= 0 && platform::SaveInPlaceUnfinished(stamp))
        inspection.problems.append(SnackProblem::SaveUnfinished);
    return inspection;
}

// Reads and checks a file that a listing of folder has just given as a regular file, on a file system
// where a read that stops short has reached the end: an open, one read and a close, nothing asked of the
// open file. Only a file that reads whole at a snack file's length comes back; anything else is none, to
// be inspected as any file is (Inspect says what it is). Whether a save in place was under way meanwhile
// is for the caller to tell.
std::optional<Inspection> InspectListed(const platform::OpenFolder &folder, const QByteArray &name,
                                        const QByteArray &path, uint8_t *buffer) {
    const SnackReadResult read =
        ReadListedSnackBytes(folder, name, buffer, kDocumentBufferSize, SnackBuffer::Scratch);
    if (read.status != SnackReadResult::Ok)
        return std::nullopt;
    Inspection inspection;
    inspection.path = path;
    inspection.size = read.fileSize;
    inspection.problems = CheckSnackBytes(
        QByteArrayView(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(read.fileSize)));
    return inspection;
}

QString ProblemsText(const QVector<SnackProblem> &problems) {
    QStringList texts;
    for (const SnackProblem problem : problems)
        texts.append(SnackProblemText(problem));
    return texts.join(QStringLiteral("、"));
}

// "file" and "fileHex" of a JSON object: the name for the eye (UTF-8, or Shift-JIS as Windows media
// carry names), and its bytes when it is not exactly UTF-8.
void JsonFile(JsonWriter &json, const QByteArray &path) {
    bool exact = true;
    FromUtf8Carrying(path, &exact);
    json.key("file");
    json.string(ShownFileName(path));
    json.key("fileHex");
    json.hexOrNull(path, exact);
}

// "entry" and "entryHex" of an archive's entry: its inner path for the eye and as stored.
void JsonEntry(JsonWriter &json, const Inspection &inspection) {
    if (!inspection.inArchive)
        return;
    json.key("entry");
    json.string(ShownFileName(inspection.storedPath));
    json.key("entryHex");
    json.hexOrNull(inspection.storedPath, false);
}

void JsonFailure(JsonWriter &json, const Failure &failure) {
    json.key("error");
    if (!failure) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("code");
    json.latin1(failure.code);
    json.key("errno");
    if (failure.err != 0)
        json.number(failure.err);
    else
        json.null();
    json.key("errnoName");
    if (failure.err != 0)
        json.latin1(ErrnoName(failure.err).constData());
    else
        json.null();
    json.key("message");
    json.string(failure.message);
    json.endObject();
}

void JsonProblems(JsonWriter &json, const Inspection &inspection) {
    json.key("problems");
    if (inspection.failure) {
        json.null();
        return;
    }
    json.beginArray();
    for (const SnackProblem problem : inspection.problems) {
        json.beginObject();
        json.key("code");
        json.latin1(SnackProblemCode(problem));
        json.key("message");
        json.string(SnackProblemText(problem));
        json.endObject();
    }
    json.endArray();
}

// A text of the header: decoded, and its bytes as well when they do not decode exactly.
void JsonText(JsonWriter &json, const char *name, const char *hexName, const QByteArray &bytes,
              bool shiftJis = true) {
    bool exact = true;
    const QString text = shiftJis ? FromCp932Carrying(bytes, &exact) : FromUtf8Carrying(bytes, &exact);
    json.key(name);
    json.string(text);
    json.key(hexName);
    json.hexOrNull(bytes, exact);
}

void JsonNameOrNull(JsonWriter &json, const char *name, const char *text) {
    json.key(name);
    if (text)
        json.string(QString::fromUtf8(text));
    else
        json.null();
}

const char *KindName(int code) {
    const int item = KindItemOfCode(code);
    return item >= 0 ? kKindTable[item].text : nullptr;
}
const char *SoundName(int code) {
    return code < int(kSoundNames.size()) ? kSoundNames[code] : nullptr;
}
const char *WeekdayName(int code) {
    return code < int(kWeekdayNames.size()) ? kWeekdayNames[code] : nullptr;
}

// Bits per pixel that a BMP file image declares (0 when it is too short to say).
int DeclaredDepth(QByteArrayView picture) {
    if (picture.size() < 18)
        return 0;
    const bool core = qFromLittleEndian<qint32>(picture.data() + 14) == 12;
    const int at = core ? 14 + 10 : 14 + 14;
    return picture.size() < at + 2 ? 0 : qFromLittleEndian<quint16>(picture.data() + at);
}

// The two pictures as LocatePictures finds them, each with the size it decodes to (none when it does not).
struct PictureInfo {
    int offset = 0;
    int bytes = 0;
    int depth = 0;
    std::optional<QSize> size;
};
std::optional<std::array<PictureInfo, 2>> LocatedPictures(const Inspection &inspection) {
    if (!inspection.wholeFile())
        return std::nullopt;
    const QByteArrayView bytes = inspection.bytes;
    int size1 = 0;
    int size2 = 0;
    if (bytes.size() <= kHeaderSize + 1 ||
        !LocatePictures(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()), int(bytes.size()),
                        size1, size2))
        return std::nullopt;
    std::array<PictureInfo, 2> pictures;
    pictures[0].offset = kHeaderSize;
    pictures[0].bytes = size1;
    pictures[1].offset = kHeaderSize + size1;
    pictures[1].bytes = size2;
    for (PictureInfo &picture : pictures) {
        const QByteArrayView image = bytes.sliced(picture.offset, picture.bytes);
        picture.depth = DeclaredDepth(image);
        picture.size = Bitmap::probeBmp(image);
    }
    return pictures;
}

void JsonPicture(JsonWriter &json, const char *name, const PictureInfo *picture) {
    json.key(name);
    if (!picture) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("offset");
    json.number(picture->offset);
    json.key("bytes");
    json.number(picture->bytes);
    json.key("depth");
    json.number(picture->depth);
    json.key("width");
    picture->size ? json.number(picture->size->width()) : json.null();
    json.key("height");
    picture->size ? json.number(picture->size->height()) : json.null();
    json.endObject();
}

// The header's members, null where the header could not be read.
void JsonHeader(JsonWriter &json, const Inspection &inspection) {
    static const char *const kHeaderKeys[] = {
        "marker",      "magic",          "magicHex",  "infoNumber1", "infoNumber2",
        "infoNumber3", "infoNumber4",    "name",      "nameHex",     "comment",
        "commentHex",  "rights",         "rightsHex", "infoCode",    "infoCodeHex",
        "reservedA",   "reservedB",      "reservedC", "kind",        "kindName",
        "calories",    "sound",          "soundName", "remaining",   "remainingUnlimited",
        "bestBefore",  "bestBeforeNone", "unopened",  "opened",      "picture1",
        "picture2"};
    if (!inspection.hasHeader()) {
        for (const char *key : kHeaderKeys) {
            json.key(key);
            json.null();
        }
        return;
    }
    const SnackHeader &h = HeaderOf(reinterpret_cast<const uint8_t *>(inspection.bytes.data()));
    json.key("marker");
    json.number(h.marker);
    JsonText(json, "magic", "magicHex", QByteArray(h.magic, 4), false);
    // The fields lie at odd offsets of the packed header: their values are copied, never referred to.
    json.key("infoNumber1");
    json.number(uint16_t(h.infoNumber1));
    json.key("infoNumber2");
    json.number(uint16_t(h.infoNumber2));
    json.key("infoNumber3");
    json.number(uint16_t(h.infoNumber3));
    json.key("infoNumber4");
    json.number(uint16_t(h.infoNumber4));
    JsonText(json, "name", "nameHex", ShownBytes(h.name));
    JsonText(json, "comment", "commentHex", ShownBytes(h.comment));
    JsonText(json, "rights", "rightsHex", ShownBytes(h.rights));
    JsonText(json, "infoCode", "infoCodeHex",
             QByteArray(h.infoCode, int(qstrnlen(h.infoCode, kInfoCodeChars))));
    json.key("reservedA");
    json.number(int32_t(h.reservedA));
    json.key("reservedB");
    json.number(int32_t(h.reservedB));
    json.key("reservedC");
    json.number(int32_t(h.reservedC));
    json.key("kind");
    json.number(h.kind);
    JsonNameOrNull(json, "kindName", KindName(h.kind));
    json.key("calories");
    json.number(uint32_t(h.calories));
    json.key("sound");
    json.number(h.sound);
    JsonNameOrNull(json, "soundName", SoundName(h.sound));
    json.key("remaining");
    json.number(uint16_t(h.remaining));
    json.key("remainingUnlimited");
    json.boolean(IsNoLimit(h.remaining));
    json.key("bestBefore");
    json.number(uint16_t(h.bestBefore));
    json.key("bestBeforeNone");
    json.boolean(IsNoLimit(h.bestBefore));
    json.key("unopened");
    json.boolean(h.openedYear == 0);
    json.key("opened");
    json.beginObject();
    json.key("year");
    json.number(uint16_t(h.openedYear));
    json.key("month");
    json.number(uint16_t(h.openedMonth));
    json.key("day");
    json.number(uint16_t(h.openedDay));
    json.key("hour");
    json.number(uint16_t(h.openedHour));
    json.key("minute");
    json.number(uint16_t(h.openedMinute));
    json.key("second");
    json.number(uint16_t(h.openedSecond));
    json.key("weekday");
    json.number(h.openedWeekday);
    JsonNameOrNull(json, "weekdayName", WeekdayName(h.openedWeekday));
    json.endObject();
    const auto pictures = LocatedPictures(inspection);
    JsonPicture(json, "picture1", pictures ? &(*pictures)[0] : nullptr);
    JsonPicture(json, "picture2", pictures ? &(*pictures)[1] : nullptr);
}

void JsonSize(JsonWriter &json, const Inspection &inspection) {
    json.key("size");
    if (inspection.failure || inspection.size < 0)
        json.null();
    else
        json.number(inspection.size);
}

// "名前 (17)" for a code with a name, the number alone for one without.
QString Named(const char *name, int code) {
    return name ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name)).arg(code) : QString::number(code);
}

// A header text for a terminal: each CR LF a new line of the block, everything else escaped.
QString TerminalLines(const QByteArray &bytes) {
    QStringList lines = FromCp932Carrying(bytes).split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        line = TerminalText(line);
    return lines.join(QStringLiteral("\n    "));
}

QString PictureLine(const PictureInfo &picture) {
    const QString depth = QStringLiteral("%1ビット").arg(picture.depth);
    if (!picture.size)
        return QStringLiteral("%1バイト、%2、読めません").arg(picture.bytes).arg(depth);
    return QStringLiteral("%1x%2、%3、%4バイト")
        .arg(picture.size->width())
        .arg(picture.size->height())
        .arg(depth)
        .arg(picture.bytes);
}

QString InfoText(const Inspection &inspection) {
    const SnackHeader &h = HeaderOf(reinterpret_cast<const uint8_t *>(inspection.bytes.data()));
    QString text = TerminalPath(inspection.path) + QLatin1Char('\n');
    const auto line = [&text](const QString &label, const QString &value) {
        text += QStringLiteral("  %1: %2\n").arg(label, value);
    };
    line(QStringLiteral("名前 (name)"), TerminalLines(ShownBytes(h.name)));
    line(QStringLiteral("コメント (comment)"), TerminalLines(ShownBytes(h.comment)));
    line(QStringLiteral("著作権 (rights)"), TerminalLines(ShownBytes(h.rights)));
    line(QStringLiteral("情報コード (infoCode)"),
         TerminalLines(QByteArray(h.infoCode, int(qstrnlen(h.infoCode, kInfoCodeChars)))));
    line(QStringLiteral("情報番号 (infoNumber1-4)"), QStringLiteral("%1 %2 %3 %4")
                                                         .arg(h.infoNumber1)
                                                         .arg(h.infoNumber2)
                                                         .arg(h.infoNumber3)
                                                         .arg(h.infoNumber4));
    line(QStringLiteral("種類 (kind)"), Named(KindName(h.kind), h.kind));
    line(QStringLiteral("カロリー (calories)"), QStringLiteral("%1 ｋｃａｌ").arg(h.calories));
    line(QStringLiteral("効果音 (sound)"), Named(SoundName(h.sound), h.sound));
    line(QStringLiteral("残り個数 (remaining)"), IsNoLimit(h.remaining)
                                                     ? QStringLiteral("∞（無限） (%1)").arg(h.remaining)
                                                     : QString::number(h.remaining));
    line(QStringLiteral("賞味期限 (bestBefore)"), IsNoLimit(h.bestBefore)
                                                      ? QStringLiteral("期限なし (%1)").arg(h.bestBefore)
                                                      : QString::number(h.bestBefore));
    line(QStringLiteral("開封日時 (opened)"),
         h.openedYear == 0 ? QStringLiteral("未開封")
                           : QStringLiteral("%1 %2 %3")
                                 .arg(OpenedDateText(h), Named(WeekdayName(h.openedWeekday), h.openedWeekday),
                                      OpenedTimeText(h)));
    if (const auto pictures = LocatedPictures(inspection)) {
        line(QStringLiteral("絵１ (picture 1)"), PictureLine((*pictures)[0]));
        line(QStringLiteral("絵２ (picture 2)"), PictureLine((*pictures)[1]));
    }
    line(QStringLiteral("問題 (problems)"),
         inspection.problems.isEmpty() ? QStringLiteral("なし") : ProblemsText(inspection.problems));
    return text;
}

// Writes standard output's last bytes and says when they, or any before them, could not be written.
int Finish(Io &io, int status) {
    if (!io.out.finish()) {
        io.err.write(QStringLiteral("tastrell-cli: %1\n")
                         .arg(SystemFailure(QStringLiteral("標準出力へ書き込めません"), io.out.err())));
        status = kExitProblem;
    }
    io.err.finish();
    return status;
}

// The entries of archives, looked at as snack files: an entry read whole is checked as a file is.
Inspection InspectEntry(const QByteArray &archivePath, const ArchiveEntry &entry) {
    Inspection inspection;
    inspection.inArchive = true;
    inspection.storedPath = entry.path;
    inspection.path = archivePath + ':' + SystemPath(entry.path);
    if (entry.problem != EntryProblem::None) {
        inspection.failure = {EntryProblemCode(entry.problem), 0, EntryProblemText(entry.problem)};
        return inspection;
    }
    inspection.size = entry.size;
    inspection.bytes = QByteArrayView(entry.bytes);
    inspection.problems = CheckSnackBytes(inspection.bytes);
    return inspection;
}

// Why an archive could not be read whole, with libarchive's own words.
Failure ArchiveFailureOf(const ArchiveListing &listing) {
    QString message = ArchiveFailureText(listing.failure);
    if (listing.err != 0)
        message = SystemFailure(message, listing.err);
    else if (!listing.detail.isEmpty())
        message += QStringLiteral(" (%1)").arg(TerminalText(listing.detail));
    return {ArchiveFailureCode(listing.failure), listing.err, message};
}

// Whether an operand that did not read as a sound snack file is an archive to look into: the path
// itself, or ARCHIVE:INNER where no file has the whole name.
struct ArchiveOperand {
    QByteArray archive; // empty: no archive
    QByteArray inner;   // empty: every entry
};
ArchiveOperand ArchiveOperandOf(const QByteArray &path, const Inspection &inspection) {
    if (path == kStdio || inspection.sound())
        return {};
    if (platform::PathExists(path))
        return IsArchiveFile(path) ? ArchiveOperand{path, {}} : ArchiveOperand{};
    for (qsizetype colon = path.indexOf(':'); colon > 0; colon = path.indexOf(':', colon + 1)) {
        const QByteArray archive = path.left(colon);
        if (platform::IsRegularFile(archive) && IsArchiveFile(archive))
            return {archive, path.mid(colon + 1)};
    }
    return {};
}

// An inner path as given names an entry by its stored bytes or by its name for this system.
bool NamesEntry(const QByteArray &inner, const ArchiveEntry &entry) {
    const auto clean = [](const QByteArray &path) {
        QList<QByteArray> parts = path.split('/');
        parts.removeAll(QByteArray());
        parts.removeAll(QByteArray("."));
        return parts.join('/');
    };
    return clean(entry.path) == clean(inner) || clean(SystemPath(entry.path)) == clean(inner);
}

int RunInfo(Io &io, const QList<QByteArray> &files, bool json) {
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    int status = kExitOk;
    QByteArray chunk;
    JsonWriter writer(chunk);
    if (json)
        writer.beginArray();
    const auto show = [&](const Inspection &inspection) {
        if (!inspection.sound())
            status = kExitProblem;
        if (json) {
            writer.beginObject();
            JsonFile(writer, inspection.path);
            JsonEntry(writer, inspection);
            JsonFailure(writer, inspection.failure);
            JsonSize(writer, inspection);
            JsonProblems(writer, inspection);
            JsonHeader(writer, inspection);
            writer.endObject();
            io.out.write(chunk);
            chunk.resize(0); // keeps its room for the next object
        } else if (inspection.failure) {
            io.error(inspection.path, inspection.failure.message);
        } else if (!inspection.hasHeader()) {
            io.error(inspection.path, ProblemsText(inspection.problems));
        } else {
            io.out.write(InfoText(inspection));
        }
    };
    for (const QByteArray &path : files) {
        Inspection inspection = Inspect(path, buffer.data(), io.in);
        const ArchiveOperand operand = ArchiveOperandOf(path, inspection);
        if (operand.archive.isEmpty()) {
            show(inspection);
            continue;
        }
        // Every snack entry of the archive, or the one named.
        const ArchiveListing listing = ListArchive(operand.archive);
        bool found = false;
        for (const ArchiveEntry &entry : listing.entries) {
            const bool named = !operand.inner.isEmpty() && NamesEntry(operand.inner, entry);
            if (operand.inner.isEmpty()
                    ? entry.kind == EntryKind::File && (entry.snack || entry.problem != EntryProblem::None)
                    : named) {
                show(InspectEntry(operand.archive, entry));
                found = true;
                if (named)
                    break;
            }
        }
        if (!listing.ok() && !(found && !operand.inner.isEmpty())) {
            Inspection failed;
            failed.path = operand.archive;
            failed.failure = ArchiveFailureOf(listing);
            show(failed);
        } else if (!found && !operand.inner.isEmpty()) {
            Inspection missing;
            missing.path = path;
            missing.failure = {"no-entry", 0, QStringLiteral("書庫ﾌｧｲﾙの中にありません")};
            show(missing);
        }
    }
    if (json) {
        writer.endArray();
        io.out.write(chunk);
    }
    return Finish(io, status);
}

// check: every path a file, or a folder whose *.pac entries are checked (and subfolders, recursive).
class Checker {
public:
    Checker(Io &io, bool recursive, bool json)
        : m_io(io), m_recursive(recursive), m_json(json), m_writer(m_chunk) {
        if (m_json)
            m_writer.beginArray();
    }

    void path(const QByteArray &path) {
        struct stat st;
        if (path != kStdio && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folder(path);
            return;
        }
        const Inspection inspection = Inspect(path, m_buffer.data(), m_io.in);
        if (const ArchiveOperand operand = ArchiveOperandOf(path, inspection);
            !operand.archive.isEmpty() && operand.inner.isEmpty())
            archive(path);
        else
            report(inspection);
    }

    int finish() {
        if (m_json) {
            m_writer.endArray();
            m_io.out.write(m_chunk);
        } else {
            m_io.out.write(
                QStringLiteral("%1 ファイル: 正常 %2、問題あり %3%4\n")
                    .arg(m_checked)
                    .arg(m_sound)
                    .arg(m_checked - m_sound)
                    .arg(m_skipped > 0 ? QStringLiteral("、調べなかったもの %1").arg(m_skipped) : QString()));
        }
        return Finish(m_io, m_checked == m_sound ? kExitOk : kExitProblem);
    }

private:
    // The folder's *.pac entries in the order of their bytes, then its subfolders when recursive. Links
    // to folders are not followed, so that no loop is walked.
    void folder(const QByteArray &path) {
        const platform::FolderListing listing = platform::ListFolder(path);
        if (!listing.ok) {
            Inspection failed;
            failed.path = path;
            failed.failure =
                SystemError("folder-unreadable", QStringLiteral("フォルダが読めません"), listing.err);
            report(failed);
            return;
        }
        // Where a read that stops short has reached the end, the regular files are read by their names in
        // the held folder, as listed, and asked what they are only when they do not read as a snack
        // file's length; whether a save in place was under way is told for a run of them at once.
        const platform::OpenFolder openFolder(path);
        const bool listedReads = openFolder.ok() && platform::NotificationsTrusted(path);
        if (!m_saves) {
            m_saves = std::make_unique<platform::UnfinishedSaveWatch>();
            m_quiet = m_saves->quiet();
        }
        for (const platform::FolderEntry &entry : listing.entries) {
            if (!platform::IsSnackFileName(entry.name))
                continue;
            const QByteArray entryPath = Joined(path, entry.name);
            switch (entry.kind) {
            case platform::EntryKind::Regular:
                if (listedReads && m_quiet) {
                    if (std::optional<Inspection> listed =
                            InspectListed(openFolder, entry.name, entryPath, m_buffer.data())) {
                        hold(std::move(*listed), true);
                        break;
                    }
                }
                hold(Inspect(entryPath, m_buffer.data(), m_io.in));
                break;
            case platform::EntryKind::LinkToRegular:
                hold(Inspect(entryPath, m_buffer.data(), m_io.in));
                break;
            case platform::EntryKind::Folder:
                if (!m_recursive)
                    hold(Failed(entryPath, NotRegular(true)));
                break;
            case platform::EntryKind::LinkToFolder:
                hold(Failed(entryPath, NotRegular(true)));
                break;
            case platform::EntryKind::Other:
                hold(Failed(entryPath, NotRegular(false)));
                break;
            case platform::EntryKind::BrokenLink:
                hold(Failed(entryPath,
                            SystemError("open-failed", QStringLiteral("ファイルが開けません"), entry.err)));
                break;
            }
        }
        reportHeld();
        if (!m_recursive)
            return;
        for (const platform::FolderEntry &entry : listing.entries)
            if (entry.kind == platform::EntryKind::Folder)
                folder(Joined(path, entry.name));
    }

    // Every entry of an archive, a line each: snack files (and entries that could not be read, which may
    // be snack files) checked, the rest named as not checked; then why the archive did not read whole.
    void archive(const QByteArray &path) {
        const ArchiveListing listing = ListArchive(path);
        for (const ArchiveEntry &entry : listing.entries) {
            if (entry.kind == EntryKind::Folder)
                continue;
            if (entry.kind == EntryKind::File && (entry.snack || entry.problem != EntryProblem::None)) {
                report(InspectEntry(path, entry));
                continue;
            }
            const char *code = entry.kind == EntryKind::Link    ? "link"
                               : entry.kind == EntryKind::Other ? "special-file"
                                                                : "not-snack";
            const QString why = entry.kind == EntryKind::Link ? QStringLiteral("リンクです（調べません）")
                                : entry.kind == EntryKind::Other
                                    ? QStringLiteral("ﾌｧｲﾙではありません（調べません）")
                                    : QStringLiteral("おやつﾌｧｲﾙではありません（調べません）");
            skip(InspectEntry(path, entry).path, entry, code, why);
        }
        if (!listing.ok()) {
            Inspection failed;
            failed.path = path;
            failed.failure = ArchiveFailureOf(listing);
            report(failed);
        }
    }

    // An archive's entry that is not checked: a line, or an object with "skipped".
    void skip(const QByteArray &shownPath, const ArchiveEntry &entry, const char *code, const QString &why) {
        ++m_skipped;
        if (!m_json) {
            m_io.out.write(TerminalPath(shownPath) + QStringLiteral(": ") + why + QLatin1Char('\n'));
            return;
        }
        Inspection skipped;
        skipped.path = shownPath;
        skipped.inArchive = true;
        skipped.storedPath = entry.path;
        m_writer.beginObject();
        JsonFile(m_writer, shownPath);
        JsonEntry(m_writer, skipped);
        m_writer.key("skipped");
        m_writer.latin1(code);
        m_writer.endObject();
    }

    static Inspection Failed(const QByteArray &path, const Failure &failure) {
        Inspection failed;
        failed.path = path;
        failed.failure = failure;
        return failed;
    }

    // A folder's entries are reported in runs: read without a look at the record folder for each (listed
    // true), a run is told sound only when no save in place was recorded at any moment while it was read.
    // Otherwise its files are inspected again, each with its own look, before any is reported.
    void hold(Inspection inspection, bool listed = false) {
        inspection.bytes = QByteArrayView(); // the buffer is the next file's
        m_held.push_back({std::move(inspection), listed});
        if (m_held.size() >= kRunLength)
            reportHeld();
    }

    void reportHeld() {
        if (m_held.empty())
            return;
        m_quiet = m_saves->quiet();
        for (Held &held : m_held) {
            if (held.listed && !m_quiet)
                held.inspection = Inspect(held.inspection.path, m_buffer.data(), m_io.in);
            report(held.inspection);
        }
        m_held.clear();
    }

    void report(const Inspection &inspection) {
        ++m_checked;
        if (inspection.sound())
            ++m_sound;
        if (m_json) {
            m_writer.beginObject();
            JsonFile(m_writer, inspection.path);
            JsonEntry(m_writer, inspection);
            JsonFailure(m_writer, inspection.failure);
            JsonSize(m_writer, inspection);
            JsonProblems(m_writer, inspection);
            m_writer.endObject();
            // Written in pieces, so that a large collection needs no large buffer.
            if (m_chunk.size() > 65536) {
                m_io.out.write(m_chunk);
                m_chunk.resize(0);
            }
            return;
        }
        // One line a file, made in a buffer kept from line to line.
        QByteArray &line = m_line;
        line.resize(0);
        AppendTerminalPath(line, inspection.path);
        if (inspection.failure)
            line += (QStringLiteral(": ") + inspection.failure.message).toUtf8();
        else if (inspection.problems.isEmpty())
            line += ": OK";
        else
            line += (QStringLiteral(": ") + ProblemsText(inspection.problems)).toUtf8();
        line += '\n';
        m_io.out.write(line);
    }

    Io &m_io;
    bool m_recursive;
    bool m_json;
    QByteArray m_chunk;
    QByteArray m_line;
    JsonWriter m_writer;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kDocumentBufferSize);
    struct Held {
        Inspection inspection;
        bool listed;
    };
    static constexpr size_t kRunLength = 256;
    std::vector<Held> m_held;
    // Made for the first folder; quiet: no save in place was recorded at its last look.
    std::unique_ptr<platform::UnfinishedSaveWatch> m_saves;
    bool m_quiet = false;
    int m_checked = 0;
    int m_sound = 0;
    int m_skipped = 0;
};

// A snack file read whole for extract or set: its bytes, or why not (already reported).
std::optional<QByteArray> ReadWholeSnack(Io &io, const QByteArray &path, uint8_t *buffer) {
    const Inspection inspection = Inspect(path, buffer, io.in);
    if (inspection.failure) {
        io.error(path, inspection.failure.message);
        return std::nullopt;
    }
    // Sizes the window refuses, and a file that is not a snack file, are not worked on.
    for (const SnackProblem problem :
         {SnackProblem::Empty, SnackProblem::TooShort, SnackProblem::TooLong, SnackProblem::NoSignature}) {
        if (inspection.problems.contains(problem)) {
            io.error(path, SnackProblemText(problem));
            return std::nullopt;
        }
    }
    return inspection.bytes.toByteArray();
}

// The name of a picture file for a snack file: its name without ".pac" (any letter case; the whole name
// when it has no such end), then the suffix.
QByteArray PictureFileName(const QByteArray &snackPath, const char *suffix) {
    QByteArray base = BaseName(snackPath);
    if (base.size() > 4 && platform::IsSnackFileName(base))
        base.chop(4);
    return base + suffix;
}

int RunExtract(Io &io, const QList<QByteArray> &files, const QByteArray &outFolder, bool bmp, bool force) {
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    int status = kExitOk;
    const bool toStdout = outFolder == kStdio;
    platform::DurableBatch batch(toStdout ? QByteArray() : outFolder);
    QSet<QByteArray> names; // made by this run: a second snack of the same name would replace the first
    std::vector<QByteArray> shown; // every file written, in order, to be listed once all are on disk
    std::vector<QByteArray> heldNames;
    for (const QByteArray &path : files) {
        const std::optional<QByteArray> bytes = ReadWholeSnack(io, path, buffer.data());
        if (!bytes) {
            status = kExitProblem;
            continue;
        }
        const SnackPictures pictures = DecodeSnackPictures(*bytes);
        if (!pictures.ok()) {
            const SnackProblem problem =
                pictures.problem == SnackPictures::NotLocated       ? SnackProblem::NoPicture2
                : pictures.problem == SnackPictures::Picture1Broken ? SnackProblem::Picture1Broken
                                                                    : SnackProblem::Picture2Broken;
            io.error(path, SnackProblemText(problem));
            status = kExitProblem;
            continue;
        }
        std::vector<std::pair<QByteArray, QByteArray>> written;
        if (bmp) {
            written.emplace_back(PictureFileName(path, "1.bmp"), pictures.picture1.toBmp());
            written.emplace_back(PictureFileName(path, "2.bmp"), pictures.picture2.toBmp());
        } else {
            written.emplace_back(PictureFileName(path, ".png"),
                                 ImageToPng(PicturesToImage(pictures.picture1, pictures.picture2)));
        }
        for (const auto &[name, data] : written) {
            const QByteArray target = toStdout ? kStdio : Joined(outFolder, name);
            if (data.isEmpty()) {
                io.error(path, QStringLiteral("%1 を作成できません").arg(TerminalPath(target)));
                status = kExitProblem;
                continue;
            }
            if (toStdout) {
                io.out.write(data);
                continue;
            }
            if (names.contains(name)) {
                io.error(target, QStringLiteral("この実行ですでに書き出した名前です"));
                status = kExitProblem;
                continue;
            }
            bool held = false;
            const platform::SaveResult saved = batch.add(name, data.constData(), data.size(), force, &held);
            if (!saved.ok()) {
                io.error(target, SaveErrorText(saved));
                status = kExitProblem;
                continue;
            }
            names.insert(name);
            shown.push_back(target);
            if (held)
                heldNames.push_back(name);
        }
    }
    // Every held file on disk before any is listed: a listed file is there to stay.
    QSet<QByteArray> failed;
    for (const platform::DurableBatch::Outcome &outcome : batch.commit()) {
        if (!outcome.result.ok()) {
            io.error(Joined(outFolder, outcome.name), SaveErrorText(outcome.result));
            failed.insert(Joined(outFolder, outcome.name));
            status = kExitProblem;
        }
    }
    for (const QByteArray &target : shown)
        if (!failed.contains(target))
            io.out.write(TerminalPath(target) + QLatin1Char('\n'));
    return Finish(io, status);
}

int RunNew(Io &io, const QByteArray &path, bool force) {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    if (path == kStdio) {
        if (RefuseTerminal(io))
            return UsageError(io, QStringLiteral("new: 端末にはおやつﾌｧｲﾙを書き出しません"));
        io.out.write(bytes);
        return Finish(io, kExitOk);
    }
    // Never over a file that is there, or that appears meanwhile, unless --force.
    platform::SaveOptions options;
    options.createOnly = !force;
    options.wait = WaitForWriters(io, path);
    const platform::SaveResult saved =
        platform::SaveWholeFile(path, bytes.constData(), bytes.size(), options);
    if (!saved.ok()) {
        io.error(path, SaveErrorText(saved));
        return Finish(io, kExitProblem);
    }
    io.out.write(TerminalPath(path) + QLatin1Char('\n'));
    return Finish(io, kExitOk);
}

// The picture of --picture: an image file, or the in stream.
std::optional<QImage> ReadPicture(Io &io, const QByteArray &path) {
    QByteArray bytes;
    if (path == kStdio) {
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, io.in)) > 0 && bytes.size() <= kMaxPictureFileBytes)
            bytes.append(chunk, qsizetype(n));
        if (std::ferror(io.in)) {
            io.err.write(QStringLiteral("--picture: %1\n")
                             .arg(SystemFailure(QStringLiteral("標準入力が読めません"), EIO)));
            return std::nullopt;
        }
    } else {
        const platform::IoResult read = platform::ReadRegularFile(path, kMaxPictureFileBytes, bytes);
        if (!read.ok) {
            const std::optional<Failure> kind = read.err == EINVAL ? NotRegularAt(path) : std::nullopt;
            const QString message =
                kind ? kind->message : SystemFailure(QStringLiteral("ファイルが開けません"), read.err);
            io.err.write(QStringLiteral("--picture: %1: %2\n").arg(TerminalPath(path), message));
            return std::nullopt;
        }
    }
    QImage image;
    QSize declared;
    if (bytes.size() <= kMaxPictureFileBytes) {
        QuietStandardError quiet(io.err);
        declared = DeclaredImageSize(bytes);
        // A size no picture takes is refused by its header, as any other picture too large for a
        // snack file, before its pixels are decoded.
        if (!declared.isValid() || Bitmap::sizeAcceptable(declared.width(), declared.height()))
            image = DecodeImage(bytes);
    }
    if (declared.isValid() && !Bitmap::sizeAcceptable(declared.width(), declared.height())) {
        io.err.write(QStringLiteral("--picture: %1: サイズオーバー（%2x%3、おやつﾌｧｲﾙに入りません）\n")
                         .arg(TerminalPath(path))
                         .arg(declared.width())
                         .arg(declared.height()));
        return std::nullopt;
    }
    if (image.isNull()) {
        io.err.write(QStringLiteral("--picture: %1 は絵として読めません\n").arg(TerminalPath(path)));
        return std::nullopt;
    }
    return image;
}

// One snack file changed: its bytes read, the stores and the picture applied; why not is reported.
// original: the bytes as read.
std::optional<QByteArray> ChangedSnack(Io &io, const QByteArray &path, const std::vector<Store> &stores,
                                       const std::optional<QImage> &image, uint8_t *buffer,
                                       QByteArray *original) {
    std::optional<QByteArray> read = ReadWholeSnack(io, path, buffer);
    if (!read)
        return std::nullopt;
    *original = *read;
    QByteArray bytes = *read;
    SnackHeader &header = HeaderOf(reinterpret_cast<uint8_t *>(bytes.data()));
    for (const Store &store : stores)
        store(header);
    if (!image)
        return bytes;
    // The picture editor's import: the image's colours to picture 1's own table, its alpha to the mask.
    const SnackPictures pictures = DecodeSnackPictures(*read);
    Bitmap picture = pictures.picture1;
    Bitmap mask = pictures.picture2;
    const QVector<QRgb> table = picture.isNull() ? Bitmap::halftoneTable() : picture.colorTable();
    if (!ImageToPictures(*image, table, picture, mask)) {
        io.error(path, QStringLiteral("--picture の絵を絵１にできません"));
        return std::nullopt;
    }
    bytes = SnackBytesWithPictures(QByteArrayView(bytes).first(kHeaderSize), picture, mask);
    if (bytes.isEmpty()) {
        io.error(path, QStringLiteral("サイズオーバー（おやつﾌｧｲﾙは65535バイトまで）"));
        return std::nullopt;
    }
    return bytes;
}

int RunSet(Io &io, const QList<QByteArray> &files, const Arguments &arguments) {
    // Every value is checked before any file is read or written: one refused value leaves them all.
    std::vector<Store> stores;
    bool refused = false;
    for (const SetOption &option : SetOptions()) {
        if (!arguments.has(option.name))
            continue;
        const Change change = SetValueChange(QByteArray(option.name), arguments.value(option.name));
        if (!change.error.isEmpty()) {
            io.err.write(QStringLiteral("--%1: %2\n").arg(QLatin1String(option.name), change.error));
            refused = true;
        } else {
            stores.push_back(change.store);
        }
    }
    if (refused)
        return Finish(io, kExitUsage);
    if (stores.empty() && !arguments.has("picture"))
        return UsageError(io, QStringLiteral("set: 書き換える値がありません"));
    if (arguments.value("picture") == kStdio && files.contains(kStdio))
        return UsageError(io, QStringLiteral("set: 標準入力（-）は一度だけ使えます"));
    if (files.contains(kStdio) && RefuseTerminal(io))
        return UsageError(io, QStringLiteral("set: 端末にはおやつﾌｧｲﾙを書き出しません"));
    std::optional<QImage> image;
    if (arguments.has("picture")) {
        image = ReadPicture(io, arguments.value("picture"));
        if (!image)
            return Finish(io, kExitProblem);
    }

    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const bool force = arguments.has("force");
    int status = kExitOk;
    for (const QByteArray &path : files) {
        // A file is read, checked and written under the writers' lock, so that no other writer of this
        // program comes between; a change by another program is refused unless --force.
        platform::WriteLock lock;
        if (path != kStdio) {
            if (const platform::IoResult locked = lock.acquire(path, WaitForWriters(io, path)); !locked.ok) {
                if (const std::optional<Failure> kind = NotRegularAt(path);
                    kind && locked.err != EWOULDBLOCK) {
                    io.error(path, kind->message);
                    status = kExitProblem;
                    continue;
                }
                platform::SaveResult failed;
                failed.failedAt =
                    locked.err == EWOULDBLOCK ? platform::SaveStage::Busy : platform::SaveStage::Open;
                failed.err = locked.err;
                io.error(path, SaveErrorText(failed));
                status = kExitProblem;
                continue;
            }
        }
        QByteArray original;
        const std::optional<QByteArray> bytes =
            ChangedSnack(io, path, stores, image, buffer.data(), &original);
        if (!bytes) {
            status = kExitProblem;
            continue;
        }
        if (path == kStdio) {
            io.out.write(*bytes);
            continue;
        }
        const platform::FileState expected =
            platform::StateOfBytes(lock.stamp(), original.constData(), original.size());
        platform::SaveOptions options;
        options.lock = &lock;
        options.expected = force ? nullptr : &expected;
        const platform::SaveResult saved =
            platform::SaveWholeFile(path, bytes->constData(), bytes->size(), options);
        if (!saved.ok()) {
            io.error(path, SaveErrorText(saved));
            status = kExitProblem;
            continue;
        }
        io.out.write(TerminalPath(path) + QStringLiteral(": 更新しました\n"));
    }
    return Finish(io, status);
}

// What unpack says of one issue.
QString UnpackIssueText(const UnpackIssue &issue) {
    switch (issue.kind) {
    case UnpackIssue::ArchiveUnread: {
        ArchiveListing listing;
        listing.failure = issue.failure;
        listing.err = issue.err;
        listing.detail = issue.detail;
        return ArchiveFailureOf(listing).message;
    }
    case UnpackIssue::EntryRefused:
    case UnpackIssue::LeftOut:
        return UnpackRefusalText(issue.refusal);
    case UnpackIssue::EntryUnread:
        return EntryProblemText(issue.problem);
    case UnpackIssue::SameName:
        return QStringLiteral("同じ名前のﾌｧｲﾙがこの書庫ﾌｧｲﾙにすでにあります");
    case UnpackIssue::TargetExists:
        return QStringLiteral("すでにあります（上書きするには --force）");
    case UnpackIssue::LinkOnTheWay:
        return QStringLiteral("フォルダのはずのところがリンクなので書き出しません");
    case UnpackIssue::FileOnTheWay:
        return QStringLiteral("フォルダのはずのところがﾌｧｲﾙなので書き出しません");
    case UnpackIssue::TargetNotFile:
        return QStringLiteral("ﾌｧｲﾙでないものがすでにあります");
    case UnpackIssue::TargetUnchecked:
        return SystemFailure(QStringLiteral("確かめられません"), issue.err);
    case UnpackIssue::WrittenBefore:
        return QStringLiteral("この実行ですでに書き出した名前です");
    case UnpackIssue::FolderFailed:
        return SystemFailure(QStringLiteral("フォルダを作れません"), issue.err);
    case UnpackIssue::SaveFailed:
        return SaveErrorText(issue.saved);
    }
    return QString();
}

// unpack: each archive in turn, all of it or nothing; every issue a line on standard error, every file
// written a line on standard output once all of its archive's files are on disk.
int RunUnpack(Io &io, const QList<QByteArray> &archives, const QByteArray &outFolder,
              const UnpackOptions &options) {
    int status = kExitOk;
    QSet<QByteArray> written; // by this run: a second archive's file of the same name is refused
    for (const QByteArray &archivePath : archives) {
        const UnpackResult result = UnpackArchive(archivePath, outFolder, options, written);
        bool stopped = false;
        for (const UnpackIssue &issue : result.issues) {
            io.error(issue.path, UnpackIssueText(issue));
            stopped =
                stopped || issue.kind == UnpackIssue::FolderFailed || issue.kind == UnpackIssue::SaveFailed;
        }
        for (const QByteArray &target : result.written) {
            written.insert(target);
            io.out.write(TerminalPath(target) + QLatin1Char('\n'));
        }
        if (!result.done()) {
            io.error(archivePath, stopped ? QStringLiteral("展開が途中で止まりました")
                                          : QStringLiteral("何も展開しませんでした"));
            status = kExitProblem;
        }
    }
    return Finish(io, status);
}

std::vector<OptionSpec> OptionsOf(const QByteArray &command) {
    std::vector<OptionSpec> specs = {{"help", 'h', false}};
    if (command == "info") {
        specs.push_back({"json", 0, false});
    } else if (command == "check") {
        specs.push_back({"recursive", 'r', false});
        specs.push_back({"json", 0, false});
    } else if (command == "extract") {
        specs.push_back({"out", 'o', true});
        specs.push_back({"png", 0, false});
        specs.push_back({"bmp", 0, false});
        specs.push_back({"force", 'f', false});
    } else if (command == "unpack") {
        specs.push_back({"out", 'o', true});
        specs.push_back({"all", 'a', false});
        specs.push_back({"force", 'f', false});
    } else if (command == "new") {
        specs.push_back({"force", 'f', false});
    } else if (command == "set") {
        for (const SetOption &option : SetOptions())
            specs.push_back({option.name, 0, true, qstrcmp(option.name, "opened") == 0});
        specs.push_back({"picture", 0, true});
        specs.push_back({"force", 'f', false});
    } else {
        return {};
    }
    return specs;
}

int Dispatch(Io &io, const QList<QByteArray> &words) {
    if (words.size() < 2)
        return UsageError(io, QStringLiteral("コマンドがありません"));
    const QByteArray command = words.at(1);
    if (command == "--help" || command == "-h" || command == "help") {
        io.out.write(kHelp);
        return Finish(io, kExitOk);
    }
    if (command == "--version" || command == "-v") {
        io.out.write(QStringLiteral("tastrell-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return Finish(io, kExitOk);
    }
    const std::vector<OptionSpec> specs = OptionsOf(command);
    if (specs.empty())
        return UsageError(io, QStringLiteral("%1 というコマンドはありません").arg(TerminalPath(command)));
    Arguments arguments;
    if (const QString mistake = ParseArguments(words.mid(2), specs, arguments); !mistake.isEmpty())
        return UsageError(io, QStringLiteral("%1: %2").arg(QString::fromLatin1(command), mistake));
    if (arguments.has("help")) {
        io.out.write(kHelp);
        return Finish(io, kExitOk);
    }
    const QList<QByteArray> &files = arguments.operands;
    if (files.isEmpty())
        return UsageError(io,
                          QStringLiteral("%1: ファイルを指定してください").arg(QString::fromLatin1(command)));
    if (files.count(kStdio) > 1)
        return UsageError(
            io, QStringLiteral("%1: 標準入力（-）は一度だけ使えます").arg(QString::fromLatin1(command)));

    if (command == "info")
        return RunInfo(io, files, arguments.has("json"));
    if (command == "check") {
        Checker checker(io, arguments.has("recursive"), arguments.has("json"));
        for (const QByteArray &path : files)
            checker.path(path);
        return checker.finish();
    }
    if (command == "extract") {
        const bool png = arguments.has("png");
        const bool bmp = arguments.has("bmp");
        if (png && bmp)
            return UsageError(io, QStringLiteral("extract: --png と --bmp は一緒に使えません"));
        const QByteArray outFolder = arguments.value("out");
        if (outFolder == kStdio) {
            if (bmp || files.size() != 1)
                return UsageError(io, QStringLiteral("extract: --out - に書き出せるのは一つの PNG だけです"));
            if (RefuseTerminal(io))
                return UsageError(io, QStringLiteral("extract: 端末には PNG を書き出しません"));
        } else if (files.contains(kStdio)) {
            return UsageError(
                io, QStringLiteral("extract: 標準入力（-）から取り出すときは --out - を指定してください"));
        } else if (bool isFolder = false;
                   !outFolder.isEmpty() && !(platform::PathExists(outFolder, &isFolder) && isFolder)) {
            return UsageError(
                io, QStringLiteral("extract: フォルダが見つかりません: %1").arg(TerminalPath(outFolder)));
        }
        return RunExtract(io, files, outFolder, bmp, arguments.has("force"));
    }
    if (command == "set")
        return RunSet(io, files, arguments);
    if (command == "unpack") {
        if (files.contains(kStdio))
            return UsageError(io, QStringLiteral("unpack: 標準入力（-）からは展開できません"));
        const QByteArray outFolder = arguments.value("out");
        if (bool isFolder = false;
            !outFolder.isEmpty() &&
            (outFolder == kStdio || !(platform::PathExists(outFolder, &isFolder) && isFolder)))
            return UsageError(
                io, QStringLiteral("unpack: フォルダが見つかりません: %1").arg(TerminalPath(outFolder)));
        UnpackOptions options;
        options.all = arguments.has("all");
        options.force = arguments.has("force");
        return RunUnpack(io, files, outFolder, options);
    }
    if (files.size() != 1)
        return UsageError(
            io, QStringLiteral("%1: ファイルは一つだけ指定してください").arg(QString::fromLatin1(command)));
    return RunNew(io, files.first(), arguments.has("force"));
}

} // namespace

int RunCli(const QList<QByteArray> &arguments, FILE *out, FILE *err, FILE *in) {
    Io io{Sink(out), Sink(err), in};
    const int status = Dispatch(io, arguments);
    io.err.finish();
    return status;
}
