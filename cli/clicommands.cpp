#include "cli/clicommands.h"

#include "pictures/alphaimage.h"
#include "pictures/pictureedit.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "properties/propertyconversions.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackio.h"
#include "snackfile/snackpictures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTime>
#include <QtEndian>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

namespace {

const QString kHelp = QStringLiteral(
    "使い方: tastrell-cli <コマンド> [オプション] ファイル...\n"
    "おやつﾌｧｲﾙ（.pac）を調べ、取り出し、作り、書き換えます。\n"
    "\n"
    "コマンド:\n"
    "  info FILE... [--json]          ヘッダのすべての項目と二つの絵の大きさを表示します\n"
    "  check PATH... [--recursive]    ファイルまたはフォルダの *.pac を調べ、問題をすべて表示します\n"
    "  extract FILE... [--out DIR] [--png | --bmp] [--force]\n"
    "                                 絵を取り出します（--png: 透明色付きの PNG、--bmp: 絵１と絵２の BMP）\n"
    "  new OUT.pac [--force]          新規おやつのﾌｧｲﾙを作ります\n"
    "  set FILE [--name TEXT] [--comment TEXT] [--rights TEXT] [--kind NAME|CODE]\n"
    "      [--calories N] [--sound NAME|CODE] [--remaining N|unlimited] [--best-before N|none]\n"
    "      [--opened \"DATE TIME\"|unopened] [--picture IMAGE.png] [--force]\n"
    "                                 プロパティを書き換えます（受け付けない値ではﾌｧｲﾙに触れません。\n"
    "                                 読み込んだ後でほかのプログラムが書き換えたﾌｧｲﾙは --force "
    "でのみ上書き）\n"
    "  --help, --version\n"
    "終了コード: 0 正常、1 問題のあるﾌｧｲﾙまたは失敗、2 コマンドラインの誤り\n"
    "\n"
    "Usage: tastrell-cli <command> [options] file...\n"
    "Looks at, extracts, makes and edits PostPet snack files (.pac).\n"
    "\n"
    "Commands:\n"
    "  info FILE... [--json]          every header field and both pictures' size and depth\n"
    "  check PATH... [--recursive]    checks files, or the *.pac files of folders, listing every problem\n"
    "  extract FILE... [--out DIR] [--png | --bmp] [--force]\n"
    "                                 writes the pictures (--png: one PNG with transparency, --bmp: the\n"
    "                                 two BMP files as the picture editor saves them)\n"
    "  new OUT.pac [--force]          writes a new snack file from the template\n"
    "  set FILE [options as above]    changes properties as the property panel does; a value the panel\n"
    "                                 would refuse is refused and the file is left untouched; a file\n"
    "                                 another program changed after it was read is written only with "
    "--force\n"
    "  --help, --version\n"
    "Exit status: 0 all sound, 1 a file is not sound or an operation failed, 2 usage error\n");

void Print(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int UsageError(FILE *err, const QString &message) {
    Print(err,
          QStringLiteral("tastrell-cli: %1\n「tastrell-cli --help」で使い方を表示します。\n").arg(message));
    return kExitUsage;
}

QString ReadErrorText(const SnackReadResult &read) {
    switch (read.status) {
    case SnackReadResult::OpenFailed:
        return QStringLiteral("ファイルが開けません (err=%1)").arg(read.err);
    case SnackReadResult::ReadFailed:
        return QStringLiteral("ファイルが読めません (err=%1)").arg(read.err);
    case SnackReadResult::Refused:
        return SnackProblemText(read.fileSize == 0            ? SnackProblem::Empty
                                : read.fileSize < kHeaderSize ? SnackProblem::TooShort
                                                              : SnackProblem::TooLong);
    case SnackReadResult::Ok:
        break;
    }
    return QString();
}

QString SaveErrorText(const platform::SaveResult &saved) {
    switch (saved.failedAt) {
    case platform::SaveStage::Open:
        return QStringLiteral("ファイルが開けません (err=%1)").arg(saved.err);
    case platform::SaveStage::Busy:
        return QStringLiteral("ほかのプログラムが保存中のため保存できません");
    case platform::SaveStage::Changed:
        return saved.change == platform::FileChange::Created
                   ? QStringLiteral("すでにあります（上書きするには --force）")
               : saved.change == platform::FileChange::Removed
                   ? QStringLiteral("読み込んだ後でほかのプログラムが削除しました（保存するには --force）")
                   : QStringLiteral(
                         "読み込んだ後でほかのプログラムが書き換えました（上書きするには --force）");
    default:
        return QStringLiteral("ファイルへ保存できません (err=%1)").arg(saved.err);
    }
}

// How long a command waits for another writer of the file (the window, another set); it says so once.
platform::LockWait WaitForWriters(const QString &path, FILE *err) {
    platform::LockWait wait;
    wait.timeoutMs = 30000;
    wait.waiting = [path, err] {
        Print(err, QStringLiteral("%1: ほかのプログラムが保存中です。待っています...\n").arg(path));
    };
    return wait;
}

// A whole snack file read as the window reads it.
struct SnackBytes {
    QByteArray bytes;
    QString error; // empty when read
};

SnackBytes ReadSnack(const QString &path) {
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    const SnackReadResult read = ReadSnackBytes(path, buffer.data(), kDocumentBufferSize);
    if (read.status != SnackReadResult::Ok)
        return {QByteArray(), ReadErrorText(read)};
    return {QByteArray(reinterpret_cast<const char *>(buffer.data()), static_cast<qsizetype>(read.fileSize)),
            QString()};
}

struct LoadedSnack {
    QByteArray bytes;
    SnackPictures pictures;
};

// A snack file read and its pictures decoded; a file that cannot be read is reported on err.
std::optional<LoadedSnack> LoadSnack(const QString &path, FILE *err) {
    const SnackBytes read = ReadSnack(path);
    if (!read.error.isEmpty()) {
        Print(err, QStringLiteral("%1: %2\n").arg(path, read.error));
        return std::nullopt;
    }
    return LoadedSnack{read.bytes, DecodeSnackPictures(read.bytes)};
}

// Writes bytes to a new file; an existing one is replaced only when force is set.
bool WriteNewFile(const QString &path, const QByteArray &bytes, bool force, FILE *err) {
    platform::SaveOptions options;
    options.createOnly = !force;
    options.wait = WaitForWriters(path, err);
    const platform::SaveResult saved =
        platform::SaveWholeFile(path, bytes.constData(), bytes.size(), options);
    if (!saved.ok()) {
        Print(err, QStringLiteral("%1: %2\n").arg(path, SaveErrorText(saved)));
        return false;
    }
    return true;
}

QString KindName(int code) {
    const int item = KindItemOfCode(code);
    return item >= 0 ? QString::fromUtf8(kKindTable[item].text) : QString();
}
QString SoundName(int code) {
    return code < int(kSoundNames.size()) ? QString::fromUtf8(kSoundNames[code]) : QString();
}
QString WeekdayName(int code) {
    return code < int(kWeekdayNames.size()) ? QString::fromUtf8(kWeekdayNames[code]) : QString();
}
QString Text(const LengthText &text) {
    return BytesToMemoText(ShownBytes(text));
}

// "名前 (17)" for a code with a name, the number alone for one without.
QString Named(const QString &name, int code) {
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(name).arg(code);
}

// Bits per pixel that a BMP file image declares (0 when it is too short to say).
int DeclaredDepth(QByteArrayView picture) {
    if (picture.size() < 18)
        return 0;
    const bool core = qFromLittleEndian<qint32>(picture.data() + 14) == 12;
    const int at = core ? 14 + 10 : 14 + 14;
    return picture.size() < at + 2 ? 0 : qFromLittleEndian<quint16>(picture.data() + at);
}

QJsonObject PictureJson(const QByteArray &bytes, int offset, int size, const Bitmap &picture) {
    return {{QStringLiteral("offset"), offset},
            {QStringLiteral("bytes"), size},
            {QStringLiteral("width"), picture.isNull() ? QJsonValue() : QJsonValue(picture.width())},
            {QStringLiteral("height"), picture.isNull() ? QJsonValue() : QJsonValue(picture.height())},
            {QStringLiteral("depth"), DeclaredDepth(QByteArrayView(bytes).sliced(offset, size))}};
}

QString PictureLine(const QByteArray &bytes, int offset, int size, const Bitmap &picture) {
    const QString depth =
        QStringLiteral("%1ビット").arg(DeclaredDepth(QByteArrayView(bytes).sliced(offset, size)));
    if (picture.isNull())
        return QStringLiteral("%1バイト、%2、読めません").arg(size).arg(depth);
    return QStringLiteral("%1x%2、%3、%4バイト")
        .arg(picture.width())
        .arg(picture.height())
        .arg(depth)
        .arg(size);
}

QJsonObject InfoJson(const QString &path, const QByteArray &bytes, const SnackPictures &pictures) {
    const SnackHeader &h = pictures.header;
    QJsonObject o;
    o[QStringLiteral("file")] = path;
    o[QStringLiteral("size")] = bytes.size();
    o[QStringLiteral("marker")] = h.marker;
    o[QStringLiteral("magic")] = QString::fromLatin1(QByteArray(h.magic, 4));
    o[QStringLiteral("infoNumber1")] = h.infoNumber1;
    o[QStringLiteral("infoNumber2")] = h.infoNumber2;
    o[QStringLiteral("infoNumber3")] = h.infoNumber3;
    o[QStringLiteral("infoNumber4")] = h.infoNumber4;
    o[QStringLiteral("name")] = Text(h.name);
    o[QStringLiteral("comment")] = Text(h.comment);
    o[QStringLiteral("rights")] = Text(h.rights);
    o[QStringLiteral("infoCode")] = InfoCodeText(h);
    o[QStringLiteral("reservedA")] = h.reservedA;
    o[QStringLiteral("reservedB")] = h.reservedB;
    o[QStringLiteral("reservedC")] = h.reservedC;
    o[QStringLiteral("kind")] = h.kind;
    o[QStringLiteral("kindName")] = KindName(h.kind);
    o[QStringLiteral("remaining")] = h.remaining;
    o[QStringLiteral("remainingUnlimited")] = IsNoLimit(h.remaining);
    o[QStringLiteral("bestBefore")] = h.bestBefore;
    o[QStringLiteral("bestBeforeNone")] = IsNoLimit(h.bestBefore);
    o[QStringLiteral("calories")] = qint64(h.calories);
    o[QStringLiteral("unopened")] = h.openedYear == 0;
    // The fields lie at odd offsets of the packed header: take their values, never references to them.
    o[QStringLiteral("opened")] = QJsonObject{{QStringLiteral("year"), int(h.openedYear)},
                                              {QStringLiteral("month"), int(h.openedMonth)},
                                              {QStringLiteral("day"), int(h.openedDay)},
                                              {QStringLiteral("hour"), int(h.openedHour)},
                                              {QStringLiteral("minute"), int(h.openedMinute)},
                                              {QStringLiteral("second"), int(h.openedSecond)},
                                              {QStringLiteral("weekday"), int(h.openedWeekday)},
                                              {QStringLiteral("weekdayName"), WeekdayName(h.openedWeekday)}};
    o[QStringLiteral("sound")] = h.sound;
    o[QStringLiteral("soundName")] = SoundName(h.sound);
    if (pictures.problem != SnackPictures::NotLocated) {
        o[QStringLiteral("picture1")] =
            PictureJson(bytes, pictures.picture1Offset(), pictures.picture1Size, pictures.picture1);
        o[QStringLiteral("picture2")] =
            PictureJson(bytes, pictures.picture2Offset(), pictures.picture2Size, pictures.picture2);
    }
    QJsonArray problems;
    for (SnackProblem problem : CheckSnackBytes(bytes))
        problems.append(SnackProblemText(problem));
    o[QStringLiteral("problems")] = problems;
    return o;
}

QString InfoText(const QString &path, const QByteArray &bytes, const SnackPictures &pictures) {
    const SnackHeader &h = pictures.header;
    QString text = path + QLatin1Char('\n');
    const auto line = [&text](const QString &label, const QString &value) {
        QString shown = value;
        shown.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        text += QStringLiteral("  %1: %2\n").arg(label, shown);
    };
    line(QStringLiteral("名前 (name)"), Text(h.name));
    line(QStringLiteral("コメント (comment)"), Text(h.comment));
    line(QStringLiteral("著作権 (rights)"), Text(h.rights));
    line(QStringLiteral("情報コード (infoCode)"), InfoCodeText(h));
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
    if (pictures.problem == SnackPictures::NotLocated) {
        line(QStringLiteral("絵 (pictures)"), SnackProblemText(SnackProblem::NoPicture2));
    } else {
        line(QStringLiteral("絵１ (picture 1)"),
             PictureLine(bytes, pictures.picture1Offset(), pictures.picture1Size, pictures.picture1));
        line(QStringLiteral("絵２ (picture 2)"),
             PictureLine(bytes, pictures.picture2Offset(), pictures.picture2Size, pictures.picture2));
    }
    return text;
}

int RunInfo(const QStringList &files, bool json, FILE *out, FILE *err) {
    int status = kExitOk;
    QJsonArray objects;
    for (const QString &path : files) {
        const std::optional<LoadedSnack> snack = LoadSnack(path, err);
        if (!snack) {
            status = kExitProblem;
            continue;
        }
        if (json)
            objects.append(InfoJson(path, snack->bytes, snack->pictures));
        else
            Print(out, InfoText(path, snack->bytes, snack->pictures));
    }
    if (json) {
        const QJsonDocument document = objects.size() == 1 && files.size() == 1
                                           ? QJsonDocument(objects.first().toObject())
                                           : QJsonDocument(objects);
        Print(out, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
    }
    return status;
}

// The snack files of a folder, sorted by their bytes; subfolders after the files when recursive.
// Paths are the system's bytes, so that a name that is not UTF-8 (Shift-JIS names copied from Windows
// media) still opens.
void CollectSnackFiles(const QString &folder, bool recursive, QList<QByteArray> &files, QStringList &errors) {
    const platform::DirSearch search = platform::SearchFolder(folder, true);
    if (!search.ok) {
        errors.append(QStringLiteral("%1: フォルダが読めません (err=%2)").arg(folder).arg(search.err));
        return;
    }
    for (const QByteArray &name : search.names)
        files.append(platform::NativePath(folder, name));
    if (!recursive)
        return;
    const QStringList subfolders =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &sub : subfolders)
        CollectSnackFiles(platform::JoinPath(folder, sub), recursive, files, errors);
}

QString PictureFileName(const QString &snackPath, const QString &suffix) {
    const QString name = QFileInfo(snackPath).fileName();
    QString base = name;
    if (name.endsWith(QStringLiteral(".pac"), Qt::CaseInsensitive))
        base.chop(4);
    return base + suffix;
}

int RunExtract(const QStringList &files, const QString &outFolder, bool bmp, bool force, FILE *out,
               FILE *err) {
    int status = kExitOk;
    for (const QString &path : files) {
        const std::optional<LoadedSnack> snack = LoadSnack(path, err);
        if (!snack) {
            status = kExitProblem;
            continue;
        }
        const SnackPictures &pictures = snack->pictures;
        if (!pictures.ok()) {
            const SnackProblem problem =
                pictures.problem == SnackPictures::NotLocated       ? SnackProblem::NoPicture2
                : pictures.problem == SnackPictures::Picture1Broken ? SnackProblem::Picture1Broken
                                                                    : SnackProblem::Picture2Broken;
            Print(err, QStringLiteral("%1: %2\n").arg(path, SnackProblemText(problem)));
            status = kExitProblem;
            continue;
        }
        std::vector<std::pair<QString, QByteArray>> written;
        if (bmp) {
            // The picture editor's names: the snack file's name without ".pac", then 1 or 2 and ".bmp".
            const QString name = QFileInfo(path).fileName();
            QString name1 = pictureedit::DefaultPictureName(name, 1);
            QString name2 = pictureedit::DefaultPictureName(name, 2);
            if (name1.isEmpty()) {
                name1 = name + QStringLiteral("1.bmp");
                name2 = name + QStringLiteral("2.bmp");
            }
            written.emplace_back(name1, pictures.picture1.toBmp());
            written.emplace_back(name2, pictures.picture2.toBmp());
        } else {
            written.emplace_back(PictureFileName(path, QStringLiteral(".png")),
                                 ImageToPng(PicturesToImage(pictures.picture1, pictures.picture2)));
        }
        for (const auto &[name, bytes] : written) {
            const QString target = platform::JoinPath(outFolder, name);
            if (bytes.isEmpty()) {
                Print(err, QStringLiteral("%1: %2 を作成できません\n").arg(path, target));
                status = kExitProblem;
            } else if (!WriteNewFile(target, bytes, force, err)) {
                status = kExitProblem;
            } else {
                Print(out, target + QLatin1Char('\n'));
            }
        }
    }
    return status;
}

// One option of set: its value, checked and stored into the header, or a message why not.
using Store = std::function<void(SnackHeader &)>;
struct Change {
    Store store;
    QString error;
};
Change Refuse(const QString &error) {
    return {Store(), error};
}

// A text the memo would take whole: Shift-JIS, at most 255 bytes stored.
Change TextChange(const QString &value, LengthText SnackHeader::*field) {
    if (!IsCp932Text(value))
        return Refuse(QStringLiteral("Shift-JIS にない文字があります"));
    const int bytes = StoredByteCount(value);
    if (bytes > kTextAreaBytes)
        return Refuse(QStringLiteral("%1バイトあります（255バイトまで）").arg(bytes));
    const QByteArray stored = MemoTextToBytes(value);
    return {[field, stored](SnackHeader &h) { StoreBytes(h.*field, stored); }, QString()};
}

// A list item by its text, or a code of 0 to 255, as typed into the list's edit field.
Change CodeChange(const QString &value, const std::function<int(const QString &)> &itemCode,
                  uint8_t SnackHeader::*field, const QString &what) {
    int code = itemCode(value);
    if (code < 0) {
        const std::optional<int> number = IntOf(value);
        if (!number || *number < 0 || *number > 255)
            return Refuse(QStringLiteral("%1の名前か 0～255 の数を指定してください").arg(what));
        code = *number;
    }
    return {[field, code](SnackHeader &h) { h.*field = Low8(code); }, QString()};
}

// A count, or the no-limit word. The count fields lie at odd offsets: they are stored by name through the
// packed header, never through a pointer to the member.
using StoreCount = void (*)(SnackHeader &, uint16_t);
Change CountChange(const QString &value, const QString &noLimitWord, StoreCount storeCount) {
    uint16_t count = kNoLimit;
    if (value != noLimitWord) {
        const std::optional<int> number = IntOf(value);
        if (!number || *number < 0 || *number > 32767)
            return Refuse(QStringLiteral("0～32767 の数か %1 を指定してください").arg(noLimitWord));
        count = Low16(*number);
    }
    return {[storeCount, count](SnackHeader &h) { storeCount(h, count); }, QString()};
}

Change CaloriesChange(const QString &value) {
    const CaloriesResult calories = CaloriesOf(value);
    if (value.size() > 10 || !calories.ok)
        return Refuse(QStringLiteral("'%1' は浮動小数点数ではありません").arg(value));
    return {[calories](SnackHeader &h) { h.calories = calories.value; }, QString()};
}

// "year/month/day hour:minute:second" (the time may be left out), or "unopened". The date must be a
// real one: the weekday is the date's own.
Change OpenedChange(const QString &value) {
    if (value == QStringLiteral("unopened") || value == QStringLiteral("未開封")) {
        return {[](SnackHeader &h) {
                    h.openedYear = h.openedMonth = h.openedDay = 0;
                    h.openedHour = h.openedMinute = h.openedSecond = 0;
                    h.openedWeekday = 0;
                },
                QString()};
    }
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,4}/\\d{1,2}/\\d{1,2})(?:[ T](\\d{1,2}:\\d{1,2}(?::\\d{1,2})?))?$"));
    const QRegularExpressionMatch match = form.match(value.trimmed());
    const QString refusal = QStringLiteral("\"年/月/日 時:分:秒\" か unopened を指定してください");
    if (!match.hasMatch())
        return Refuse(refusal);
    const std::array<uint16_t, 3> date = SplitThreeNumbers(match.captured(1), QLatin1Char('/'));
    const std::array<uint16_t, 3> time = match.captured(2).isEmpty()
                                             ? std::array<uint16_t, 3>{0, 0, 0}
                                             : SplitThreeNumbers(match.captured(2), QLatin1Char(':'));
    const QDate day(date[0], date[1], date[2]);
    if (date[0] == 0 || !day.isValid() || !QTime::isValid(time[0], time[1], time[2]))
        return Refuse(QStringLiteral("%1 はない日時です").arg(value));
    // Qt counts Monday as 1 and Sunday as 7; the stored weekday counts Sunday as 0.
    const uint8_t weekday = Low8(day.dayOfWeek() % 7);
    return {[date, time, weekday](SnackHeader &h) {
                h.openedYear = date[0];
                h.openedMonth = date[1];
                h.openedDay = date[2];
                h.openedHour = time[0];
                h.openedMinute = time[1];
                h.openedSecond = time[2];
                h.openedWeekday = weekday;
            },
            QString()};
}

