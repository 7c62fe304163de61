/*
 * Turns the bytes of a picture file, or a decoded image, into a new picture and mask, or into a
 * refusal with its reason. TakePicture1() and TakeImage() test the size declared in the header
 * before they decode; a pair that was built then goes through Taken(), which checks it against the
 * snack file's limit. The file functions read the bytes and pass them on, and RefusalText() words
 * a refusal. The caller's bitmaps stay as they are, since changes are made to copies.
 */
#include "pictures/pictureintake.h"

#include "pictures/alphaimage.h"
#include "pictures/pictureedit.h"
#include "platform/fileio.h"
#include "snackfile/snackpictures.h"

#include <algorithm>
#include <cerrno>

namespace {

// Colour tables up to this many entries are stored whole.
constexpr int kStoredColours = 256;

// A null bitmap counts as a full table of 256 colours, the largest this function returns.
int StoredColours(const Bitmap &bitmap) {
    return bitmap.isNull() ? kStoredColours
                           : int(std::min<qsizetype>(bitmap.colorTable().size(), kStoredColours));
}

// Both stored pictures have the same size, but each has its own colour table length.
bool Fits(QSize size, int colours1, int colours2) {
    return StoredPicturesFit(StoredPictureLength(size.width(), size.height(), colours1),
                             StoredPictureLength(size.width(), size.height(), colours2));
}

Intake Refused(Intake::Way way, Intake::Problem problem, QSize size, int colours1, int colours2) {
    Intake intake;
    intake.way = way;
    intake.problem = problem;
    intake.size = size;
    if (problem == Intake::TooLarge)
        intake.largestSide = LargestFittingSquare(colours1, colours2);
    return intake;
}

Intake Taken(Intake::Way way, const Bitmap &picture, const Bitmap &mask) {
    const QSize size(picture.width(), picture.height());
    // Measures the finished bitmaps, so the earlier tests on a header may let doubtful cases
    // through.
    if (!PicturesFitSnackFile(picture, mask))
        return Refused(way, Intake::TooLarge, size, StoredColours(picture), StoredColours(mask));
    Intake intake;
    intake.way = way;
    intake.problem = Intake::None;
    intake.size = size;
    intake.picture = picture;
    intake.mask = mask;
    return intake;
}

// A bitmap file that does not load: too large when its header declares a size beyond what a bitmap
// holds, else unreadable.
Intake BitmapRefused(Intake::Way way, const QByteArray &bytes, int colours1, int colours2) {
    const QSize declared = DeclaredImageSize(bytes);
    const bool tooLarge = declared.isValid() && !Bitmap::sizeAcceptable(declared.width(), declared.height());
    return Refused(way, tooLarge ? Intake::TooLarge : Intake::Unreadable, declared, colours1, colours2);
}

} // namespace

Intake TakePicture1(const QByteArray &bytes, const Bitmap &mask) {
    const int maskColours = StoredColours(mask);
    // Before decoding: a picture that no colour table makes small enough is refused by its header.
    const QSize declared = DeclaredImageSize(bytes);
    // One colour is assumed here, so a file that might still fit goes on to Taken(). The refusal
    // is given 256 colours instead, as the real table is not known yet.
    if (declared.isValid() && !Fits(declared, 1, maskColours))
        return Refused(Intake::Picture1, Intake::TooLarge, declared, kStoredColours, maskColours);
    Bitmap picture;
    if (!picture.loadBmp(bytes))
        return BitmapRefused(Intake::Picture1, bytes, kStoredColours, maskColours);
    Bitmap fitted = mask;
    pictureedit::FitMask(fitted, picture.width(), picture.height());
    return Taken(Intake::Picture1, picture, fitted);
}

Intake TakePicture2(const QByteArray &bytes, const Bitmap &picture) {
    Bitmap mask;
    if (!mask.loadBmp(bytes))
        return BitmapRefused(Intake::Picture2, bytes, StoredColours(picture), kStoredColours);
    // Here the picture sets the size and the loaded mask is fitted to it. The picture is then
    // blackened using the fitted mask, so the intake replaces both.
    pictureedit::FitMask(mask, picture.width(), picture.height());
    Bitmap blackened = picture;
    pictureedit::BlackUnderTransparent(blackened, mask);
    return Taken(Intake::Picture2, blackened, mask);
}

