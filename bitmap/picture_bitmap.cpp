// The picture holder's bitmap side (a stream is always a bitmap) and the
// bitmap unit's start-up and shutdown.
#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/file_formats.h"
#include "picture/picture.h"

TBitmap* TPicture::Bitmap() { return static_cast<TBitmap*>(ForceType(TBitmap::StaticClass())); }

void TPicture::LoadFromStream(TStream& stream) { Bitmap()->LoadFromStream(stream); }

void TPicture::SaveToStream(TStream& stream) { Bitmap()->SaveToStream(stream); }

void InitializeBitmapUnit() {
    if (!SystemPalette16()) bitmap_detail::SetSystemPalette16(CreateSystemPalette(Pal16));
    DeclareDefaultFileFormat("bmp", TBitmap::StaticClass());
}

void FinalizeBitmapUnit() {
    FreeMemoryContexts();
    HPALETTE palette = SystemPalette16();
    bitmap_detail::SetSystemPalette16({});
    if (palette) DeleteObject(palette);
}
