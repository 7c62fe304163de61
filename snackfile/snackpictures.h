#pragma once

#include "platform/bitmap.h"
#include "snackfile/snackheader.h"

#include <QByteArrayView>

// A whole snack file's bytes taken apart in memory: its header and both pictures decoded, as the
// window shows them, for programs that have no window (the command line, the thumbnailer).

struct SnackPictures {
    enum Problem {
        None,
        TooShort,       // fewer bytes than the header
        NotLocated,     // the pictures cannot be found behind the header
        Picture1Broken, // picture 1 does not decode
        Picture2Broken, // picture 2 does not decode
    };
    Problem problem = None;
    SnackHeader header{}; // the file's header; zero when the bytes are too short for one
    int picture1Size = 0; // bytes of picture 1 and of picture 2, once located
    int picture2Size = 0;
    Bitmap picture1; // 8 bits per pixel, as the window holds them
    Bitmap picture2;

    bool ok() const { return problem == None; }
    // Offsets of the two pictures in the file.
    int picture1Offset() const { return kHeaderSize; }
    int picture2Offset() const { return kHeaderSize + picture1Size; }
};

// Finds the two pictures with LocatePictures and decodes each with Bitmap::loadBmp. Stops at the first
// problem: picture 2 is not decoded when picture 1 is broken, as the window opens no mask either.
SnackPictures DecodeSnackPictures(QByteArrayView bytes);

// A picture as a save stores it in a snack file: the 8-bit BMP file image with 0 in its count of colours
// used. Empty for a null bitmap.
QByteArray StoredPictureBytes(const Bitmap &picture);

// The length of the picture a save stores for an 8-bit picture of this size over a colour table of this
// many entries (a save writes at most 256 of them): the 14-byte file header, the 40-byte information
// header, 4 bytes a table colour and the rows, each padded to a multiple of 4 bytes.
qint64 StoredPictureLength(qint64 width, qint64 height, qint64 colours);
// Whether a snack file holds two stored pictures of these lengths: behind the header, both must end
// before the last byte of the document buffer, so a snack file is at most 65535 bytes.
bool StoredPicturesFit(qint64 length1, qint64 length2);
// Whether a save can store the picture and its mask (picture 2) in a snack file.
bool PicturesFitSnackFile(const Bitmap &picture1, const Bitmap &picture2);
// The side of the largest square picture that a snack file holds together with a mask of its size, for
// colour tables of these many entries (0 when not even one pixel fits).
int LargestFittingSquare(int colours1, int colours2);

// A whole snack file from its header bytes and two pictures, each stored as a save stores it. Empty when
// a picture is null or the file would not fit the document buffer (65535 bytes at most).
QByteArray SnackBytesWithPictures(QByteArrayView header, const Bitmap &picture1, const Bitmap &picture2);
