#include "formats/picture_units.h"

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "formats/metafile.h"
#include "formats/wic_image.h"
#include "jpeg/jpeg_image.h"
#include "picture/file_formats.h"

void InitializePictureUnits() {
    InitializeMetafileUnit();
    InitializeIconUnit();
    InitializeBitmapUnit();
    InitializeWICImageUnit();
    // Last: its registration is the registry's first use, which must already
    // see the default entries the units above declared.
    InitializeJPEGUnit();
}

void FinalizePictureUnits() {
    FinalizeJPEGUnit();
    FreeFileFormats();
    FinalizeBitmapUnit();
    FinalizeIconUnit();
}
