#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <cstdint>

// The soundness check of a snack file: every problem that keeps the window from opening it whole, or
// that a later save would change.

enum class SnackProblem {
    Empty,            // no bytes at all
    TooShort,         // shorter than the 904-byte header
    TooLong,          // 65536 bytes or more: the window refuses it
    NoSignature,      // no "PGAC" after the 4-byte marker: not a snack file
    NoPicture1,       // no "BM" right after the header
    NoPicture2,       // no second picture where picture 1's size says it starts
    Picture1Broken,   // picture 1 does not decode
    Picture2Broken,   // picture 2 does not decode
    MaskSizeMismatch, // picture 2 is not of picture 1's width and height
    TrailingBytes,    // bytes after the end that picture 2's own size field declares
    SaveUnfinished,   // a save in place of this user's is under way, or was cut short: the bytes may be
                      // half old, half new (the next open puts the old ones back)
};

// Every problem of a whole file's bytes, in the order above; empty for a sound file.
QVector<SnackProblem> CheckSnackBytes(QByteArrayView bytes);

// A short Japanese description of a problem, for lists and reports.
QString SnackProblemText(SnackProblem problem);
// A stable English name of a problem, for programs that read a report ("no-picture2").
const char *SnackProblemCode(SnackProblem problem);

// The check of a file on disk. Files of 65536 bytes or more are not read: their length is their problem.
struct SnackFileCheck {
    bool opened = true;
    int err = 0; // errno of a failed open or read
    int64_t fileSize = 0;
    QVector<SnackProblem> problems;
    bool sound() const { return opened && problems.isEmpty(); }
};
// buffer holds at least 65536 bytes and is reused from file to file. path: the system's bytes, as a
// folder listing gives them; a QString path is encoded for the system.
SnackFileCheck CheckSnackFile(const QByteArray &path, uint8_t *buffer);
SnackFileCheck CheckSnackFile(const QString &path, uint8_t *buffer);
