#include "formats/picture_units.h"

#include "bitmap/bitmap.h"
#include "picture/file_formats.h"

void InitializePictureUnits() { InitializeBitmapUnit(); }

void FinalizePictureUnits() {
    FreeFileFormats();
    FinalizeBitmapUnit();
}
