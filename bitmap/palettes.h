#pragma once
// Colour tables and logical palettes: conversion between their two entry
// layouts, palette copies, and the one 16-colour palette the program shares.
// None of these raise: a failed raster call yields 0 (no palette, no entries).
#include "platform/gdi/gdi.h"

// Swaps bytes 0 and 2 of each 4-byte entry and clears byte 3: colour-table
// entries (blue, green, red) become palette entries (red, green, blue) and back.
void ByteSwapColors(void* colors, int count);
// The 16-colour palette: the given colours, or the screen's static colours on
// a palette screen.
HPALETTE CreateSystemPalette(const COLORREF (&entries)[16]);
// On a palette screen, puts SystemPalette16's colours into the first and last
// 8 entries of pal; false otherwise.
bool SystemPaletteOverride(TMaxLogPalette& pal);
// A palette from a DIB section's colour table, or (handle 0) from colorTable
// with colorCount entries (at most 256 are used); 0 when there are none.
HPALETTE PaletteFromDIBColorTable(HBITMAP dibHandle, const RGBQUAD* colorTable, int colorCount);
// Writes at most capacity colour-table entries of pal; returns how many.
int PaletteToDIBColorTable(HPALETTE pal, RGBQUAD* colorTable, int capacity = 256);
// A new palette with the same entries, or 0; the caller owns it.
HPALETTE CopyPalette(HPALETTE palette);
// Deletes the palette unless it is 0 or SystemPalette16.
void InternalDeletePalette(HPALETTE pal);
// Writes pal's entries into the colour table of a DIB section of 8 bits or fewer.
void UpdateDIBColorTable(HBITMAP dibHandle, HPALETTE pal, const DIBSECTION& dib);
// The shared 16-colour palette (0 before the bitmap unit starts).
HPALETTE SystemPalette16();
// The 16 default colours, 0x00BBGGRR.
extern const COLORREF Pal16[16];
