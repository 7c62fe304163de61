/*
 * Holds the document's bytes in one fixed-size buffer, with the two decoded bitmaps beside it.
 * Loading goes in order: the buffer is filled, setFileSize bounds it, identifyAs digests those
 * bytes and takePictures decodes them. Setting new pictures changes the bitmaps alone;
 * storePictures then writes them back behind the header.
 */
#include "snackfile/snackdocument.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

SnackDocument::SnackDocument() : m_buffer(kDocumentBufferSize) {}

void SnackDocument::setFileSize(int size) {
    m_fileSize = std::clamp(size, 0, kDocumentBufferSize);
}

void SnackDocument::startNew() {
    // Replaces the first 3572 bytes only; the bitmaps and picture sizes stay those of the previous
    // document until takePictures runs.
    CopyNewDocument(m_buffer.data());
    m_fileSize = kNewDocumentSize;
    m_identity = platform::FileState();
}

void SnackDocument::identifyAs(const platform::FileStamp &stamp) {
    // The digest covers the first m_fileSize bytes, so it must be taken after setFileSize and
    // before a header edit or storePictures changes them.
    m_identity =
        stamp.size >= 0 ? platform::StateOfBytes(stamp, m_buffer.data(), m_fileSize) : platform::FileState();
}

void SnackDocument::setPictures(const Bitmap &picture1, const Bitmap &picture2) {
    m_picture1 = picture1;
    m_picture2 = picture2;
}

SnackPictures::Problem SnackDocument::takePictures() {
    const SnackPictures taken =
        DecodeSnackPictures(QByteArrayView(reinterpret_cast<const char *>(m_buffer.data()), m_fileSize));
    if (taken.problem == SnackPictures::TooShort || taken.problem == SnackPictures::NotLocated)
        return taken.problem;
    m_picture1Size = taken.picture1Size;
    m_picture2Size = taken.picture2Size;
    if (taken.problem != SnackPictures::Picture1Broken)
        m_picture1 = taken.picture1;
    if (taken.ok())
        m_picture2 = taken.picture2;
    return taken.problem;
}

Bitmap SnackDocument::pictureAt(int offset, int length) const {
    Bitmap picture;
    // The subtraction avoids an overflow of offset + length: at offset 65000, length may be at
    // most 536.
    if (offset < 0 || length < 0 || offset > kDocumentBufferSize || length > kDocumentBufferSize - offset ||
        !picture.loadBmp(QByteArrayView(reinterpret_cast<const char *>(m_buffer.data()) + offset, length)))
        return Bitmap();
    return picture;
}

SnackDocument::Stored SnackDocument::storePictures() {
    Stored stored;
    const qint64 length1 = StoredPictureBytes(m_picture1).size();
    const QByteArray bytes = SnackBytesWithPictures(
        QByteArrayView(reinterpret_cast<const char *>(m_buffer.data()), kHeaderSize), m_picture1, m_picture2);
    if (bytes.isEmpty()) {
        // Told apart in the order a save meets them: picture 1 first, then picture 2 behind it.
        if (m_picture1.isNull()) {
            stored.problem = Stored::NoPicture;
        } else if (!StoredPicturesFit(length1, 0)) {
            stored.problem = Stored::TooLarge;
        } else {
            stored.picture = 1;
            stored.problem = m_picture2.isNull() ? Stored::NoPicture : Stored::TooLarge;
        }
        return stored;
    }
    // bytes is a separate copy that begins with the buffer's own header, so the header survives
    // and nothing overlaps. Buffer bytes past the new file size keep their old contents.
    std::memcpy(m_buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    m_picture1Size = static_cast<int>(length1);
    m_picture2Size = static_cast<int>(bytes.size()) - kHeaderSize - m_picture1Size;
    m_fileSize = static_cast<int>(bytes.size());
    return stored;
}
