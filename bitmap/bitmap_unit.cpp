// The bitmap unit's start-up and shutdown.
#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/file_formats.h"
#include "picture/picture.h"

// Start-up makes the shared system palette unless one is set, and registers TBitmap for "bmp".
// Shutdown frees memory contexts first, then clears the palette slot before deleting the palette.
void InitializeBitmapUnit() {
    if (!SystemPalette16())
        bitmap_detail::SetSystemPalette16(CreateSystemPalette(Pal16));
    DeclareDefaultFileFormat("bmp", TBitmap::StaticClass());
}

void FinalizeBitmapUnit() {
    FreeMemoryContexts();
    HPALETTE palette = SystemPalette16();
    bitmap_detail::SetSystemPalette16({});
    if (palette)
        DeleteObject(palette);
}