int KindCodeOfName(const QString &name) {
    for (int item = 0; item < kKindCount; ++item)
        if (name == QString::fromUtf8(kKindTable[item].text))
            return KindCodeOfItem(item);
    return -1;
}
int SoundCodeOfName(const QString &name) {
    for (int item = 0; item < int(kSoundNames.size()); ++item)
        if (name == QString::fromUtf8(kSoundNames[item]))
            return item;
    return -1;
}

struct SetOption {
    const char *name;
    const char *valueName;
    std::function<Change(const QString &)> change;
};

const std::vector<SetOption> &SetOptions() {
    static const std::vector<SetOption> options = {
        {"name", "TEXT", [](const QString &v) { return TextChange(v, &SnackHeader::name); }},
        {"comment", "TEXT", [](const QString &v) { return TextChange(v, &SnackHeader::comment); }},
        {"rights", "TEXT", [](const QString &v) { return TextChange(v, &SnackHeader::rights); }},
        {"kind", "NAME|CODE",
         [](const QString &v) {
             return CodeChange(v, KindCodeOfName, &SnackHeader::kind, QStringLiteral("種類"));
         }},
        {"calories", "N", CaloriesChange},
        {"sound", "NAME|CODE",
         [](const QString &v) {
             return CodeChange(v, SoundCodeOfName, &SnackHeader::sound, QStringLiteral("効果音"));
         }},
        {"remaining", "N|unlimited",
         [](const QString &v) {
             return CountChange(v, QStringLiteral("unlimited"),
                                [](SnackHeader &h, uint16_t count) { h.remaining = count; });
         }},
        {"best-before", "N|none",
         [](const QString &v) {
             return CountChange(v, QStringLiteral("none"),
                                [](SnackHeader &h, uint16_t count) { h.bestBefore = count; });
         }},
        {"opened", "DATE TIME|unopened", OpenedChange},
    };
    return options;
}

