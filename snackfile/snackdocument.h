#pragma once

#include "platform/bitmap.h"
#include "platform/filestamp.h"
#include "platform/savefile.h"
#include "snackfile/snackheader.h"
#include "snackfile/snackpictures.h"

#include <cstdint>
#include <vector>

// The open snack: the document buffer (its header and stored pictures), both pictures decoded, whether
// it changed since it was opened, and its file as it was read. The pictures are taken from the buffer
// and put back into it in memory, by the same functions the command line and the thumbnailer use.
class SnackDocument {
public:
    SnackDocument();

    // The document buffer: kDocumentBufferSize bytes, of which the first fileSize() are the file.
    uint8_t *buffer() { return m_buffer.data(); }
    const uint8_t *buffer() const { return m_buffer.data(); }
    SnackHeader &header() { return HeaderOf(m_buffer.data()); }
    const SnackHeader &header() const { return HeaderOf(m_buffer.data()); }
    int fileSize() const { return m_fileSize; }
    // size: the bytes of the file now in the buffer, at most the buffer's size.
    void setFileSize(int size);
    // Byte counts of the stored pictures, as last located in or stored into the buffer.
    int picture1Size() const { return m_picture1Size; }
    int picture2Size() const { return m_picture2Size; }

    // The buffer holds a new document (no file yet).
    void startNew();
    // The file the buffer was just read from: its stamp as read (size -1 when there is none), and
    // the digest of the fileSize() bytes read. A stamp of size -1 leaves the document without a file.
    void identifyAs(const platform::FileStamp &stamp);
    // The file as it was read; exists is false for a new document or a file that was not read.
    const platform::FileState &identity() const { return m_identity; }

    // Both pictures, 8 bits per pixel; null until a picture was taken or set.
    const Bitmap &picture1() const { return m_picture1; }
    const Bitmap &picture2() const { return m_picture2; }
    void setPictures(const Bitmap &picture1, const Bitmap &picture2);

    // Locates and decodes the pictures of the file in the buffer. A picture that does not decode, and
    // those after it, keep what they held before; the picture sizes change only when the pictures are
    // located. Gives the first problem met (SnackPictures::None when both pictures were taken).
    SnackPictures::Problem takePictures();
    // A stored picture of the buffer: length bytes at offset, bounded by the buffer. Null when those
    // bytes are outside the buffer or do not decode.
    Bitmap pictureAt(int offset, int length) const;

    struct Stored {
        enum Problem {
            None,
            NoPicture, // the picture is null: there is nothing to store
            TooLarge,  // the picture would not fit the buffer behind the ones before it
        };
        Problem problem = None;
        int picture = 0; // the picture the problem is about: 0 for picture 1, 1 for picture 2
        bool ok() const { return problem == None; }
    };
    // Puts both pictures into the buffer behind the header as a save stores them, and sets the picture
    // sizes and the file size. On a problem the buffer and the sizes are left as they were.
    Stored storePictures();

    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    std::vector<uint8_t> m_buffer;
    int m_fileSize = 0;
    int m_picture1Size = 0;
    int m_picture2Size = 0;
    Bitmap m_picture1;
    Bitmap m_picture2;
    bool m_modified = false;
    platform::FileState m_identity;
};
