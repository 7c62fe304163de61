/*
 * Turns the start-up arguments into a request. The path to open comes from the list Qt has already
 * taken its own options out of, the run modes from the arguments as typed, joined into one text
 * for ParseOptions. AskedForInfo stands apart and looks only for whole words.
 */
#include "app/options.h"

#include "platform/fileio.h"

#include <QFile>

RunModes ParseOptions(const QByteArray &tail) {
    RunModes modes;
    bool inGroup = false;
    for (const char c : tail) {
        if (!inGroup) {
            // Any '-' outside a group opens one, even in mid-word; a second one inside it is
            // ignored, so "--debug" sets debug at its 'd'.
            inGroup = c == '-';
            continue;
        }
        if (c == 'r')
            modes.noRegistry = true;
        else if (c == 'd')
            modes.debug = true;
        else if (c == ' ')
            inGroup = false;
    }
    return modes;
}

namespace {
bool IsOptionWord(const QByteArray &argument) {
    return argument.startsWith('-');
}

bool NamesExistingPath(const QByteArray &argument) {
    // Option words are ruled out before the disk is asked, so a file named "-r" cannot hide the
    // option.
    return !argument.isEmpty() && !IsOptionWord(argument) && platform::PathExists(argument);
}
} // namespace

StartRequest ParseCommandLine(const QList<QByteArray> &given, const QList<QByteArray> &left) {
    StartRequest request;
    for (const QByteArray &argument : left) {
        if (!argument.isEmpty() && !IsOptionWord(argument)) {
            // Taken without a look at the disk: the main window reports a path that does not
            // exist.
            request.path = argument;
            break;
        }
    }
    QByteArray tail;
    bool first = true;
    for (const QByteArray &argument : given) {
        if (NamesExistingPath(argument))
            continue;
        // The blank ends the group before it: "-r" and "data" joined as "-rdata" would also set
        // debug.
        if (!first)
            tail += ' ';
        tail += argument;
        first = false;
    }
    request.modes = ParseOptions(tail);
    return request;
}

StartInfo AskedForInfo(const QList<QByteArray> &given) {
    StartInfo info = StartInfo::None;
    for (const QByteArray &argument : given) {
        if (argument == "--help" || argument == "-h")
            return StartInfo::Help;
        // The loop goes on, since a later "-h" still wins.
        if (argument == "--version")
            info = StartInfo::Version;
    }
    return info;
}

QString StartHelpText() {
    return QStringLiteral(
        "使い方: tastrell [-r] [-d] [パス]\n"
        "PostPet のおやつﾌｧｲﾙ（.pac）を一覧し、編集します。\n"
        "パスはおやつﾌｧｲﾙかフォルダです。おやつﾌｧｲﾙはそのフォルダを一覧して開き、フォルダは一覧します。\n"
        "\n"
        "オプション:\n"
        "  -r              設定を読み書きしません\n"
        "  -d              診断メッセージを表示します\n"
        "  -h, --help      この使い方を表示して終わります\n"
        "  --version       バージョンを表示して終わります\n"
        "ﾌｧｲﾙを調べたり書き換えたりするコマンドは tastrell-cli です。\n"
        "\n"
        "Usage: tastrell [-r] [-d] [PATH]\n"
        "Lists and edits PostPet snack files (.pac).\n"
        "PATH is a snack file or a folder: a snack file opens with its folder listed, a folder is listed.\n"
        "\n"
        "Options:\n"
        "  -r              read and write no settings\n"
        "  -d              show diagnostic messages\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "tastrell-cli looks at, checks and changes snack files from the command line.\n");
}