int RunSet(const QString &path, const QCommandLineParser &parser, FILE *out, FILE *err) {
    // Every value is checked before the file is read or written: one refused value leaves it untouched.
    std::vector<Store> stores;
    bool refused = false;
    for (const SetOption &option : SetOptions()) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        const Change change = option.change(parser.value(name));
        if (!change.error.isEmpty()) {
            Print(err, QStringLiteral("--%1: %2\n").arg(name, change.error));
            refused = true;
        } else {
            stores.push_back(change.store);
        }
    }
    QImage image;
    const QString picturePath = parser.value(QStringLiteral("picture"));
    if (parser.isSet(QStringLiteral("picture"))) {
        image = ReadImageFile(picturePath);
        if (image.isNull()) {
            Print(err, QStringLiteral("--picture: %1 は絵として読めません\n").arg(picturePath));
            refused = true;
        }
    }
    if (refused)
        return kExitUsage;
    if (stores.empty() && image.isNull())
        return UsageError(err, QStringLiteral("set: 書き換える値がありません"));

    // The file is read, checked and written under the writers' lock, so that no other writer of this
    // program comes between; a change by another program is refused unless --force.
    platform::WriteLock lock;
    if (const platform::IoResult locked = lock.acquire(QFile::encodeName(path), WaitForWriters(path, err));
        !locked.ok) {
        platform::SaveResult failed;
        failed.failedAt = locked.err == EWOULDBLOCK ? platform::SaveStage::Busy : platform::SaveStage::Open;
        failed.err = locked.err;
        Print(err, QStringLiteral("%1: %2\n").arg(path, SaveErrorText(failed)));
        return kExitProblem;
    }
    const SnackBytes read = ReadSnack(path);
    if (!read.error.isEmpty()) {
        Print(err, QStringLiteral("%1: %2\n").arg(path, read.error));
        return kExitProblem;
    }
    const platform::FileState expected =
        platform::StateOfBytes(lock.stamp(), read.bytes.constData(), read.bytes.size());
    QByteArray bytes = read.bytes;
    SnackHeader &header = HeaderOf(reinterpret_cast<uint8_t *>(bytes.data()));
    for (const Store &store : stores)
        store(header);
    if (!image.isNull()) {
        // The picture editor's import: the image's colours to picture 1's own table, its alpha to the mask.
        const SnackPictures pictures = DecodeSnackPictures(read.bytes);
        Bitmap picture = pictures.picture1;
        Bitmap mask = pictures.picture2;
        const QVector<QRgb> table = picture.isNull() ? Bitmap::halftoneTable() : picture.colorTable();
        if (!ImageToPictures(image, table, picture, mask)) {
            Print(err, QStringLiteral("--picture: %1 は絵として読めません\n").arg(picturePath));
            return kExitUsage;
        }
        bytes = SnackBytesWithPictures(QByteArrayView(bytes).first(kHeaderSize), picture, mask);
        if (bytes.isEmpty()) {
            Print(err, QStringLiteral("--picture: サイズオーバー（おやつﾌｧｲﾙは65535バイトまで）\n"));
            return kExitUsage;
        }
    }
    platform::SaveOptions options;
    options.lock = &lock;
    options.expected = parser.isSet(QStringLiteral("force")) ? nullptr : &expected;
    const platform::SaveResult saved =
        platform::SaveWholeFile(path, bytes.constData(), bytes.size(), options);
    if (!saved.ok()) {
        Print(err, QStringLiteral("%1: %2\n").arg(path, SaveErrorText(saved)));
        return kExitProblem;
    }
    Print(out, QStringLiteral("%1: 更新しました\n").arg(path));
    return kExitOk;
}

