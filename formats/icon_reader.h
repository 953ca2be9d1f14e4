#pragma once
// The icon file: its header and directory, the choice of one image, and the
// turning of that image into a platform icon. Only the chosen image is read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/rtl/types.h"

struct TCursorOrIcon {
    WORD Reserved;
    WORD wType; // 1: icon with a directory; 0: the stock icon; anything else (2: cursor) is refused
    WORD Count; // directory entries
};
static_assert(sizeof(TCursorOrIcon) == 6);

struct TIconRec {
    BYTE Width;  // 0 means 256
    BYTE Height; // 0 means 256
    WORD Colors; // the colour count and the reserved byte after it, read as one number; 0: unlimited
    WORD Reserved1;
    WORD Reserved2;
    LONG DIBSize;   // bytes of the image's data
    LONG DIBOffset; // from the start of the icon data
};
static_assert(sizeof(TIconRec) == 16);

constexpr int rc3_Icon = 1;
constexpr int rc3_StockIcon = 0;
constexpr int kUnlimitedColors = 2147483647;

// The colour value an entry competes with: its Colors, unlimited when 0.
int IconColorValue(const TIconRec& entry);
// Whether `candidate` is at least as close to `iconSize` as `old` in both
// directions, a smaller image winning at equal distance.
bool BetterSize(const TIconRec& old, const TIconRec& candidate, TPoint iconSize);
// The entry to build: entry 0 to start with, then every later entry whose
// colour value fits the display, does not go down and whose size is better.
// `entries` must not be empty.
std::size_t ChooseIconEntry(std::span<const TIconRec> entries, TPoint iconSize, int displayColors);
// 2^bits for a display of 8 bits per pixel or fewer, else unlimited.
int DisplayColors();

// The directory of `count` entries after the 6-byte header of `iconData`;
// entries past the end of the data read as all zero.
std::vector<TIconRec> ReadIconDirectory(std::span<const std::byte> iconData, int count);

// Makes the platform icon of the best image of `iconData` (a whole icon file
// of type 1 with `imageCount` entries). `iconSize` receives the handle's size
// on success only. An image stored as a PNG stream is decoded as such; an
// image cut short by the end of the file reads as zeros past it. Refuses a
// directory without entries, an image whose header is not in the file and
// one whose rows do not fit its entry with "Icon image is not valid"; a
// refusal of the platform is an EOutOfResources.
HICON ReadIcon(std::span<const std::byte> iconData, int imageCount, TPoint requestedSize, TPoint& iconSize);

// A bitmap of exactly `size` made from `source`: monochrome, or in the
// screen's format; the image is resampled when the sizes differ.
HBITMAP DupBits(HBITMAP source, TPoint size, bool mono);