Intake TakeImage(const QByteArray &bytes, const Bitmap &picture, const Bitmap &mask) {
    const int colours1 = StoredColours(picture);
    const int colours2 = StoredColours(mask);
    const QSize declared = DeclaredImageSize(bytes);
    if (declared.isValid() &&
        (!Bitmap::sizeAcceptable(declared.width(), declared.height()) || !Fits(declared, colours1, colours2)))
        return Refused(Intake::Image, Intake::TooLarge, declared, colours1, colours2);
    const QImage image = DecodeImage(bytes);
    if (image.isNull())
        return Refused(Intake::Image, Intake::Unreadable, declared, colours1, colours2);
    return TakeImage(image, picture, mask);
}

Intake TakeImage(const QImage &image, const Bitmap &picture, const Bitmap &mask) {
    const int colours1 = StoredColours(picture);
    const int colours2 = StoredColours(mask);
    // Tested again because this overload can be called directly, with an image whose header was
    // not looked at. A null image goes on to ImageToPictures().
    if (!image.isNull() &&
        (!Bitmap::sizeAcceptable(image.width(), image.height()) || !Fits(image.size(), colours1, colours2)))
        return Refused(Intake::Image, Intake::TooLarge, image.size(), colours1, colours2);
    Bitmap newPicture = picture;
    Bitmap newMask = mask;
    if (!ImageToPictures(image, picture.colorTable(), newPicture, newMask))
        return Refused(Intake::Image, Intake::Unreadable, image.size(), colours1, colours2);
    return Taken(Intake::Image, newPicture, newMask);
}

Intake TakeDropped(const QByteArray &bytes, const Bitmap &picture, const Bitmap &mask) {
    // "BM" is the signature of a BMP file, which replaces picture 1 and keeps the mask, fitted to
    // it. Other content is tried as an image that replaces both.
    if (bytes.startsWith("BM"))
        return TakePicture1(bytes, mask);
    return TakeImage(bytes, picture, mask);
}

namespace {
// How much of a dropped file is read to see whether its header refuses it.
constexpr qint64 kDropProbeBytes = 64 * 1024;
} // namespace

Intake TakeFile(const QByteArray &path, const std::function<Intake(const QByteArray &)> &take) {
    QByteArray bytes;
    const platform::IoResult read = platform::ReadRegularFile(path, kMaxPictureFileBytes, bytes);
    if (read.ok)
        return take(bytes);
    Intake refused;
    // EFBIG is the one read error reported as too large; the others count as unreadable.
    refused.problem = read.err == EFBIG ? Intake::TooLarge : Intake::Unreadable;
    return refused;
}

Intake TakeDroppedFile(const QByteArray &path, const Bitmap &picture, const Bitmap &mask) {
    QByteArray start;
    if (!platform::ReadRegularFileStart(path, kDropProbeBytes, start).ok)
        return Intake();
    const Intake early = TakeDropped(start, picture, mask);
    // Fewer bytes than asked for means the whole file was read, so a 10 KB file is decided here.
    // One of 64 KB or more is read again in full unless it was already found too large, because a
    // result from a cut-off start proves nothing.
    if (start.size() < kDropProbeBytes || early.problem == Intake::TooLarge)
        return early;
    return TakeFile(path, [&](const QByteArray &bytes) { return TakeDropped(bytes, picture, mask); });
}

QString RefusalText(const Intake &intake, const QString &subject, const QString &unreadable) {
    if (intake.problem != Intake::TooLarge)
        return unreadable;
    // The longer text needs both the picture's size and a largest side, so without either the
    // short one is used.
    if (!intake.size.isValid() || intake.largestSide <= 0)
        return QStringLiteral("%1大きすぎて、おやつﾌｧｲﾙに入りません。").arg(subject);
    // One arg() fills both places of %4: a largest side of 100 reads 100×100.
    return QStringLiteral("%1 %2×%3 の大きさで、おやつﾌｧｲﾙに入りません。\n"
                          "おやつﾌｧｲﾙに入る絵は %4×%4 くらいまでです。")
        .arg(subject)
        .arg(intake.size.width())
        .arg(intake.size.height())
        .arg(intake.largestSide);
}