// "--opened 1999/1/5 9:05:00": the time after the date is the same option's value.
QStringList JoinOpenedValue(QStringList arguments) {
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{1,2}(:\\d{1,2})?$"));
    for (int i = 0; i + 2 < arguments.size(); ++i) {
        if (arguments.at(i) == QStringLiteral("--opened") && time.match(arguments.at(i + 2)).hasMatch()) {
            arguments[i + 1] += QLatin1Char(' ') + arguments.at(i + 2);
            arguments.removeAt(i + 2);
        }
    }
    return arguments;
}

} // namespace

int RunCheck(const QStringList &paths, bool recursive, FILE *out, FILE *err) {
    QList<QByteArray> files;
    QStringList errors;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            CollectSnackFiles(path, recursive, files, errors);
        else if (info.exists())
            files.append(QFile::encodeName(path));
        else
            errors.append(QStringLiteral("%1: ファイルもフォルダもありません").arg(path));
    }
    for (const QString &error : errors)
        Print(err, error + QLatin1Char('\n'));

    std::vector<uint8_t> buffer(kDocumentBufferSize);
    int sound = 0;
    QByteArray line;
    for (const QByteArray &path : files) {
        const SnackFileCheck check = CheckSnackFile(path, buffer.data());
        line = ShownFileName(path).toUtf8();
        if (check.sound()) {
            ++sound;
            line += ": OK\n";
        } else if (!check.opened) {
            line += QStringLiteral(": ファイルが読めません (err=%1)\n").arg(check.err).toUtf8();
        } else {
            QStringList texts;
            for (SnackProblem problem : check.problems)
                texts.append(SnackProblemText(problem));
            line += ": " + texts.join(QStringLiteral("、")).toUtf8() + '\n';
        }
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), out);
    }
    const int unsound = static_cast<int>(files.size()) - sound;
    Print(out,
          QStringLiteral("%1 ファイル: 正常 %2、問題あり %3\n").arg(files.size()).arg(sound).arg(unsound));
    return unsound == 0 && errors.isEmpty() ? kExitOk : kExitProblem;
}

