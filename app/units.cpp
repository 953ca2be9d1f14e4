#include "app/units.h"

#include "picture/file_formats.h"
#include "platform/ui/application.h"

#if defined(PELORIM_HAVE_PICTURE_UNITS)
#include "formats/picture_units.h"
#endif
#if defined(PELORIM_HAVE_BITMAP)
#include "bitmap/bitmap.h"
#endif

void InitializeUnits() {
#if defined(PELORIM_HAVE_PICTURE_UNITS)
    InitializePictureUnits();
#elif defined(PELORIM_HAVE_BITMAP)
    InitializeBitmapUnit();
#endif
#if defined(PELORIM_HAVE_BITMAP)
    // Bitmap canvases keep a memory DC only while a message is being handled.
    if (Application)
        Application->SetAfterMessageHook([] { FreeMemoryContexts(); });
#endif
}

void FinalizeUnits() {
#if defined(PELORIM_HAVE_PICTURE_UNITS)
    FinalizePictureUnits();
#elif defined(PELORIM_HAVE_BITMAP)
    FinalizeBitmapUnit();
#endif
    FreeFileFormats();
}
