#include "app/units.h"

#include "bitmap/bitmap.h"
#include "formats/picture_units.h"
#include "ui/application.h"

void InitializeUnits() {
    InitializePictureUnits();
    // Bitmap canvases keep a memory DC only while a message is being handled.
    if (Application)
        Application->SetAfterMessageHook([] { FreeMemoryContexts(); });
}

void FinalizeUnits() {
    FinalizePictureUnits();
}
