#include "cli/clicommands.h"

#include "cli/cliargs.h"
#include "cli/clishared.h"
#include "cli/clivalues.h"
#include "platform/dirsearch.h"

#include <QCoreApplication>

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
        return RunCheck(io, files, arguments.has("recursive"), arguments.has("json"));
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
