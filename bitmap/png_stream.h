#pragma once
// A PNG stream inside another file, decoded with libpng.
#include <cstddef>
#include <span>

#include "platform/gdi/gdi.h"

// Raises the refusal of the file the stream is part of; never returns.
using TRefusal = void (*)();

// A new bottom-up DIB section of 24 bits, or 32 with straight alpha when the
// stream has any (a transparent colour counts); `refuse` is called for a
// stream libpng does not take.
HBITMAP DecodePNGStream(HDC screen, std::span<const std::byte> stream, TRefusal refuse);
