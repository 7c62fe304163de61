#pragma once

#include "platform/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// How an image offered to the picture editor (a bitmap file loaded as picture 1 or 2, an image file with
// transparency, the clipboard's image, a dropped file) becomes its two pictures, and why it may not: every
// way in takes only what a save can store in a snack file, and says so before any drawing is spent on it.
struct Intake {
    enum Problem {
        None,
        Unreadable, // the bytes are no picture that the way in reads
        TooLarge,   // the pictures would not fit in a snack file (or the image is too large to read at all)
    };
    Problem problem = Unreadable;
    // The way the image came in: as picture 1 ("ロード１"), as picture 2 ("ロード２"), or as an image
    // with transparency that makes both.
    enum Way { Picture1, Picture2, Image };
    Way way = Image;
    // The size the pictures would have, when known (from the image's header or its pixels).
    QSize size;
    // For TooLarge: the side of the largest square picture a snack file holds with the same colour tables.
    int largestSide = 0;
    // For None: the two pictures to take.
    Bitmap picture;
    Bitmap mask;

    bool ok() const { return problem == None; }
};

// A bitmap file (8-bit pictures keep their colour table) as "ロード１" takes it: the picture as it is, the
// mask given its size.
Intake TakePicture1(const QByteArray &bytes, const Bitmap &mask);
// A bitmap file as "ロード２" takes it: the mask given the picture's size, the picture black under every
// transparent pixel.
Intake TakePicture2(const QByteArray &bytes, const Bitmap &picture);
// An image with transparency as "PNG読込" and the clipboard take it: both pictures from the image, its
// colours mapped to the picture's colour table (see ImageToPictures). The bytes of a file in any format Qt
// reads; their declared size is checked before the pixels are decoded.
Intake TakeImage(const QByteArray &bytes, const Bitmap &picture, const Bitmap &mask);
Intake TakeImage(const QImage &image, const Bitmap &picture, const Bitmap &mask);
// A file dropped on the canvas: a bitmap file as "ロード１" takes it, any other image as "PNG読込" does.
Intake TakeDropped(const QByteArray &bytes, const Bitmap &picture, const Bitmap &mask);

// A file (the system's bytes) taken whole by one of the ways in above; a file that cannot be read is
// Unreadable, one too long to be any acceptable picture TooLarge.
Intake TakeFile(const QByteArray &path, const std::function<Intake(const QByteArray &)> &take);
// A file dropped on the canvas, read only as far as needed: a header that declares too large a picture
// refuses the file unread.
Intake TakeDroppedFile(const QByteArray &path, const Bitmap &picture, const Bitmap &mask);
// Why an image is not taken, in the words the box shows: `unreadable` for what does not read, else its
// size against what a snack file holds; `subject` names the image with its particle ("a.png は").
QString RefusalText(const Intake &intake, const QString &subject, const QString &unreadable);
