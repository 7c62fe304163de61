#pragma once

#include "cli/cliargs.h"
#include "cli/clicommands.h"
#include "cli/clioutput.h"
#include "platform/savefile.h"
#include "snackfile/snackarchive.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackunpack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <cstdio>
#include <optional>

// What tastrell-cli's subcommands share: their streams and their ending, the words of a failure, and a
// snack file looked at as check looks at it, with its JSON members. Each subcommand has a file of its own
// (cliinfo.cpp, clicheck.cpp, cliextract.cpp, clinew.cpp, cliset.cpp, cliunpack.cpp); clicommands.cpp
// reads the command line and runs one of them.

namespace cli {

// The operand that stands for the in stream, or for the out stream after --out.
inline const QByteArray kStdio("-");

// Everything a command writes and reads besides its files.
struct Io {
    Sink out;
    Sink err;
    FILE *in;
    void error(const QByteArray &path, const QString &message) {
        err.write(TerminalPath(path) + QStringLiteral(": ") + message + QLatin1Char('\n'));
    }
};

// Says what is wrong with the command line, and where to read how it goes; returns kExitUsage.
int UsageError(Io &io, const QString &message);

// "ファイルが開けません: No such file or directory (err=2)": the step that failed, then the system's word.
QString SystemFailure(const QString &what, int err);

// Why a save did not happen, for a line after the file's path.
QString SaveErrorText(const platform::SaveResult &saved);

// How long a command waits for another writer of the file (the window, another set); it says so once.
platform::LockWait WaitForWriters(Io &io, const QByteArray &path);

// A binary file is not written to a terminal.
bool RefuseTerminal(Io &io);

// Writes standard output's last bytes and says when they, or any before them, could not be written.
int Finish(Io &io, int status);

// A path of a folder's entry, as the system's bytes.
QByteArray Joined(const QByteArray &folder, const QByteArray &name);

// The last part of a path.
QByteArray BaseName(const QByteArray &path);

// Why a file could not be looked at: a stable English code, the errno where the system gave one, and
// the Japanese message.
struct Failure {
    const char *code = nullptr;
    int err = 0;
    QString message;
    explicit operator bool() const { return code != nullptr; }
};

// A failure the system reported: what failed, with its message and errno.
Failure SystemError(const char *code, const QString &what, int err);

// A path that is a folder, or another kind of file that is no regular one.
Failure NotRegular(bool folder);

// What a path that could not be opened is, when it is no regular file (a FIFO, device, socket or
// folder): that says more than the error of the open, which the kind caused.
std::optional<Failure> NotRegularAt(const QByteArray &path);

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

// Reads and checks the file at path, as check does it: the file's length, then its bytes.
Inspection Inspect(const QByteArray &path, uint8_t *buffer, FILE *in);

// The problems' messages, joined with "、".
QString ProblemsText(const QVector<SnackProblem> &problems);

// "file" and "fileHex" of a JSON object: the name for the eye (UTF-8, or Shift-JIS as Windows media
// carry names), and its bytes when it is not exactly UTF-8.
void JsonFile(JsonWriter &json, const QByteArray &path);

// "entry" and "entryHex" of an archive's entry: its inner path for the eye and as stored.
void JsonEntry(JsonWriter &json, const Inspection &inspection);

// "error": null, or the failure's code, errno, errno's name and message.
void JsonFailure(JsonWriter &json, const Failure &failure);

// "problems": each problem's code and message; null when the file could not be looked at.
void JsonProblems(JsonWriter &json, const Inspection &inspection);

// "size": the file's length in bytes, null when it is not known.
void JsonSize(JsonWriter &json, const Inspection &inspection);

// The entries of archives, looked at as snack files: an entry read whole is checked as a file is.
Inspection InspectEntry(const QByteArray &archivePath, const ArchiveEntry &entry);

// Why an archive could not be read whole, with libarchive's own words.
Failure ArchiveFailureOf(const ArchiveListing &listing);

// Whether an operand that did not read as a sound snack file is an archive to look into: the path
// itself, or ARCHIVE:INNER where no file has the whole name.
struct ArchiveOperand {
    QByteArray archive; // empty: no archive
    QByteArray inner;   // empty: every entry
};
// The archive an operand names, if any.
ArchiveOperand ArchiveOperandOf(const QByteArray &path, const Inspection &inspection);

// An inner path as given names an entry by its stored bytes or by its name for this system.
bool NamesEntry(const QByteArray &inner, const ArchiveEntry &entry);

// A snack file read whole for extract or set: its bytes, or why not (already reported).
std::optional<QByteArray> ReadWholeSnack(Io &io, const QByteArray &path, uint8_t *buffer);

// The subcommands. files: the operands as the system's bytes, "-" for the in stream; each returns the
// exit status after Finish.
int RunInfo(Io &io, const QList<QByteArray> &files, bool json);
// paths: files, folders (their *.pac entries, and with recursive their subfolders') and archives.
int RunCheck(Io &io, const QList<QByteArray> &paths, bool recursive, bool json);
// outFolder: where the picture files go, "-" for the out stream (one PNG), empty for the current folder.
int RunExtract(Io &io, const QList<QByteArray> &files, const QByteArray &outFolder, bool bmp, bool force);
// path: the new snack file, "-" for the out stream.
int RunNew(Io &io, const QByteArray &path, bool force);
// arguments: the values to store (checked before any file is read) and --picture, --force.
int RunSet(Io &io, const QList<QByteArray> &files, const Arguments &arguments);
int RunUnpack(Io &io, const QList<QByteArray> &archives, const QByteArray &outFolder,
              const UnpackOptions &options);

} // namespace cli
