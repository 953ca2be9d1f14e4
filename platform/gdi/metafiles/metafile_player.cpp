// PlayEnhMetaFile as the raster layer sees it: a call passed on to the
// registered player.
#include "platform/gdi/metafiles/metafile_player.h"

namespace {

TEnhMetaFilePlayer EnhMetaFilePlayer = nullptr;

} // namespace

void SetEnhMetaFilePlayer(TEnhMetaFilePlayer player) {
    EnhMetaFilePlayer = player;
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    if (EnhMetaFilePlayer == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return EnhMetaFilePlayer(dc, metafile, rect);
}
