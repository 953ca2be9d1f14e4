#pragma once
// Decoded JPEG pixels brought upright, as the file's Exif orientation says.
#include <cstddef>

#include "platform/imaging/orientation.h"

class TBitmap;

// Bytes from a bitmap's row to the row below it: negative when the rows run
// bottom-up in memory, 0 for a picture one row high.
std::ptrdiff_t RowStep(TBitmap& bitmap);

// Replaces the pixels of a decoded bitmap (8, 24 or 32 bits a pixel) by the
// upright picture, with the same pixel format and palette. TopLeft, an empty
// bitmap or another pixel format leave it as it is.
void TurnUpright(TBitmap& bitmap, imaging::Orientation orientation);