int RunCli(const QStringList &rawArguments, FILE *out, FILE *err) {
    const QStringList arguments = JoinOpenedValue(rawArguments);
    if (arguments.size() < 2)
        return UsageError(err, QStringLiteral("コマンドがありません"));
    const QString command = arguments.at(1);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        Print(out, kHelp);
        return kExitOk;
    }
    if (command == QStringLiteral("--version") || command == QStringLiteral("-v")) {
        Print(out, QStringLiteral("tastrell-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    const auto flag = [&parser](const char *name) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    };
    const auto valued = [&parser](const char *name, const char *valueName) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName)));
    };
    if (command == QStringLiteral("info")) {
        flag("json");
    } else if (command == QStringLiteral("check")) {
        flag("recursive");
        flag("r");
    } else if (command == QStringLiteral("extract")) {
        valued("out", "DIR");
        flag("png");
        flag("bmp");
        flag("force");
    } else if (command == QStringLiteral("new")) {
        flag("force");
    } else if (command == QStringLiteral("set")) {
        for (const SetOption &option : SetOptions())
            valued(option.name, option.valueName);
        valued("picture", "IMAGE");
        flag("force");
    } else {
        return UsageError(err, QStringLiteral("%1 というコマンドはありません").arg(command));
    }
    QStringList commandArguments = arguments.mid(2);
    commandArguments.prepend(arguments.at(0));
    if (!parser.parse(commandArguments))
        return UsageError(err, QStringLiteral("%1: %2").arg(command, parser.errorText()));
    if (parser.isSet(help)) {
        Print(out, kHelp);
        return kExitOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return UsageError(err, QStringLiteral("%1: ファイルを指定してください").arg(command));

    if (command == QStringLiteral("info"))
        return RunInfo(files, parser.isSet(QStringLiteral("json")), out, err);
    if (command == QStringLiteral("check"))
        return RunCheck(files, parser.isSet(QStringLiteral("recursive")) || parser.isSet(QStringLiteral("r")),
                        out, err);
    if (command == QStringLiteral("extract")) {
        const bool png = parser.isSet(QStringLiteral("png"));
        const bool bmp = parser.isSet(QStringLiteral("bmp"));
        if (png && bmp)
            return UsageError(err, QStringLiteral("extract: --png と --bmp は一緒に使えません"));
        const QString outFolder = parser.value(QStringLiteral("out"));
        if (!outFolder.isEmpty() && !QFileInfo(outFolder).isDir())
            return UsageError(err, QStringLiteral("extract: フォルダが見つかりません: %1").arg(outFolder));
        return RunExtract(files, outFolder, bmp, parser.isSet(QStringLiteral("force")), out, err);
    }
    if (files.size() != 1)
        return UsageError(err, QStringLiteral("%1: ファイルは一つだけ指定してください").arg(command));
    if (command == QStringLiteral("new")) {
        QByteArray bytes(kNewDocumentSize, '\0');
        CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
        if (!WriteNewFile(files.first(), bytes, parser.isSet(QStringLiteral("force")), err))
            return kExitProblem;
        Print(out, files.first() + QLatin1Char('\n'));
        return kExitOk;
    }
    return RunSet(files.first(), parser, out, err);
}
