#pragma once

#include <QByteArray>

#include <cstdint>

// The folder chooser's reading of one snack file for its preview, apart from the window.

// The chooser's own buffer holds a whole snack file of at most 9999 bytes; larger files are never
// previewed, although the snack list takes them.
constexpr int kPreviewBufferSize = 10000;

// Reads the file at path whole into buffer (kPreviewBufferSize bytes) and sets length. Fails for a file
// that cannot be opened or read, an empty one, one of kPreviewBufferSize bytes or more, one shorter than
// the snack header, and one whose picture 1 does not start with "BM" right after the header. The bytes
// checked always belong to this file, never to one read before it.
bool ReadPreviewFile(const QByteArray &path, uint8_t *buffer, int &length);
// The same over a snack file kept in memory (an archive's entry).
bool ReadPreviewBytes(const QByteArray &bytes, uint8_t *buffer, int &length);
