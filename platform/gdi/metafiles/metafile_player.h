#pragma once
// PlayEnhMetaFile draws with QtGui's raster painter, which the raster layer
// itself must not depend on: programs that never meet a metafile would load
// Qt for nothing. So the drawing lives in pelorim_gdi_playback, and
// PlayEnhMetaFile (here, in pelorim_gdi) passes each call to whichever player
// the program has handed in. Until one is, it draws nothing and fails.
#include "platform/gdi/metafiles/metafiles.h"

using TEnhMetaFilePlayer = BOOL (*)(HDC dc, HENHMETAFILE metafile, const RECT* rect);

// nullptr takes the player away again.
void SetEnhMetaFilePlayer(TEnhMetaFilePlayer player);

// Hands pelorim_gdi_playback's player to the raster layer; programs that draw
// metafiles call it once at start-up. Defined in pelorim_gdi_playback.
void RegisterEnhMetaFilePlayer();
