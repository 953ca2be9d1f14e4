#pragma once
// Writing an icon handle back as an icon file of one image.
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"

// Writes `icon` as a one-image icon file: header, one directory entry, then
// the colour image at its own depth and the mask at 1 bit per pixel.
void WriteIcon(TStream& stream, HICON icon);
