#pragma once

#include "platform/bitmap.h"

// The preview of a picture: a copy of it in which every pixel whose mask pixel is exactly white shows
// the background colour (as the picture's nearest table colour). Mask positions outside the mask's own
// size never count as white.
Bitmap ComposePreview(const Bitmap &picture, const Bitmap &mask, QRgb background);
